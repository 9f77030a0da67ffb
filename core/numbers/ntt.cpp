#include "core/numbers/ntt.h"

#include <algorithm>
#include <vector>

#include "support/check.h"

namespace {

using u128 = unsigned __int128;

// ---- arithmetic modulo p = 2^64 - 2^32 + 1 ------------------------------------
//
// 2^64 = 2^32 - 1 and 2^96 = -1 (mod p), so a 128-bit product reduces with a
// few additions.  Every value kept is below p.

constexpr uint64_t P = 0xffffffff00000001ull;
constexpr uint64_t eps = 0xffffffffull;  // 2^64 mod p

inline uint64_t add(uint64_t a, uint64_t b) {
  uint64_t s = a + b;
  if (s < a) return s + eps;  // wrapped past 2^64: a + b - p
  return s >= P ? s - P : s;
}

inline uint64_t sub(uint64_t a, uint64_t b) {
  uint64_t d = a - b;
  return a < b ? d - eps : d;  // d + p modulo 2^64
}

inline uint64_t mul(uint64_t a, uint64_t b) {
  u128 x = u128(a) * b;
  uint64_t lo = static_cast<uint64_t>(x), hi = static_cast<uint64_t>(x >> 64);
  uint64_t hh = hi >> 32, hl = hi & eps;
  uint64_t t = lo - hh;
  if (lo < hh) t -= eps;
  uint64_t u = hl * eps;
  uint64_t r = t + u;
  if (r < u) r += eps;
  return r >= P ? r - P : r;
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

// Decimation in frequency: natural order in, bit-reversed order out.
void forward(uint64_t* a, size_t n) {
  const uint64_t* w = fwd_roots().data();
  for (size_t m = n / 2; m >= 1; m /= 2) {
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
}

// Decimation in time with inverse roots: bit-reversed order in, natural
// order out, scaled by 1/n.
void inverse(uint64_t* a, size_t n) {
  const uint64_t* w = inv_roots().data();
  for (size_t m = 1; m < n; m *= 2) {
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
  uint64_t scale = power(n, P - 2);
  for (size_t i = 0; i < n; ++i) a[i] = mul(a[i], scale);
}

// The cyclic convolution of fa and fb (each of length n, zero-padded past
// the pieces), left in fa.  fb may be fa itself for a square.
void convolve(std::vector<uint64_t>& fa, std::vector<uint64_t>* fb, size_t n) {
  grow_roots(n);
  forward(fa.data(), n);
  if (fb) {
    forward(fb->data(), n);
    for (size_t i = 0; i < n; ++i) fa[i] = mul(fa[i], (*fb)[i]);
  } else {
    for (size_t i = 0; i < n; ++i) fa[i] = mul(fa[i], fa[i]);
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
