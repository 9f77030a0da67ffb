// A growing array of plain elements, for the work lists and the tables of
// walks over terms of millions of cells.  It grows as the interpreter's own
// stacks do (support/memory_regions.h): doubling, and once large, in
// huge-page regions that move by remapping their pages rather than by
// copying them, so that a walk over a large term touches its memory once.
// Elements are not initialised, and are dropped without destruction.
#pragma once
#include <cstddef>
#include <type_traits>

#include "support/memory_regions.h"

template <class T>
class pod_stack {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  pod_stack() = default;
  pod_stack(const pod_stack&) = delete;
  pod_stack& operator=(const pod_stack&) = delete;
  ~pod_stack() {
    if (data_) platform_stack_free(data_, room_ * sizeof(T));
  }

  bool empty() const { return used_ == 0; }
  size_t size() const { return used_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[used_ - 1]; }
  void pop_back() { --used_; }
  void push_back(const T& x) {
    if (used_ == room_) grow(used_ + 1);
    data_[used_++] = x;
  }
  // n elements; those added are not initialised.
  void resize(size_t n) {
    if (n > room_) grow(n);
    used_ = n;
  }

 private:
  // Room for n elements, doubled; the doubling is only a speed-up: where it
  // cannot be had, the array takes n elements, rounded up to a page.
  [[gnu::noinline]] void grow(size_t n) {
    size_t r = room_ ? room_ : 256;
    while (r < n) r *= 2;
    void* q = platform_stack_try_grow(data_, room_ * sizeof(T), r * sizeof(T));
    if (!q) {
      r = n + 4096 / sizeof(T);
      q = platform_stack_grow(data_, room_ * sizeof(T), r * sizeof(T));
    }
    data_ = static_cast<T*>(q);
    room_ = r;
  }
  T* data_ = nullptr;
  size_t used_ = 0;
  size_t room_ = 0;
};
