#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/numbers/decimal.h"
#include "number_terms.h"

using namespace numtest;

namespace {

// ---- a literal digit-by-digit reference on decrev strings -----------------------

using dstr = std::string;  // least significant digit first

int dig(const dstr& a, size_t i) { return i < a.size() ? a[i] - '0' : 0; }

dstr ref_add(const dstr& a, const dstr& b) {
  size_t n = std::max(a.size(), b.size());
  dstr r;
  int c = 0;
  for (size_t i = 0; i < n; ++i) {
    int s = dig(a, i) + dig(b, i) + c;
    r.push_back(static_cast<char>('0' + s % 10));
    c = s / 10;
  }
  if (c) r.push_back('1');
  return r;
}

bool ref_less(const dstr& a, const dstr& b) {
  for (size_t i = std::max(a.size(), b.size()); i-- > 0;) {
    if (dig(a, i) != dig(b, i)) return dig(a, i) < dig(b, i);
  }
  return false;
}

dstr ref_sub(const dstr& a, const dstr& b) {
  dstr r;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int d = dig(a, i) - dig(b, i) - borrow;
    borrow = d < 0;
    r.push_back(static_cast<char>('0' + (d < 0 ? d + 10 : d)));
  }
  return r;
}

dstr ref_mul_digit(int k, const dstr& a) {
  dstr r;
  int c = 0;
  for (char ch : a) {
    int t = (ch - '0') * k + c;
    r.push_back(static_cast<char>('0' + t % 10));
    c = t / 10;
  }
  if (c) r.push_back(static_cast<char>('0' + c));
  return r;
}

dstr ref_mul(dstr a, dstr b) {
  if (b.size() < a.size()) std::swap(a, b);
  dstr acc;
  for (size_t i = 0; i < a.size(); ++i) acc = ref_add(acc, dstr(i, '0') + ref_mul_digit(a[i] - '0', b));
  return acc;
}

bool ref_is_zero(const dstr& a) { return a.find_first_not_of('0') == dstr::npos; }

// The trial-division loop; returns the quotient, leaves the remainder in r.
dstr ref_divmod(bool floor, const dstr& a, const dstr& b, dstr* rem) {
  dstr q, r;
  for (size_t i = a.size(); i-- > 0;) {
    r.insert(r.begin(), a[i]);
    int k = 9;
    for (int t = 1; t <= 9; ++t) {
      if (ref_less(r, ref_mul_digit(t, b))) {
        k = t - 1;
        break;
      }
    }
    if (!q.empty() || k) q.insert(q.begin(), static_cast<char>('0' + k));
    r = ref_sub(r, ref_mul_digit(k, b));
  }
  if (rem) *rem = r;
  if (!floor && !ref_is_zero(r)) return ref_add("1", q);
  return q;
}

dstr ref_pow(const dstr& base, const dstr& e) {
  if (ref_is_zero(e)) return "1";
  if (!e.empty() && e[0] == '1' && ref_is_zero(e.substr(1))) return base;
  dstr r = ref_pow(base, ref_divmod(true, e, "2", nullptr));
  bool even = e.empty() || (e[0] - '0') % 2 == 0;
  return even ? ref_mul(r, r) : ref_mul(base, ref_mul(r, r));
}

// Random decrev of up to n significant digits and up to z high zeros.  Half
// of them use only the digits 0 and 9 or 0, 1 and 5, whose long runs put the
// quotient-digit estimates of long division on their edge cases.
dstr random_decrev(std::mt19937_64& rng, int n, int z) {
  static const char* alphabets[] = {"0123456789", "0123456789", "09", "9", "015"};
  const char* alpha = alphabets[rng() % 5];
  size_t na = std::char_traits<char>::length(alpha);
  dstr s;
  int len = static_cast<int>(rng() % (n + 1));
  for (int i = 0; i < len; ++i) s.push_back(alpha[rng() % na]);
  s += dstr(rng() % (z + 1), '0');
  return s;
}

dstr nonzero(dstr s) {
  if (ref_is_zero(s)) s.insert(s.begin(), '7');
  return s;
}

// ---- edge rows --------------------------------------------------------------------

TEST(Decimal, ReverseAndUnreverse) {
  EXPECT_EQ(S(dec_reverse(T("0"))), "");
  EXPECT_EQ(S(dec_reverse(T("05"))), "5");
  EXPECT_EQ(S(dec_reverse(T("120"))), "021");
  EXPECT_EQ(S(dec_reverse(T("007"))), "7");
  EXPECT_EQ(S(dec_unreverse(T(""))), "0");
  EXPECT_EQ(S(dec_unreverse(T("0500"))), "50");
  EXPECT_EQ(S(dec_unreverse(T("000"))), "0");
}

TEST(Decimal, Predicates) {
  EXPECT_TRUE(dec_is_zero(T("")));
  EXPECT_TRUE(dec_is_zero(T("000")));
  EXPECT_FALSE(dec_is_zero(T("010")));
  EXPECT_TRUE(dec_is_one(T("100")));
  EXPECT_FALSE(dec_is_one(T("")));
  EXPECT_FALSE(dec_is_one(T("11")));
}

TEST(Decimal, PowerRowsKeepTheirHighZeros) {
  EXPECT_EQ(S(dec_pow(T("7"), T(""))), "1");
  EXPECT_EQ(S(dec_pow(T(""), T("00"))), "1");
  EXPECT_EQ(S(dec_pow(T("500"), T("1"))), "500");
  EXPECT_EQ(S(dec_pow(T("2"), T("01"))), "4201");  // 1024
}

// ---- agreement with the literal digit algorithms ----------------------------------

// The kernels' operands and results as decrev strings without high zeros.
dnat to_dnat(const dstr& d) {
  std::string msd(d.rbegin(), d.rend());
  return dnat_from_msd(reinterpret_cast<const unsigned char*>(msd.data()), static_cast<int64_t>(msd.size()));
}

dstr of_dnat(const dnat& m) {
  std::string msd = S(text_of_dnat(m));
  return m.empty() ? dstr() : dstr(msd.rbegin(), msd.rend());
}

dstr without_high_zeros(dstr d) {
  while (!d.empty() && d.back() == '0') d.pop_back();
  return d;
}

TEST(Decimal, MagnitudeOperationsMatchTheDigitAlgorithms) {
  std::mt19937_64 rng(3);
  struct size_class {
    int digits, zeros, rounds;
  } classes[] = {{12, 3, 2000}, {60, 4, 200}, {700, 3, 20}};
  for (const auto& sc : classes) {
    for (int i = 0; i < sc.rounds; ++i) {
      dstr a = random_decrev(rng, sc.digits, sc.zeros), b = random_decrev(rng, sc.digits, sc.zeros);
      if (rng() % 3 == 0) b = b.substr(0, b.size() / 3);
      SCOPED_TRACE(a + " / " + b);
      const dstr& big = ref_less(a, b) ? b : a;
      const dstr& small = ref_less(a, b) ? a : b;
      ASSERT_EQ(of_dnat(nat_sub(to_dnat(big), to_dnat(small))), without_high_zeros(ref_sub(big, small)));
      dstr d = nonzero(b), rem;
      bool floor = rng() % 2;
      dnat q, r;
      nat_divmod(to_dnat(a), to_dnat(d), &q, &r);
      if (!floor && !r.empty()) q = nat_add(q, dnat{1});
      ASSERT_EQ(of_dnat(q), without_high_zeros(ref_divmod(floor, a, d, &rem)));
      ASSERT_EQ(of_dnat(r), without_high_zeros(rem));
    }
  }
}

TEST(Decimal, PowerMatchesRecursiveSquaring) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 300; ++i) {
    dstr base = random_decrev(rng, 4, 2);
    dstr e = std::to_string(rng() % 40);
    std::reverse(e.begin(), e.end());
    e += dstr(rng() % 2, '0');
    SCOPED_TRACE(base + " ^ " + e);
    ASSERT_EQ(S(dec_pow(T(base), T(e))), ref_pow(base, e));
  }
}

// ---- signed layer ----------------------------------------------------------------

TEST(Decimal, CanonicalTest) {
  for (const char* t : {"0", "05", "17", "0x"}) EXPECT_TRUE(dec_is_canonical(T(t))) << t;
  for (const char* t : {"", "00", "007", "K"}) EXPECT_FALSE(dec_is_canonical(T(t))) << t;
}

TEST(Decimal, NegateAndSign) {
  EXPECT_EQ(S(dec_negate(T("0"))), "0");
  EXPECT_EQ(S(dec_negate(T("05"))), "5");
  EXPECT_EQ(S(dec_negate(T("5"))), "05");
  EXPECT_TRUE(dec_is_nonneg(T("0")));
  EXPECT_FALSE(dec_is_nonneg(T("01")));
}

TEST(DecimalDeath, BrokenPreconditionsFailChecks) {
  const char* pat = "ASSERTION FAILED:b:[0-9]+";
  EXPECT_DEATH(dec_expect_canonical(T("00")), pat);
  EXPECT_DEATH(dec_negate(T("K")), pat);
}

}  // namespace
