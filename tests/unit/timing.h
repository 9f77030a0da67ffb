// Time limits of the tests that guard against quadratic work.  The
// sanitizer build runs several times slower, and tests may run side by side
// with others, so its limits are wider and its workloads smaller.
#pragma once
#include <cstdint>

#ifdef VORN_SANITIZE
constexpr double time_limit_scale = 10.0;
constexpr int64_t workload_divisor = 5;
#else
constexpr double time_limit_scale = 1.0;
constexpr int64_t workload_divisor = 1;
#endif
