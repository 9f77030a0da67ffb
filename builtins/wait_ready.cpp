#include "builtins/wait_ready.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/machine/machine.h"
#include "support/errno_kept.h"

namespace {

// Whether a call on fd for `events` could wait at all.
bool may_wait(int fd, short events) {
  if (fd < 0) return false;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) return false;
  return !((events & POLLIN) && (flags & O_ACCMODE) == O_WRONLY);
}

// The socket's time-out for the call in milliseconds, -1 for none (and for
// a descriptor that is no socket).
int socket_timeout_ms(int fd, short events) {
  timeval t{};
  socklen_t size = sizeof t;
  if (::getsockopt(fd, SOL_SOCKET, (events & POLLOUT) ? SO_SNDTIMEO : SO_RCVTIMEO, &t, &size) != 0) return -1;
  if (t.tv_sec == 0 && t.tv_usec == 0) return -1;
  long long ms = static_cast<long long>(t.tv_sec) * 1000 + (t.tv_usec + 999) / 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

bool pending() { return interrupt_pending.load(std::memory_order_relaxed); }

}  // namespace

wait_result wait_ready(int fd, short events) {
  if (pending()) return wait_result::interrupted;
  errno_kept kept;
  if (!may_wait(fd, events)) return wait_result::ready;
  int ms = socket_timeout_ms(fd, events);
  timespec limit{ms / 1000, (ms % 1000) * 1000000L};
  sigset_t sigint, before;
  sigemptyset(&sigint);
  sigaddset(&sigint, SIGINT);
  ::sigprocmask(SIG_BLOCK, &sigint, &before);
  sigset_t waiting = before;
  sigdelset(&waiting, SIGINT);
  // SIGINT is blocked from here until ppoll unblocks it: one that comes
  // after this test is taken inside the wait and ends it.
  wait_result r = wait_result::interrupted;
  if (!pending()) {
    pollfd p{fd, events, 0};
    int n = ::ppoll(&p, 1, ms < 0 ? nullptr : &limit, &waiting);
    // A signal ends the wait as it would end the call, which is not
    // restarted; on an error of its own the call tells.
    if (n == 0) r = wait_result::timed_out;
    else if (n > 0 || errno != EINTR) r = wait_result::ready;
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return r;
}

// glibc's FILE keeps its read buffer between _IO_read_ptr and _IO_read_end.
size_t stream_buffered(FILE* f) {
  return f->_IO_read_ptr < f->_IO_read_end ? static_cast<size_t>(f->_IO_read_end - f->_IO_read_ptr) : 0;
}

bool stream_serves(FILE* f, size_t limit, int stop) {
  size_t have = stream_buffered(f);
  if (have >= limit) return true;
  return have > 0 && stop >= 0 && std::memchr(f->_IO_read_ptr, stop, have) != nullptr;
}

bool stream_may_wait(FILE* f) {
  int fd = ::fileno(f);
  struct stat st;
  errno_kept kept;
  return may_wait(fd, POLLIN) && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
}

wait_result wait_stream(FILE* f) {
  if (pending()) return wait_result::interrupted;
  // glibc's end of file is sticky: a stream at its end reads nothing more.
  if (stream_buffered(f) > 0 || std::feof(f)) return wait_result::ready;
  return wait_ready(::fileno(f), POLLIN);
}
