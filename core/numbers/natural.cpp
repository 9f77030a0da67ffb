#include "core/numbers/natural.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "core/numbers/ntt.h"
#include "support/check.h"
#include "support/decimal8.h"

static_assert(std::endian::native == std::endian::little, "limb bytes are copied as little-endian");

namespace {

// The two bases.  W holds a product of two limbs plus two limbs.
struct bin_tr {
  using L = uint64_t;
  using W = unsigned __int128;
  static constexpr W B = W(1) << 64;
  static L lo(W w) { return static_cast<L>(w); }
  static W hi(W w) { return w >> 64; }
  static L sum_lo(W w) { return lo(w); }
  static W sum_hi(W w) { return hi(w); }
  static void transform_mul(const L* a, size_t na, const L* b, size_t nb, L* out) { ntt_mul_bin(a, na, b, nb, out); }
  static constexpr size_t transform_threshold = nat_transform_threshold;
  // Products below this many limbs (of the shorter factor) use the schoolbook.
  static constexpr size_t karatsuba_threshold = nat_karatsuba_threshold;
  // Reciprocals of at most this many limbs are taken by long division.
  static constexpr size_t reciprocal_threshold = 32;
};

struct dec_tr {
  using L = uint32_t;
  using W = uint64_t;
  static constexpr W B = dnat_base;
  static L lo(W w) { return static_cast<L>(w % B); }
  static W hi(W w) { return w / B; }
  // A sum of two limbs and a carry is below 2B: its limb and carry by one
  // comparison, where lo and hi would divide.
  static L sum_lo(W w) { return static_cast<L>(w >= B ? w - B : w); }
  static W sum_hi(W w) { return w >= B; }
  static void transform_mul(const L* a, size_t na, const L* b, size_t nb, L* out) { ntt_mul_dec(a, na, b, nb, out); }
  static constexpr size_t transform_threshold = dnat_transform_threshold;
  // Higher than in binary: the schoolbook of mul_school_dec divides by the
  // base once every 16 products, Karatsuba's sums once a limb.
  static constexpr size_t karatsuba_threshold = dnat_karatsuba_threshold;
  static constexpr size_t reciprocal_threshold = 32;
};

template <class V>
struct tr_of;
template <>
struct tr_of<nat> : bin_tr {};
template <>
struct tr_of<dnat> : dec_tr {};

// Products use the schoolbook below Tr::karatsuba_threshold limbs of the
// shorter factor, Karatsuba's split up to Tr::transform_threshold, and the
// number-theoretic transform from there on.

template <class V>
void trim(V& a) {
  size_t n = a.size();
  while (n && a[n - 1] == 0) --n;
  a.resize(n);
}

template <class L>
int cmp_n(const L* a, size_t na, const L* b, size_t nb) {
  if (na != nb) return na < nb ? -1 : 1;
  for (size_t i = na; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

template <class V>
int cmp(const V& a, const V& b) {
  return cmp_n(a.data(), a.size(), b.data(), b.size());
}

// r[0, rn) += x[0, xn), carrying upward inside r; xn <= rn.
template <class Tr>
void add_into(typename Tr::L* r, size_t rn, const typename Tr::L* x, size_t xn) {
  using W = typename Tr::W;
  W c = 0;
  size_t i = 0;
  for (; i < xn; ++i) {
    W s = W(r[i]) + x[i] + c;
    r[i] = Tr::sum_lo(s);
    c = Tr::sum_hi(s);
  }
  for (; c && i < rn; ++i) {
    W s = W(r[i]) + c;
    r[i] = Tr::sum_lo(s);
    c = Tr::sum_hi(s);
  }
}

// r[0, rn) -= x[0, xn), borrowing upward; the result must not be negative.
template <class Tr>
void sub_into(typename Tr::L* r, size_t rn, const typename Tr::L* x, size_t xn) {
  using W = typename Tr::W;
  W borrow = 0;
  size_t i = 0;
  for (; i < xn; ++i) {
    W t = W(r[i]) + Tr::B - x[i] - borrow;
    r[i] = Tr::sum_lo(t);
    borrow = 1 - Tr::sum_hi(t);
  }
  for (; borrow && i < rn; ++i) {
    W t = W(r[i]) + Tr::B - borrow;
    r[i] = Tr::sum_lo(t);
    borrow = 1 - Tr::sum_hi(t);
  }
}

// The schoolbook in base 10^9, column by column: a column's products (each
// below 10^18) are summed in one 64-bit word and brought below the base
// only every 16 products, so that the division by the base, which costs
// far more than a product, is made a few times a column rather than once
// a product.  out[0, na + nb) = a * b; out is zero there on entry.
void mul_school_dec(const uint32_t* a, size_t na, const uint32_t* b, size_t nb, uint32_t* out) {
  constexpr uint64_t base = dnat_base;
  // 16 products below 10^18 each, and what a column carries (below
  // 10^9 times the column's products), stay below 2^64.
  constexpr size_t fold_every = 16;
  uint64_t carry = 0;  // whole bases carried into the column
  for (size_t k = 0; k + 1 < na + nb; ++k) {
    size_t i = k + 1 > nb ? k + 1 - nb : 0, end = std::min(k, na - 1) + 1;
    uint64_t sum = carry, bases = 0;
    while (i < end) {
      size_t stop = std::min(end, i + fold_every);
      for (; i < stop; ++i) sum += uint64_t(a[i]) * b[k - i];
      bases += sum / base;
      sum %= base;
    }
    out[k] = static_cast<uint32_t>(sum);
    carry = bases;
  }
  out[na + nb - 1] = static_cast<uint32_t>(carry);
}

template <class Tr>
void mul_school(const typename Tr::L* a, size_t na, const typename Tr::L* b, size_t nb, typename Tr::L* out) {
  using W = typename Tr::W;
  if constexpr (std::is_base_of_v<dec_tr, Tr>) {
    if (nb > 1) return mul_school_dec(a, na, b, nb, out);
  }
  if (nb == 1) {
    // One limb times many (a running product times a small factor): one
    // pass along the long factor.
    W b0 = b[0], c = 0;
    for (size_t i = 0; i < na; ++i) {
      W t = b0 * a[i] + out[i] + c;
      out[i] = Tr::lo(t);
      c = Tr::hi(t);
    }
    out[na] = static_cast<typename Tr::L>(c);
    return;
  }
  for (size_t i = 0; i < na; ++i) {
    W c = 0;
    W ai = a[i];
    if (ai == 0) continue;
    typename Tr::L* o = out + i;
    for (size_t j = 0; j < nb; ++j) {
      W t = ai * b[j] + o[j] + c;
      o[j] = Tr::lo(t);
      c = Tr::hi(t);
    }
    o[nb] = static_cast<typename Tr::L>(c);
  }
}

// out[0, na + nb) = a * b; out must be zero there on entry.
template <class Tr>
void mul_rec(const typename Tr::L* a, size_t na, const typename Tr::L* b, size_t nb, typename Tr::L* out) {
  using L = typename Tr::L;
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  if (nb == 0) return;
  if (nb >= Tr::transform_threshold) {
    Tr::transform_mul(a, na, b, nb, out);
    return;
  }
  if (nb < Tr::karatsuba_threshold) {
    mul_school<Tr>(a, na, b, nb, out);
    return;
  }
  size_t h = (na + 1) / 2;
  if (nb <= h) {
    // Unbalanced: slice the longer factor into pieces of the shorter one.
    std::vector<L> tmp(2 * nb);
    for (size_t off = 0; off < na; off += nb) {
      size_t len = std::min(nb, na - off);
      std::fill(tmp.begin(), tmp.end(), 0);
      mul_rec<Tr>(a + off, len, b, nb, tmp.data());
      add_into<Tr>(out + off, na + nb - off, tmp.data(), len + nb);
    }
    return;
  }
  // Karatsuba: a = a1 B^h + a0, b = b1 B^h + b0.
  size_t na1 = na - h, nb1 = nb - h;
  mul_rec<Tr>(a, h, b, h, out);                         // z0 into out[0, 2h)
  mul_rec<Tr>(a + h, na1, b + h, nb1, out + 2 * h);     // z2 into out[2h, na + nb)
  std::vector<L> sa(h + 1, 0), sb(h + 1, 0);
  std::copy(a, a + h, sa.begin());
  add_into<Tr>(sa.data(), h + 1, a + h, na1);
  std::copy(b, b + h, sb.begin());
  add_into<Tr>(sb.data(), h + 1, b + h, nb1);
  size_t ns = h + 1;
  while (ns && sa[ns - 1] == 0 && sb[ns - 1] == 0) --ns;
  std::vector<L> z1(2 * h + 2, 0);
  mul_rec<Tr>(sa.data(), ns, sb.data(), ns, z1.data());
  sub_into<Tr>(z1.data(), z1.size(), out, 2 * h);
  sub_into<Tr>(z1.data(), z1.size(), out + 2 * h, na1 + nb1);
  size_t nz = z1.size();
  while (nz && z1[nz - 1] == 0) --nz;
  add_into<Tr>(out + h, na + nb - h, z1.data(), nz);
}

template <class V>
V add(const V& a, const V& b) {
  using Tr = tr_of<V>;
  const V& x = a.size() >= b.size() ? a : b;
  const V& y = a.size() >= b.size() ? b : a;
  V r(x.size() + 1, 0);
  std::copy(x.begin(), x.end(), r.begin());
  add_into<Tr>(r.data(), r.size(), y.data(), y.size());
  trim(r);
  return r;
}

template <class V>
V sub(const V& a, const V& b) {
  using Tr = tr_of<V>;
  CHECK_B(cmp_n(a.data(), a.size(), b.data(), b.size()) >= 0);
  V r = a;
  sub_into<Tr>(r.data(), r.size(), b.data(), b.size());
  trim(r);
  return r;
}

template <class V>
V mul(const V& a, const V& b) {
  if (a.empty() || b.empty()) return V();
  V r(a.size() + b.size(), 0);
  mul_rec<tr_of<V>>(a.data(), a.size(), b.data(), b.size(), r.data());
  trim(r);
  return r;
}

template <class V>
V mul_small(const V& a, typename tr_of<V>::W m, typename tr_of<V>::W k) {
  using Tr = tr_of<V>;
  using W = typename Tr::W;
  V r(a.size() + 1, 0);
  W c = k;
  for (size_t i = 0; i < a.size(); ++i) {
    W t = W(a[i]) * m + c;
    r[i] = Tr::lo(t);
    c = Tr::hi(t);
  }
  r[a.size()] = Tr::lo(c);
  c = Tr::hi(c);
  while (c) {
    r.push_back(Tr::lo(c));
    c = Tr::hi(c);
  }
  trim(r);
  return r;
}

template <class V>
typename tr_of<V>::W divmod_small(const V& a, typename tr_of<V>::W d, V* q) {
  using Tr = tr_of<V>;
  using W = typename Tr::W;
  CHECK_B(d != 0);
  W r = 0;
  V quot(a.size());
  for (size_t i = a.size(); i-- > 0;) {
    W t = r * Tr::B + a[i];
    quot[i] = static_cast<typename Tr::L>(t / d);
    r = t % d;
  }
  if (q) {
    trim(quot);
    *q = std::move(quot);
  }
  return r;
}

// Long division with the divisor normalised so that its top limb is at least
// half the base; one quotient limb per step, estimated from the top limbs.
// Quadratic: the fast division below uses it for short quotients, short
// divisors and the start of its reciprocals.
template <class V>
void divmod_long(const V& a, const V& b, V* q, V* r) {
  using Tr = tr_of<V>;
  using L = typename Tr::L;
  using W = typename Tr::W;
  CHECK_B(!b.empty());
  if (cmp_n(a.data(), a.size(), b.data(), b.size()) < 0) {
    if (q) q->clear();
    if (r) *r = a;
    return;
  }
  if (b.size() == 1) {
    W rem = divmod_small(a, W(b[0]), q);
    if (r) {
      r->assign(1, static_cast<L>(rem));
      trim(*r);
    }
    return;
  }
  size_t n = b.size(), m = a.size() - n;
  W d = Tr::B / (W(b[n - 1]) + 1);
  V un = mul_small(a, d, 0);
  un.resize(a.size() + 1, 0);
  V vn = mul_small(b, d, 0);
  vn.resize(n, 0);
  V quot(m + 1, 0);
  W v1 = vn[n - 1], v2 = vn[n - 2];
  for (size_t j = m + 1; j-- > 0;) {
    W num = W(un[j + n]) * Tr::B + un[j + n - 1];
    W qhat = num / v1, rhat = num % v1;
    while (qhat >= Tr::B || qhat * v2 > rhat * Tr::B + un[j + n - 2]) {
      --qhat;
      rhat += v1;
      if (rhat >= Tr::B) break;
    }
    // un[j, j + n] -= qhat * vn
    W carry = 0, borrow = 0;
    for (size_t i = 0; i < n; ++i) {
      W p = qhat * vn[i] + carry;
      carry = Tr::hi(p);
      W t = W(un[i + j]) + Tr::B - Tr::lo(p) - borrow;
      un[i + j] = Tr::lo(t);
      borrow = 1 - Tr::hi(t);
    }
    W top = un[j + n], take = carry + borrow;
    if (top >= take) {
      un[j + n] = static_cast<L>(top - take);
    } else {
      un[j + n] = static_cast<L>(top + Tr::B - take);
      --qhat;
      W c = 0;
      for (size_t i = 0; i < n; ++i) {
        W s = W(un[i + j]) + vn[i] + c;
        un[i + j] = Tr::lo(s);
        c = Tr::hi(s);
      }
      un[j + n] = Tr::lo(W(un[j + n]) + c);
    }
    quot[j] = static_cast<L>(qhat);
  }
  if (q) {
    trim(quot);
    *q = std::move(quot);
  }
  if (r) {
    un.resize(n);
    trim(un);
    divmod_small(un, d, r);
  }
}

// ---- division by reciprocals -------------------------------------------------
//
// Long operands are divided with an approximate reciprocal of the divisor,
// computed by Newton's iteration on the fast products, so that a division
// costs a few products of its operands' length instead of the product of
// their lengths.  With b the base of the limbs:
//
// - reciprocal(v, n), for b^n / 2 <= v <= b^n, is an integer x with
//   b^2n / v - 2 < x <= b^2n / v.  From the reciprocal xh of the top h =
//   n/2 + 1 limbs of v (rounded up, so that xh b^(n-h) stays below b^2n / v)
//   one Newton step x = x0 + x0 (b^2n - v x0) / b^2n, x0 = xh b^(n-h),
//   squares the relative error; every truncation rounds down, so x never
//   passes b^2n / v and misses it by less than 1 + 34 / b.
// - A quotient of at most k limbs by a divisor of n >= k limbs is estimated
//   from the top k limbs of the dividend times the reciprocal of the top k
//   limbs of the divisor (rounded up): the estimate never passes the true
//   quotient and misses it by at most 8, which the remainder then corrects
//   (each step one subtraction of the divisor).
// - A longer quotient is made in blocks of k <= n limbs from the top, as
//   long division makes its limbs, all with the one reciprocal.
//
// The results are those of the long division: the quotient and remainder
// are exact whatever the estimates, which only decide how many corrections
// are needed.

// Limbs [from, to) of a (clipped to its length) as a number.
template <class V>
V limbs_of(const V& a, size_t from, size_t to) {
  to = std::min(to, a.size());
  if (from >= to) return V();
  V r(a.begin() + static_cast<std::ptrdiff_t>(from), a.begin() + static_cast<std::ptrdiff_t>(to));
  trim(r);
  return r;
}

// floor(a / b^k) and a b^k.
template <class V>
V shift_down(const V& a, size_t k) {
  return limbs_of(a, k, a.size());
}

template <class V>
V shift_up(const V& a, size_t k) {
  if (a.empty()) return V();
  V r(k + a.size(), 0);
  std::copy(a.begin(), a.end(), r.begin() + static_cast<std::ptrdiff_t>(k));
  return r;
}

// ceil(a / b^k).
template <class V>
V shift_down_up(const V& a, size_t k) {
  V r = shift_down(a, k);
  bool exact = std::all_of(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(k, a.size())),
                           [](auto x) { return x == 0; });
  return exact ? r : add(r, V{1});
}

// b^t - p for p <= b^t.
template <class V>
V complement(const V& p, size_t t) {
  using Tr = tr_of<V>;
  if (p.size() > t) return V();  // p = b^t
  V r(t, 0);
  std::copy(p.begin(), p.end(), r.begin());
  for (auto& x : r) x = static_cast<typename Tr::L>(Tr::B - 1 - x);
  add_into<Tr>(r.data(), r.size(), V{1}.data(), 1);
  trim(r);
  return r;
}

// An integer x with b^2n / v - 2 < x <= b^2n / v, for b^n / 2 <= v <= b^n.
template <class V>
V reciprocal(const V& v, size_t n) {
  using Tr = tr_of<V>;
  if (n <= Tr::reciprocal_threshold) {
    V x, power(2 * n + 1, 0);
    power[2 * n] = 1;
    divmod_long(power, v, &x, static_cast<V*>(nullptr));
    return x;
  }
  size_t h = n / 2 + 1;
  V xh = reciprocal(shift_down_up(v, n - h), h);
  // e = b^(n+h) - v xh: not negative, below 5 b^n.
  V e = complement(mul(v, xh), n + h);
  V step = shift_down(mul(xh, shift_down(e, h - 1)), h + 1);
  return add(shift_up(xh, n - h), step);
}

// The quotient and remainder of u < b^k d by the normalised divisor d of n
// >= k limbs, where x is the reciprocal of d's top k limbs rounded up.
template <class V>
void divide_block(const V& u, const V& d, const V& x, size_t k, V* q, V* r) {
  size_t n = d.size();
  V quot = shift_down(mul(shift_down(u, n), x), k);
  V p = mul(quot, d);
  // The estimate never passes the quotient; should it ever, step it back.
  while (cmp(p, u) > 0) {
    quot = sub(quot, V{1});
    p = sub(p, d);
  }
  V rem = sub(u, p);
  while (cmp(rem, d) >= 0) {
    rem = sub(rem, d);
    quot = add(quot, V{1});
  }
  *q = std::move(quot);
  *r = std::move(rem);
}

template <class V>
void divmod(const V& a, const V& b, V* q, V* r) {
  using Tr = tr_of<V>;
  using W = typename Tr::W;
  CHECK_B(!b.empty());
  if (cmp(a, b) < 0 ||
      std::min(b.size(), a.size() - b.size() + 1) < nat_division_threshold) {
    divmod_long(a, b, q, r);
    return;
  }
  // Normalise: the divisor's top limb at least half the base.
  W f = Tr::B / (W(b.back()) + 1);
  V an = mul_small(a, f, 0), bn = mul_small(b, f, 0);
  size_t n = bn.size(), total = an.size() - n + 1;
  size_t blocks = (total + n - 1) / n, k = (total + blocks - 1) / blocks;
  V x = reciprocal(shift_down_up(bn, n - k), k);
  // The remainder so far starts as the dividend's limbs above the blocks
  // (fewer than n, so below the divisor).
  V rem = shift_down(an, blocks * k), quot(blocks * k, 0);
  for (size_t j = blocks; j-- > 0;) {
    V u = limbs_of(an, j * k, (j + 1) * k);
    if (!rem.empty()) {
      u.resize(k, 0);
      u.insert(u.end(), rem.begin(), rem.end());
    }
    V qj;
    divide_block(u, bn, x, k, &qj, &rem);
    std::copy(qj.begin(), qj.end(), quot.begin() + static_cast<std::ptrdiff_t>(j * k));
  }
  if (q) {
    trim(quot);
    *q = std::move(quot);
  }
  if (r) divmod_small(rem, f, r);
}

// ---- base conversion ---------------------------------------------------------

constexpr size_t convert_threshold = 48;

// Small numbers: Horner's rule in the target base.
dnat dnat_of_nat_small(const nat& a) {
  dnat r;
  for (size_t i = a.size(); i-- > 0;) {
    r = mul_small(r, uint64_t(1) << 32, a[i] >> 32);
    r = mul_small(r, uint64_t(1) << 32, a[i] & 0xffffffffu);
  }
  return r;
}

nat nat_of_dnat_small(const dnat& a) {
  nat r;
  for (size_t i = a.size(); i-- > 0;) r = mul_small(r, bin_tr::W(dnat_base), bin_tr::W(a[i]));
  return r;
}

dnat small_to(const nat& a, const dnat*) { return dnat_of_nat_small(a); }
nat small_to(const dnat& a, const nat*) { return nat_of_dnat_small(a); }

// Splits the source at 2^k limbs: value = hi * S^(2^k) + lo, where pows[k]
// holds S^(2^k) in the target base.
template <class To, class From>
To convert_rec(const From& a, const std::vector<To>& pows) {
  if (a.size() <= convert_threshold) return small_to(a, static_cast<const To*>(nullptr));
  size_t k = 0;
  while ((size_t(2) << k) < a.size()) ++k;
  size_t h = size_t(1) << k;
  From lo(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(h));
  From hi(a.begin() + static_cast<std::ptrdiff_t>(h), a.end());
  trim(lo);
  return add(mul(convert_rec<To>(hi, pows), pows[k]), convert_rec<To>(lo, pows));
}

template <class To, class From>
To convert(const From& a, To one_limb_base) {
  if (a.size() <= convert_threshold) return small_to(a, static_cast<const To*>(nullptr));
  std::vector<To> pows{one_limb_base};
  while ((size_t(1) << pows.size()) < a.size()) pows.push_back(mul(pows.back(), pows.back()));
  return convert_rec<To>(a, pows);
}

}  // namespace

void nat_trim(nat& a) { trim(a); }
void nat_trim(dnat& a) { trim(a); }
int nat_cmp(const nat& a, const nat& b) { return cmp_n(a.data(), a.size(), b.data(), b.size()); }
int nat_cmp(const dnat& a, const dnat& b) { return cmp_n(a.data(), a.size(), b.data(), b.size()); }
nat nat_add(const nat& a, const nat& b) { return add(a, b); }
dnat nat_add(const dnat& a, const dnat& b) { return add(a, b); }
nat nat_sub(const nat& a, const nat& b) { return sub(a, b); }
dnat nat_sub(const dnat& a, const dnat& b) { return sub(a, b); }
nat nat_mul(const nat& a, const nat& b) { return mul(a, b); }
dnat nat_mul(const dnat& a, const dnat& b) { return mul(a, b); }
nat nat_mul_small(const nat& a, uint64_t m, uint64_t k) { return mul_small(a, m, k); }
dnat nat_mul_small(const dnat& a, uint32_t m, uint32_t k) { return mul_small(a, m, k); }
void nat_divmod(const nat& a, const nat& b, nat* q, nat* r) { divmod(a, b, q, r); }
void nat_divmod(const dnat& a, const dnat& b, dnat* q, dnat* r) { divmod(a, b, q, r); }
void nat_divmod_long(const nat& a, const nat& b, nat* q, nat* r) { divmod_long(a, b, q, r); }
void nat_divmod_long(const dnat& a, const dnat& b, dnat* q, dnat* r) { divmod_long(a, b, q, r); }
uint64_t nat_divmod_small(const nat& a, uint64_t d, nat* q) { return static_cast<uint64_t>(divmod_small(a, d, q)); }
uint64_t nat_divmod_small(const dnat& a, uint32_t d, dnat* q) { return divmod_small(a, d, q); }

// ---- binary helpers ----------------------------------------------------------

int64_t nat_bitlen(const nat& a) {
  if (a.empty()) return 0;
  return static_cast<int64_t>(64 * (a.size() - 1)) + (64 - std::countl_zero(a.back()));
}

bool nat_bit(const nat& a, int64_t i) {
  if (i < 0) return false;
  uint64_t w = static_cast<uint64_t>(i) / 64;
  if (w >= a.size()) return false;
  return (a[w] >> (i % 64)) & 1;
}

int64_t nat_ctz(const nat& a) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i]) return static_cast<int64_t>(64 * i) + std::countr_zero(a[i]);
  }
  CHECK_B(false);
  return 0;
}

nat nat_shl(const nat& a, int64_t n) {
  CHECK_B(n >= 0);
  if (a.empty()) return nat();
  size_t words = static_cast<size_t>(n / 64);
  unsigned bits = static_cast<unsigned>(n % 64);
  nat r(a.size() + words + 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    r[i + words] |= a[i] << bits;
    if (bits) r[i + words + 1] = a[i] >> (64 - bits);
  }
  trim(r);
  return r;
}

nat nat_shr(const nat& a, int64_t n) {
  CHECK_B(n >= 0);
  size_t words = static_cast<size_t>(n / 64);
  if (words >= a.size()) return nat();
  unsigned bits = static_cast<unsigned>(n % 64);
  nat r(a.size() - words, 0);
  for (size_t i = 0; i < r.size(); ++i) {
    r[i] = a[i + words] >> bits;
    if (bits && i + words + 1 < a.size()) r[i] |= a[i + words + 1] << (64 - bits);
  }
  trim(r);
  return r;
}

void nat_set_bit(nat& a, int64_t i) {
  CHECK_B(i >= 0);
  size_t w = static_cast<size_t>(i / 64);
  if (w >= a.size()) a.resize(w + 1, 0);
  a[w] |= uint64_t(1) << (i % 64);
}

uint64_t nat_word_at(const nat& a, int64_t pos) {
  CHECK_B(pos >= 0);
  size_t w = static_cast<size_t>(pos / 64);
  unsigned bits = static_cast<unsigned>(pos % 64);
  uint64_t lo = w < a.size() ? a[w] : 0;
  uint64_t hi = w + 1 < a.size() ? a[w + 1] : 0;
  return bits ? (lo >> bits) | (hi << (64 - bits)) : lo;
}

nat nat_from_u64(uint64_t v) { return v ? nat{v} : nat(); }

nat nat_from_bytes(const unsigned char* p, int64_t n) {
  nat r(static_cast<size_t>((n + 7) / 8), 0);
  if (n) std::memcpy(r.data(), p, static_cast<size_t>(n));
  trim(r);
  return r;
}

int64_t nat_bytes_needed(const nat& a) { return (nat_bitlen(a) + 7) / 8; }

void nat_write_bytes(const nat& a, unsigned char* out, int64_t n) {
  int64_t have = static_cast<int64_t>(8 * a.size());
  int64_t copy = std::min(have, n);
  CHECK_B(nat_bytes_needed(a) <= n);
  if (copy > 0) std::memcpy(out, a.data(), static_cast<size_t>(copy));
  if (n > copy) std::memset(out + copy, 0, static_cast<size_t>(n - copy));
}

// ---- decimal helpers ---------------------------------------------------------

namespace {

uint32_t parse_slow(const unsigned char* p, int64_t n) {
  uint32_t limb = 0;
  for (int64_t k = 0; k < n; ++k) limb = limb * 10 + dec_digit(p[k]);
  return limb;
}

// Nine digit bytes as one limb.
inline uint32_t parse9(const unsigned char* p) {
  uint32_t low;
  if (decimal8_value(p + 1, &low) && p[0] - unsigned('0') <= 9u) return (p[0] - '0') * 100000000u + low;
  return parse_slow(p, 9);
}

// A limb as exactly nine digit bytes, most significant first.
inline void write9(uint32_t v, unsigned char* out) {
  out[0] = static_cast<unsigned char>('0' + v / 100000000);
  uint64_t w = decimal8_text(v % 100000000);
  std::memcpy(out + 1, &w, 8);
}

}  // namespace

dnat dnat_from_msd(const unsigned char* p, int64_t n) {
  dnat r(static_cast<size_t>((n + 8) / 9), 0);
  size_t full = static_cast<size_t>(n / 9);
  for (size_t i = 0; i < full; ++i) r[i] = parse9(p + n - 9 * static_cast<int64_t>(i + 1));
  if (full < r.size()) r[full] = parse_slow(p, n % 9);
  trim(r);
  return r;
}

dnat dnat_from_lsd(const unsigned char* p, int64_t n) {
  dnat r(static_cast<size_t>((n + 8) / 9), 0);
  for (size_t i = 0; i < r.size(); ++i) {
    int64_t begin = 9 * static_cast<int64_t>(i);
    int64_t end = std::min<int64_t>(n, begin + 9);
    uint32_t limb = 0;
    for (int64_t k = end; k-- > begin;) limb = limb * 10 + dec_digit(p[k]);
    r[i] = limb;
  }
  trim(r);
  return r;
}

static int limb_digits(uint32_t x) {
  int d = 0;
  while (x) {
    ++d;
    x /= 10;
  }
  return d;
}

int64_t dnat_digits(const dnat& a) {
  if (a.empty()) return 0;
  return 9 * static_cast<int64_t>(a.size() - 1) + limb_digits(a.back());
}

void dnat_write_msd(const dnat& a, unsigned char* out, int64_t n) {
  CHECK_B(dnat_digits(a) <= n);
  int64_t pos = n;
  size_t i = 0;
  for (; i < a.size() && pos >= 9; ++i) {
    pos -= 9;
    write9(a[i], out + pos);
  }
  for (; i < a.size(); ++i) {
    uint32_t limb = a[i];
    for (int k = 0; k < 9 && pos > 0; ++k) {
      out[--pos] = static_cast<unsigned char>('0' + limb % 10);
      limb /= 10;
    }
  }
  if (pos > 0) std::memset(out, '0', static_cast<size_t>(pos));
}

void dnat_write_lsd(const dnat& a, unsigned char* out, int64_t n) {
  CHECK_B(dnat_digits(a) <= n);
  int64_t pos = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    uint32_t limb = a[i];
    for (int k = 0; k < 9 && pos < n; ++k) {
      out[pos++] = static_cast<unsigned char>('0' + limb % 10);
      limb /= 10;
    }
  }
  while (pos < n) out[pos++] = '0';
}

unsigned dnat_digit_at(const dnat& a, int64_t i) {
  if (i < 0) return 0;
  size_t limb = static_cast<size_t>(i / 9);
  if (limb >= a.size()) return 0;
  uint32_t x = a[limb];
  for (int64_t k = i % 9; k > 0; --k) x /= 10;
  return x % 10;
}

bool dnat_is_odd(const dnat& a) { return !a.empty() && (a[0] & 1); }

// ---- conversion between the bases ------------------------------------------

nat nat_of_dnat(const dnat& a) { return convert(a, nat{dnat_base}); }

dnat dnat_of_nat(const nat& a) {
  // 2^64 = 18 446744073 709551616
  return convert(a, dnat{709551616u, 446744073u, 18u});
}
