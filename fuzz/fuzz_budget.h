// The step budget of a fuzzed run, granted in chunks while the run stays
// within its time: a step may be a request of a built-in, each bounded by the
// limits (scaled down for fuzzing) but still costly, so that a program of
// many near-limit requests would otherwise run for minutes.  A run that
// spends the budget ends with Z like any other value.
#pragma once
#include <chrono>
#include <cstdint>

#include "core/machine/machine.h"

namespace fuzz_budget {

// Small enough that a chunk of near-limit requests stays well under a second.
constexpr uint64_t chunk = 256;

struct state {
  std::chrono::steady_clock::time_point started;
  uint64_t granted = 0;
  uint64_t total = 0;
  double seconds = 0;
};

inline state& current() {
  static state s;
  return s;
}

inline uint64_t renew() {
  state& s = current();
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.started).count();
  if (s.granted >= s.total || elapsed > s.seconds) return 0;
  s.granted += chunk;
  return chunk;
}

// Sets the machine's budget: `total` steps at most, and no new chunk after
// `seconds`.
inline void start(uint64_t total, double seconds) {
  state& s = current();
  s.started = std::chrono::steady_clock::now();
  s.granted = chunk;
  s.total = total;
  s.seconds = seconds;
  eval_set_budget(chunk, renew);
}

// The steps used since start.
inline uint64_t used() { return current().granted - eval_polls_left(); }

}  // namespace fuzz_budget
