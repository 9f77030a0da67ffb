// Signals whose default action ends the process (SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, the real-time signals and the like): the trace
// records held back (support/fdout.h) are written before one ends it.
#pragma once

// Gives each such signal that is still at its default action a handler
// that writes the held records and hands the signal on to that action
// (signal_raise_by_default): the process ends by the signal as it would
// have, with the same status and the same core dump.  A signal that is
// ignored stays ignored, and the mask is left alone: a blocked signal stays
// blocked (and pending).  The commands that vorn starts get these signals
// at their default action, as a new program gets every caught signal.
//
// Left out: SIGINT (the interrupt's), SIGSEGV and SIGBUS (the memory
// fault's) and SIGPIPE (the one that spares sockets), whose own handlers
// write the records, and any signal that something catches already.  Run
// once the run is about to start, after those handlers are in.
void ending_signals_install();
