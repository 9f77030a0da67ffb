// The size of the large workloads of the tests that guard against
// quadratic work.  The sanitizer build runs several times slower, so its
// workloads are smaller; the tests bound counts (work done, texts made,
// bytes written), never the time taken, so neither build depends on how
// busy the machine is.
#pragma once
#include <cstdint>

#ifdef VORN_SANITIZE
constexpr int64_t workload_divisor = 5;
#else
constexpr int64_t workload_divisor = 1;
#endif
