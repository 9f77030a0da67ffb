#include <gtest/gtest.h>

#include <random>

#include "core/numbers/natural.h"
#include "core/numbers/ntt.h"

namespace {

// Limbs drawn so that runs of zero and all-ones limbs and small top limbs
// are frequent: the carry, borrow and quotient-estimate edge cases.
template <class V>
V random_limbs(std::mt19937_64& rng, size_t n, typename V::value_type max) {
  V v(n);
  for (auto& x : v) {
    switch (rng() % 4) {
      case 0: x = 0; break;
      case 1: x = max; break;
      default: x = static_cast<typename V::value_type>(max == UINT64_MAX ? rng() : rng() % (uint64_t(max) + 1));
    }
  }
  if (n && rng() % 3 == 0) v.back() = 1;
  nat_trim(v);
  return v;
}

template <class V>
void check_identities(std::mt19937_64& rng, typename V::value_type max) {
  for (int i = 0; i < 300; ++i) {
    size_t na = rng() % (i < 250 ? 80 : 400), nb = 1 + rng() % (i < 250 ? 80 : 400), nc = rng() % 60;
    V a = random_limbs<V>(rng, na, max), b = random_limbs<V>(rng, nb, max), c = random_limbs<V>(rng, nc, max);
    if (b.empty()) b.push_back(3);
    V ab = nat_mul(a, b);
    ASSERT_EQ(ab, nat_mul(b, a));
    ASSERT_EQ(nat_mul(a, nat_add(b, c)), nat_add(ab, nat_mul(a, c)));
    ASSERT_EQ(nat_sub(nat_add(a, b), b), a);
    V q, r;
    nat_divmod(a, b, &q, &r);
    ASSERT_LT(nat_cmp(r, b), 0);
    ASSERT_EQ(nat_add(nat_mul(q, b), r), a);
    nat_divmod(nat_add(ab, c), b, &q, &r);
    if (nat_cmp(c, b) < 0) {
      ASSERT_EQ(q, a);
      ASSERT_EQ(r, c);
    }
  }
}

TEST(Natural, BinaryLimbIdentities) {
  std::mt19937_64 rng(1);
  check_identities<nat>(rng, UINT64_MAX);
}

TEST(Natural, DecimalLimbIdentities) {
  std::mt19937_64 rng(2);
  check_identities<dnat>(rng, dnat_base - 1);
}

// (B^n - 1)^2 = B^2n - 2 B^n + 1: the largest coefficients a transform can
// meet, at sizes around the changes of piece size.
template <class V>
void check_all_max_squares(typename V::value_type max, std::initializer_list<size_t> sizes) {
  for (size_t n : sizes) {
    V a(n, max), one{1};
    V expect = nat_add(nat_sub(nat_mul(nat_add(a, one), nat_add(a, one)), nat_mul_small(nat_add(a, one), 2)), one);
    V sq(2 * n), prod(2 * n);
    V b = a;  // a second copy, so that the product is not taken as a square
    if constexpr (sizeof(typename V::value_type) == 8) {
      ntt_mul_bin(a.data(), n, a.data(), n, sq.data());
      ntt_mul_bin(a.data(), n, b.data(), n, prod.data());
    } else {
      ntt_mul_dec(a.data(), n, a.data(), n, sq.data());
      ntt_mul_dec(a.data(), n, b.data(), n, prod.data());
    }
    ASSERT_EQ(sq, expect) << n;
    ASSERT_EQ(prod, expect) << n;
  }
}

TEST(Natural, TransformProductsAreExact) {
  std::mt19937_64 rng(4);
  for (int i = 0; i < 40; ++i) {
    size_t na = 1 + rng() % 200, nb = 1 + rng() % 200;
    nat a = random_limbs<nat>(rng, na, UINT64_MAX), b = random_limbs<nat>(rng, nb, UINT64_MAX);
    dnat da = random_limbs<dnat>(rng, na, dnat_base - 1), db = random_limbs<dnat>(rng, nb, dnat_base - 1);
    if (a.empty() || b.empty() || da.empty() || db.empty()) continue;
    nat out(a.size() + b.size());
    ntt_mul_bin(a.data(), a.size(), b.data(), b.size(), out.data());
    nat_trim(out);
    ASSERT_EQ(out, nat_mul(a, b));
    dnat dout(da.size() + db.size());
    ntt_mul_dec(da.data(), da.size(), db.data(), db.size(), dout.data());
    nat_trim(dout);
    ASSERT_EQ(dout, nat_mul(da, db));
  }
  check_all_max_squares<nat>(UINT64_MAX, {1, 2, 3, 700, 4000, 70000});
  check_all_max_squares<dnat>(dnat_base - 1, {1, 2, 3, 5000, 40000});
  // Above the threshold the limb products use the transform: they must still
  // distribute over a sum.
  nat a = random_limbs<nat>(rng, 9000, UINT64_MAX), b = random_limbs<nat>(rng, 5000, UINT64_MAX),
      c = random_limbs<nat>(rng, 3000, UINT64_MAX);
  ASSERT_EQ(nat_mul(a, nat_add(b, c)), nat_add(nat_mul(a, b), nat_mul(a, c)));
  dnat da = random_limbs<dnat>(rng, 9000, dnat_base - 1), db = random_limbs<dnat>(rng, 5000, dnat_base - 1),
       dc = random_limbs<dnat>(rng, 3000, dnat_base - 1);
  ASSERT_EQ(nat_mul(da, nat_add(db, dc)), nat_add(nat_mul(da, db), nat_mul(da, dc)));
}

TEST(Natural, BaseConversionsAgree) {
  std::mt19937_64 rng(3);
  for (int i = 0; i < 60; ++i) {
    nat a = random_limbs<nat>(rng, rng() % 300, UINT64_MAX), b = random_limbs<nat>(rng, rng() % 300, UINT64_MAX);
    dnat da = dnat_of_nat(a), db = dnat_of_nat(b);
    ASSERT_EQ(nat_of_dnat(da), a);
    ASSERT_EQ(dnat_of_nat(nat_mul(a, b)), nat_mul(da, db));
    ASSERT_EQ(dnat_of_nat(nat_add(a, b)), nat_add(da, db));
  }
  EXPECT_EQ(dnat_of_nat(nat{0, 1}), (dnat{709551616u, 446744073u, 18u}));
  EXPECT_TRUE(dnat_of_nat(nat()).empty());
}

// ---- division of long operands --------------------------------------------

template <class V>
V in_base(const nat& a) {
  if constexpr (sizeof(typename V::value_type) == 8) {
    return a;
  } else {
    return dnat_of_nat(a);
  }
}

template <class V>
V in_base(const dnat& a) {
  if constexpr (sizeof(typename V::value_type) == 8) {
    return nat_of_dnat(a);
  } else {
    return a;
  }
}

// Divisors of about n limbs of the shapes that strain a quotient estimate:
// random limbs, 2^k - 1 (all ones in binary), 10^k (one non-zero limb in
// decimal), a top limb of 1 (the largest normalising factor), all limbs at
// the maximum, and half the base over zero limbs (the smallest normalised
// divisor, whose reciprocal is the largest).
template <class V>
std::vector<V> divisor_shapes(std::mt19937_64& rng, size_t n, typename V::value_type max) {
  int64_t bits = static_cast<int64_t>(n) * (max == UINT64_MAX ? 64 : 30) - 7;
  int64_t tens = static_cast<int64_t>(n) * 9 - 4;
  dnat ten{1};
  ten = dnat_from_msd(reinterpret_cast<const unsigned char*>(("1" + std::string(static_cast<size_t>(tens), '0')).c_str()),
                      tens + 1);
  V top_one = random_limbs<V>(rng, n, max);
  top_one.resize(n, 5);
  top_one.back() = 1;
  V half(n, 0);
  half.back() = max / 2 + 1;
  return {random_limbs<V>(rng, n, max) , in_base<V>(nat_sub(nat_shl(nat{1}, bits), nat{1})), in_base<V>(ten), top_one,
          V(n, max), half};
}

template <class V>
V dec(const V& a) {
  return nat_sub(a, V{1});
}

// Dividends with a quotient of about nq limbs by b: random quotient and
// remainder, the largest remainder, none, the largest dividend for the
// quotient's length (a quotient of all-maximum limbs), a quotient of a one
// over zero limbs with the largest remainder, and plain random limbs.
template <class V>
std::vector<V> dividend_shapes(std::mt19937_64& rng, const V& b, size_t nq, typename V::value_type max) {
  V q = random_limbs<V>(rng, nq, max), r = random_limbs<V>(rng, b.size() - 1, max);
  if (q.empty()) q = V{7};
  V qb = nat_mul(q, b);
  V all(nq, max), one_zeros(nq, 0);
  one_zeros.back() = 1;
  return {nat_add(qb, r), nat_add(qb, dec(b)), qb, dec(nat_mul(nat_add(all, V{1}), b)),
          nat_add(nat_mul(one_zeros, b), dec(b)), random_limbs<V>(rng, b.size() + nq - 1, max)};
}

template <class V>
void check_division(std::mt19937_64& rng, typename V::value_type max) {
  // (divisor limbs, quotient limbs): around the size where division by
  // reciprocals takes over (150 limbs of quotient and of divisor), quotients
  // of one limb, quotients much longer than the divisor (many blocks), and
  // sizes where the products inside go through the transform.
  std::vector<std::pair<size_t, size_t>> sizes = {
      {1, 1},     {2, 300},   {150, 1},   {2500, 1},   {2500, 2},   {149, 149},  {150, 150},
      {151, 150}, {150, 151}, {150, 149}, {400, 150},  {150, 400},  {150, 301},  {170, 1000},
      {500, 499}, {700, 1400}, {1000, 30}, {3300, 1300}, {1600, 3300}};
  for (int i = 0; i < 8; ++i) sizes.push_back({1 + rng() % 1200, 1 + rng() % 1200});
  for (auto [nb, nq] : sizes) {
    std::vector<V> divisors = divisor_shapes<V>(rng, nb, max);
    for (size_t s = 0; s < divisors.size(); ++s) {
      // The long divisions that check the largest sizes take a while: one
      // divisor shape each, in turn.
      if (nb * nq > 1000000 && s != (nb + nq) % divisors.size()) continue;
      const V& b = divisors[s];
      for (const V& a : dividend_shapes<V>(rng, b, nq, max)) {
        V q, r, lq, lr;
        nat_divmod(a, b, &q, &r);
        nat_divmod_long(a, b, &lq, &lr);
        ASSERT_EQ(q, lq) << nb << " " << nq << " shape " << s;
        ASSERT_EQ(r, lr) << nb << " " << nq << " shape " << s;
        ASSERT_LT(nat_cmp(r, b), 0);
        ASSERT_EQ(nat_add(nat_mul(q, b), r), a);
        V only;
        nat_divmod(a, b, &only, nullptr);
        ASSERT_EQ(only, q);
        nat_divmod(a, b, nullptr, &only);
        ASSERT_EQ(only, r);
      }
    }
  }
}

TEST(Natural, BinaryDivisionAgreesWithLongDivision) {
  std::mt19937_64 rng(5);
  check_division<nat>(rng, UINT64_MAX);
}

TEST(Natural, DecimalDivisionAgreesWithLongDivision) {
  std::mt19937_64 rng(6);
  check_division<dnat>(rng, dnat_base - 1);
}

TEST(Natural, BitAndDigitHelpers) {
  nat x = nat_shl(nat{5}, 130);
  EXPECT_EQ(nat_bitlen(x), 133);
  EXPECT_EQ(nat_ctz(x), 130);
  EXPECT_TRUE(nat_bit(x, 132));
  EXPECT_FALSE(nat_bit(x, 131));
  EXPECT_EQ(nat_shr(x, 130), nat{5});
  EXPECT_EQ(nat_word_at(x, 129), 10u);
  EXPECT_TRUE(nat_shr(x, 200).empty());
  const unsigned char digits[] = "000123456789012345678";
  dnat d = dnat_from_msd(digits, 21);
  EXPECT_EQ(dnat_digits(d), 18);
  EXPECT_EQ(dnat_digit_at(d, 0), 8u);
  EXPECT_EQ(dnat_digit_at(d, 17), 1u);
  EXPECT_EQ(dnat_digit_at(d, 40), 0u);
  unsigned char out[20];
  dnat_write_msd(d, out, 20);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 20), "00123456789012345678");
  dnat_write_lsd(d, out, 19);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 19), "8765432109876543210");
}

}  // namespace
