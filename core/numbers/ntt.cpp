#include "core/numbers/ntt.h"

#include <algorithm>
#include <vector>

#include "support/check.h"

namespace {

using u128 = unsigned __int128;

// ---- arithmetic modulo p = 2^64 - 2^32 + 1 ------------------------------------
//
// 2^64 = 2^32 - 1 and 2^96 = -1 (mod p), so a 128-bit product reduces with a
// few additions.  Every value kept is below p.  The corrections for a carry
// or borrow are masks, not branches: on transform data they are taken at
// random.

constexpr uint64_t P = 0xffffffff00000001ull;
constexpr uint64_t eps = 0xffffffffull;  // 2^64 mod p

inline uint64_t mask_of(bool c) { return 0 - static_cast<uint64_t>(c); }

inline uint64_t canonical(uint64_t x) {
  uint64_t y = x - P;
  return x >= P ? y : x;
}

inline uint64_t add(uint64_t a, uint64_t b) {
  uint64_t s = a + b;
  s += mask_of(s < a) & eps;  // wrapped past 2^64: a + b - p
  return canonical(s);
}

inline uint64_t sub(uint64_t a, uint64_t b) {
  return (a - b) - (mask_of(a < b) & eps);  // a - b + p modulo 2^64
}

inline uint64_t mul(uint64_t a, uint64_t b) {
  u128 x = u128(a) * b;
  uint64_t lo = static_cast<uint64_t>(x), hi = static_cast<uint64_t>(x >> 64);
  uint64_t hh = hi >> 32, hl = hi & eps;
  uint64_t t = (lo - hh) - (mask_of(lo < hh) & eps);
  uint64_t u = (hl << 32) - hl;  // hl * (2^32 - 1)
  uint64_t r = t + u;
  r += mask_of(r < u) & eps;
  return canonical(r);
}

uint64_t power(uint64_t b, uint64_t e) {
  uint64_t r = 1;
  for (; e; e >>= 1, b = mul(b, b)) {
    if (e & 1) r = mul(r, b);
  }
  return r;
}

constexpr uint64_t generator = 7;

// Root tables: entry m + j (m a power of two, j < m) holds w^j for w a
// primitive (2m)-th root of unity (fwd) or its inverse (inv).  Shared by all
// transform sizes and grown on demand.
std::vector<uint64_t>& fwd_roots() {
  static auto* t = new std::vector<uint64_t>(2, 1);
  return *t;
}
std::vector<uint64_t>& inv_roots() {
  static auto* t = new std::vector<uint64_t>(2, 1);
  return *t;
}

void grow_roots(size_t n) {
  std::vector<uint64_t>& f = fwd_roots();
  std::vector<uint64_t>& v = inv_roots();
  for (size_t m = f.size(); m < n; m *= 2) {
    uint64_t w = power(generator, (P - 1) / (2 * m)), wi = power(w, P - 2);
    f.resize(2 * m);
    v.resize(2 * m);
    f[m] = v[m] = 1;
    for (size_t j = 1; j < m; ++j) {
      f[m + j] = mul(f[m + j - 1], w);
      v[m + j] = mul(v[m + j - 1], wi);
    }
  }
}

// One level of butterflies of half size m over a[0, n).
void forward_level(uint64_t* a, size_t n, size_t m, const uint64_t* w) {
  for (size_t s = 0; s < n; s += 2 * m) {
    uint64_t* x = a + s;
    uint64_t* y = a + s + m;
    const uint64_t* r = w + m;
    for (size_t j = 0; j < m; ++j) {
      uint64_t u = x[j], v = y[j];
      x[j] = add(u, v);
      y[j] = mul(sub(u, v), r[j]);
    }
  }
}

void inverse_level(uint64_t* a, size_t n, size_t m, const uint64_t* w) {
  for (size_t s = 0; s < n; s += 2 * m) {
    uint64_t* x = a + s;
    uint64_t* y = a + s + m;
    const uint64_t* r = w + m;
    for (size_t j = 0; j < m; ++j) {
      uint64_t u = x[j], v = mul(y[j], r[j]);
      x[j] = add(u, v);
      y[j] = sub(u, v);
    }
  }
}

// Levels m and m / 2 of the forward transform in one pass over memory.
void forward_two_levels(uint64_t* a, size_t n, size_t m, const uint64_t* w) {
  size_t h = m / 2;
  const uint64_t *r1 = w + m, *r2 = w + h;
  for (size_t s = 0; s < n; s += 2 * m) {
    uint64_t* x = a + s;
    for (size_t j = 0; j < h; ++j) {
      uint64_t a0 = x[j], a1 = x[j + h], a2 = x[j + m], a3 = x[j + m + h];
      uint64_t b0 = add(a0, a2), b2 = mul(sub(a0, a2), r1[j]);
      uint64_t b1 = add(a1, a3), b3 = mul(sub(a1, a3), r1[j + h]);
      x[j] = add(b0, b1);
      x[j + h] = mul(sub(b0, b1), r2[j]);
      x[j + m] = add(b2, b3);
      x[j + m + h] = mul(sub(b2, b3), r2[j]);
    }
  }
}

// Levels k and 2 k of the inverse transform in one pass over memory.
void inverse_two_levels(uint64_t* a, size_t n, size_t k, const uint64_t* w) {
  const uint64_t *r1 = w + k, *r2 = w + 2 * k;
  for (size_t s = 0; s < n; s += 4 * k) {
    uint64_t* x = a + s;
    for (size_t j = 0; j < k; ++j) {
      uint64_t a0 = x[j], a1 = mul(x[j + k], r1[j]), a2 = x[j + 2 * k], a3 = mul(x[j + 3 * k], r1[j]);
      uint64_t b0 = add(a0, a1), b1 = sub(a0, a1), b2 = add(a2, a3), b3 = sub(a2, a3);
      uint64_t c2 = mul(b2, r2[j]), c3 = mul(b3, r2[j + k]);
      x[j] = add(b0, c2);
      x[j + 2 * k] = sub(b0, c2);
      x[j + k] = add(b1, c3);
      x[j + 3 * k] = sub(b1, c3);
    }
  }
}

// Levels of half size below this many elements only mix elements within
// aligned blocks of twice that size, which are finished one block at a time
// while they sit in the cache; the levels above it go two at a time.
constexpr size_t cache_block = size_t(1) << 16;

// Decimation in frequency: natural order in, bit-reversed order out.
void forward(uint64_t* a, size_t n) {
  const uint64_t* w = fwd_roots().data();
  size_t m = n / 2;
  while (m >= cache_block) {
    if (m / 2 >= cache_block) {
      forward_two_levels(a, n, m, w);
      m /= 4;
    } else {
      forward_level(a, n, m, w);
      m /= 2;
    }
  }
  for (size_t s = 0; s < n; s += 2 * m) {
    for (size_t k = m; k >= 1; k /= 2) forward_level(a + s, 2 * m, k, w);
  }
}

// Decimation in time with inverse roots: bit-reversed order in, natural
// order out (not yet divided by n).
void inverse(uint64_t* a, size_t n) {
  const uint64_t* w = inv_roots().data();
  size_t block = std::min(n, cache_block);
  for (size_t s = 0; s < n; s += block) {
    for (size_t k = 1; k < block; k *= 2) inverse_level(a + s, block, k, w);
  }
  size_t m = block;
  for (; 4 * m <= n; m *= 4) inverse_two_levels(a, n, m, w);
  if (m < n) inverse_level(a, n, m, w);
}

// The cyclic convolution of fa and fb (each of length n, zero-padded past
// the pieces), left in fa.  A null fb squares fa.
void convolve(std::vector<uint64_t>& fa, std::vector<uint64_t>* fb, size_t n) {
  grow_roots(n);
  forward(fa.data(), n);
  uint64_t scale = power(n, P - 2);  // the inverse transform's 1/n
  if (fb) {
    forward(fb->data(), n);
    for (size_t i = 0; i < n; ++i) fa[i] = mul(mul(fa[i], (*fb)[i]), scale);
  } else {
    for (size_t i = 0; i < n; ++i) fa[i] = mul(mul(fa[i], fa[i]), scale);
  }
  inverse(fa.data(), n);
}

size_t transform_size(size_t pieces) {
  size_t n = 1;
  while (n < pieces) n *= 2;
  CHECK_B(n <= (size_t(1) << 32));  // the largest transform modulo p
  return n;
}

// ---- binary limbs ------------------------------------------------------------

// Pieces of b bits of a natural of n limbs.
void cut_bits(const uint64_t* a, size_t n, int b, size_t pieces, std::vector<uint64_t>& out) {
  uint64_t mask = (uint64_t(1) << b) - 1;
  for (size_t k = 0; k < pieces; ++k) {
    size_t bit = k * static_cast<size_t>(b), w = bit / 64;
    unsigned off = bit % 64;
    uint64_t x = a[w] >> off;
    if (off + static_cast<unsigned>(b) > 64 && w + 1 < n) x |= a[w + 1] << (64 - off);
    out[k] = x & mask;
  }
}

// out[0, nout) = sum of c[k] * 2^(b k).
void join_bits(const uint64_t* c, size_t count, int b, uint64_t* out, size_t nout) {
  u128 acc = 0;
  int accbits = 0;
  size_t o = 0;
  for (size_t k = 0; k < count && o < nout; ++k) {
    acc += u128(c[k]) << accbits;
    accbits += b;
    while (accbits >= 64 && o < nout) {
      out[o++] = static_cast<uint64_t>(acc);
      acc >>= 64;
      accbits -= 64;
    }
  }
  while (o < nout) {
    out[o++] = static_cast<uint64_t>(acc);
    acc >>= 64;
  }
}

// The largest piece size whose convolution coefficients stay below p:
// shorter * (2^b - 1)^2 < p, also taking the pieces' count into account.
int bits_per_piece(size_t na, size_t nb) {
  for (int b = 24; b > 16; --b) {
    size_t shorter = (64 * std::min(na, nb) + static_cast<size_t>(b) - 1) / static_cast<size_t>(b);
    u128 top = u128(shorter) * ((u128(1) << b) - 1) * ((u128(1) << b) - 1);
    if (top < P) return b;
  }
  return 16;
}

// ---- decimal limbs -----------------------------------------------------------

// Pieces of 6 digits (three per two limbs) or 3 digits (three per limb).
void cut_dec(const uint32_t* a, size_t n, int d, std::vector<uint64_t>& out) {
  size_t k = 0;
  if (d == 6) {
    for (size_t i = 0; i < n; i += 2) {
      uint32_t l0 = a[i], l1 = i + 1 < n ? a[i + 1] : 0;
      out[k++] = l0 % 1000000;
      out[k++] = l0 / 1000000 + (l1 % 1000) * 1000;
      out[k++] = l1 / 1000;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      out[k++] = a[i] % 1000;
      out[k++] = a[i] / 1000 % 1000;
      out[k++] = a[i] / 1000000;
    }
  }
}

template <uint64_t unit>
void carry_pieces(uint64_t* c, size_t count) {
  uint64_t carry = 0;
  for (size_t k = 0; k < count; ++k) {
    uint64_t q = c[k] / unit, r = c[k] % unit + carry;
    c[k] = r % unit;
    carry = q + r / unit;
  }
  CHECK_B(carry == 0);
}

// Carries the coefficients into pieces of d digits, then packs them into
// nout limbs.
void join_dec(uint64_t* c, size_t count, int d, uint32_t* out, size_t nout) {
  if (d == 6) carry_pieces<1000000>(c, count);
  else carry_pieces<1000>(c, count);
  auto piece = [&](size_t k) -> uint32_t { return k < count ? static_cast<uint32_t>(c[k]) : 0; };
  if (d == 6) {
    for (size_t i = 0, k = 0; i < nout; i += 2, k += 3) {
      uint32_t p0 = piece(k), p1 = piece(k + 1), p2 = piece(k + 2);
      out[i] = p0 + (p1 % 1000) * 1000000;
      if (i + 1 < nout) out[i + 1] = p1 / 1000 + p2 * 1000;
    }
  } else {
    for (size_t i = 0, k = 0; i < nout; ++i, k += 3) out[i] = piece(k) + piece(k + 1) * 1000 + piece(k + 2) * 1000000;
  }
}

}  // namespace

void ntt_mul_bin(const uint64_t* a, size_t na, const uint64_t* b, size_t nb, uint64_t* out) {
  int bits = bits_per_piece(na, nb);
  size_t pa = (64 * na + static_cast<size_t>(bits) - 1) / static_cast<size_t>(bits);
  size_t pb = (64 * nb + static_cast<size_t>(bits) - 1) / static_cast<size_t>(bits);
  size_t n = transform_size(pa + pb);
  bool square = a == b && na == nb;
  std::vector<uint64_t> fa(n, 0), fb;
  cut_bits(a, na, bits, pa, fa);
  if (!square) {
    fb.assign(n, 0);
    cut_bits(b, nb, bits, pb, fb);
  }
  convolve(fa, square ? nullptr : &fb, n);
  join_bits(fa.data(), pa + pb, bits, out, na + nb);
}

void ntt_mul_dec(const uint32_t* a, size_t na, const uint32_t* b, size_t nb, uint32_t* out) {
  // Six-digit pieces while shorter * (10^6 - 1)^2 stays below p.
  size_t shorter = 3 * (std::min(na, nb) + 1) / 2;
  int d = u128(shorter) * 999999 * 999999 < P ? 6 : 3;
  auto pieces = [d](size_t n) { return d == 6 ? 3 * ((n + 1) / 2) : 3 * n; };
  size_t pa = pieces(na), pb = pieces(nb);
  size_t n = transform_size(pa + pb);
  bool square = a == b && na == nb;
  std::vector<uint64_t> fa(n, 0), fb;
  cut_dec(a, na, d, fa);
  if (!square) {
    fb.assign(n, 0);
    cut_dec(b, nb, d, fb);
  }
  convolve(fa, square ? nullptr : &fb, n);
  join_dec(fa.data(), pa + pb, d, out, na + nb);
}
