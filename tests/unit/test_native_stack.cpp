// Room on the native stack for nested work: it stays on the stack in use
// while that has the room asked for, goes on on a stack of its own
// otherwise, comes back to the stack it left, and nests from stack to
// stack as deep as memory lets.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "support/native_stack.h"

namespace {

constexpr size_t megabyte = size_t(1) << 20;

TEST(NativeStack, WorkStaysOnTheStackInUseWhileItHasRoom) {
  size_t outside = native_stack_left();
  size_t inside = 0;
  native_stack_with_room(64 * 1024, [&] { inside = native_stack_left(); });
  EXPECT_LT(inside, outside);
  EXPECT_GT(inside + 64 * 1024, outside);
}

TEST(NativeStack, WorkWithoutRoomGoesOnAStackOfItsOwnAndComesBack) {
  size_t outside = native_stack_left();
  size_t room = native_stack_segment_size / 2;
  ASSERT_LT(outside, room);  // the main thread's stack is used up to 8 MB
  size_t inside = 0;
  native_stack_with_room(room, [&] { inside = native_stack_left(); });
  EXPECT_GT(inside, native_stack_segment_size - megabyte);
  EXPECT_LE(inside, native_stack_segment_size);
  EXPECT_EQ(native_stack_left(), outside);
}

// Each level holds a megabyte of its own and asks for a quarter of a
// stack: the levels run on one stack after another, each as its frames
// expect, and the sum comes back through all of them.
int nest(int depth) {
  volatile char block[megabyte];
  block[0] = static_cast<char>(depth);
  block[megabyte - 1] = static_cast<char>(depth);
  int below = 0;
  if (depth > 0) native_stack_with_room(native_stack_segment_size / 4, [&] { below = nest(depth - 1); });
  return below + (block[0] == block[megabyte - 1] ? 1 : 0);
}

TEST(NativeStack, NestedWorkGoesFromStackToStack) { EXPECT_EQ(nest(200), 201); }

}  // namespace
