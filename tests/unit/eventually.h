// Test helper: waiting for a sign that another process shows (a file that
// grows, a process that starts or ends), looking again every millisecond.
// The bound is a count of looks, a safety net against a hang that only a
// failure reaches, not a time that the test relies on.
#pragma once
#include <poll.h>

#include <functional>

// Whether the sign holds within the looks.
inline bool holds_eventually(const std::function<bool()>& sign, int looks = 30000) {
  for (int look = 0; look < looks; ++look) {
    if (sign()) return true;
    ::poll(nullptr, 0, 1);
  }
  return false;
}
