// Fatal consistency checks.
//
// A failed check writes "ASSERTION FAILED:<source>:<line>\n" on the error
// stream (vorn's own lines: support/fdout.h) and aborts.  The source tag
// names the part of the interpreter the check belongs to: "s" for the
// support library, "b" for the core, "l" for the built-ins and "vorn" for
// the driver.
#pragma once

[[noreturn]] void assert_fail(const char* source, int line);

#define CHECK_S(cond) ((cond) ? (void)0 : assert_fail("s", __LINE__))
#define CHECK_B(cond) ((cond) ? (void)0 : assert_fail("b", __LINE__))
#define CHECK_L(cond) ((cond) ? (void)0 : assert_fail("l", __LINE__))
#define CHECK_VORN(cond) ((cond) ? (void)0 : assert_fail("vorn", __LINE__))
