// Files and descriptors: removing and renaming files, and reading and
// writing descriptors.  The C library declares its path parameters never
// null, so a path in the null page is refused; the buffers of read and
// write go to the kernel only, so any address is passed on (the call fails
// with EFAULT by itself).
#include "builtins/binding.h"
#include "builtins/families.h"
#include "builtins/blocking_call.h"
#include "support/platform.h"

namespace {

c_int remove_call(c_text path) { return c_int{platform_remove(path.p)}; }
c_int rename_call(c_text from, c_text to) { return c_int{platform_rename(from.p, to.p)}; }

// Descriptors are ints and counts unsigned ints.  Both calls are made
// inside a blocking call scope (builtins/blocking_call.h), so an interrupt
// ends them wherever they wait; a pending one makes no call (EINTR).
c_int read_call(c_int descriptor, c_addr_unchecked buffer, c_int count) {
  int32_t fd = descriptor.i32();
  return c_int{blocking_system_call(fd, [&] { return platform_read(fd, buffer.p, count.u32()); })};
}

// The count never reaches past the bytes of a value given as the data.  A
// write that an interrupt ends gives what it wrote, or -1 (EINTR).
c_int write_call(c_int descriptor, c_text_unchecked data, c_int count) {
  int32_t fd = descriptor.i32();
  uint32_t size = static_cast<uint32_t>(data.clip(count.u32()));
  return c_int{blocking_system_call(fd, [&] { return platform_write_once(fd, data.p, size); })};
}

}  // namespace

const builtin_row file_rows[] = {
    c_row<remove_call>("remove"),
    c_row<rename_call>("rename"),
    writes_by_address(c_row<read_call>("read")),
    c_row<write_call>("write"),
    {nullptr, 0, nullptr},
};
