// Waiting for a process descriptor without losing an interrupt.
//
// `system` waits for its command through a descriptor of the process
// (builtins/clib/process.cpp), and must see an interrupt however close it
// comes before the wait: SIGINT is blocked, the note is tested, and the
// wait for readiness (ppoll) unblocks SIGINT atomically.
#pragma once
#include <poll.h>

enum class wait_result {
  ready,        // the descriptor is ready (or cannot be waited for)
  interrupted,  // an interrupt is pending, or a signal ended the wait
};

// Waits until descriptor fd is ready for `events`, or an interrupt is
// pending, or a signal is caught.  A bad descriptor is ready at once.
// errno is kept.
wait_result wait_ready(int fd, short events);
