// Waiting for a blocking call without losing an interrupt.
//
// SIGINT only notes the interrupt (core/machine/machine.h) and is not
// restarted, so a call that is already waiting when it comes fails at once.
// One that would start to wait just after the machine's last test would
// wait for ever, and the note would stay unseen.  So every built-in that
// may wait first waits here: SIGINT is blocked, the note is tested, and
// the wait for readiness (ppoll) unblocks SIGINT atomically.  When the
// descriptor is ready the call is made and does not wait; when an
// interrupt is pending no call is made, and the machine takes the
// interrupt as the built-in returns, so its result is never seen.
#pragma once
#include <poll.h>

#include <cstdio>

enum class wait_result {
  ready,        // make the call now
  interrupted,  // an interrupt is pending, or a signal ended the wait: make no call
  timed_out,    // the socket's own time-out for the call passed first
};

// Waits until descriptor fd is ready for `events` (POLLIN or POLLOUT), or
// an interrupt is pending, or a signal is caught (which would end the call
// itself: it is not restarted).  A descriptor that never waits is ready at once:
// one in non-blocking mode, a bad one, one opened for writing only when
// reading is asked for (the call then fails or answers by itself).  A
// socket's time-out for receiving (POLLIN) or sending (POLLOUT), when set,
// bounds the wait, as it bounds the call.  errno is kept.
wait_result wait_ready(int fd, short events);

// The bytes that a reading stream holds in its buffer, which a read takes
// without a system call.
size_t stream_buffered(FILE* f);

// Whether stream f's buffer holds the `limit` bytes of a read, or fewer
// that end with the byte `stop` (-1: no such byte): the read then makes no
// system call, and nothing need be asked of the descriptor.
bool stream_serves(FILE* f, size_t limit, int stop);

// Whether a read of stream f may ever wait: false for a stream without a
// descriptor, on a regular file, or in non-blocking mode.  Reads that never
// wait need not be cut into pieces that each wait first.
bool stream_may_wait(FILE* f);

// Waits until a read of stream f can take a byte without waiting: at once
// when its buffer holds one, when it is at its end, or when it cannot read;
// otherwise as wait_ready on its descriptor.
wait_result wait_stream(FILE* f);
