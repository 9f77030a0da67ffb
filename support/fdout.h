// Unbuffered output on file descriptors, and the ways the interpreter reports
// trouble with itself: assertion failures, REDVFAIL reports and the trace file.
#pragma once
#include <cstdint>

#include "support/check.h"
#include "support/str.h"

struct fdout {
  int32_t fd;
};

extern const fdout fdout_stderr;
extern const fdout fdout_stdout;

// Writes go out in chunks of at most this many bytes.  A short write goes
// on with the rest; a write that fails (a full device, a pipe whose reader
// has gone, which raises no SIGPIPE here, a closed descriptor) drops the
// rest of the text: a line that vorn cannot write never ends the run.
constexpr int64_t fdout_chunk = 4096;

// vorn's own lines on the error stream (banners, the interrupt's line,
// assertions, "vorn: memory fault", "vorn: out of memory") go to the stream
// that vorn was started with, through a close-on-exec copy of descriptor 2
// taken at start, never through descriptor 2 itself: once the program has
// closed stderr, a file that it opens can take that number.  When the
// program closes descriptor 2 (or the copy), the lines are dropped from then
// on, and the copy is closed, so that the stream ends for its readers when
// the program closes it.  Before fdout_keep_standard, descriptor 2 itself
// takes them.
//
// Opens /dev/null on each of descriptors 0 to 2 that is closed, so that no
// file the program opens takes its number, and takes the copy.  Standard
// input is opened for writing and the outputs for reading, so that the
// program's reads and writes there fail as on a closed descriptor; vorn's
// own lines are dropped when descriptor 2 was closed.
void fdout_keep_standard();
// The program closes descriptor fd (fclose, closesocket): called before the
// close.
void fdout_closing(int fd);
// Writes vorn's last line on the error stream with one write (nothing
// when its lines are dropped) and ends the process at once with the error
// status, flushing nothing: for a memory fault or a failed allocation.
// Safe in a signal handler.
[[noreturn]] void fdout_last_line(const char* line);

// Whether what is written on `out` has somewhere to go: the descriptor is
// open (for fdout_stderr, vorn's copy, unless its lines are dropped).
bool fdout_is_open(const fdout& out);

const fdout& fdout_put_int(const fdout& out, int32_t n);
const fdout& fdout_put_str(const fdout& out, str s);
const fdout& fdout_put_text(const fdout& out, const char* text);
const fdout& fdout_put_bytes(const fdout& out, const void* bytes, int64_t n);

// Writes "REDVFAIL: " word "\n" on descriptor 1, then fails a check of
// source "b".
[[noreturn]] void redvfail(const str& word);
[[noreturn]] void redvfail_text(const char* word);

// Appends one record (which must end with "\n") to the trace file
// "/tmp/both.bug".  The file is opened without following links, without
// blocking and with owner-only permissions, and used only when it is a
// regular file; when it cannot be opened or is something else (a FIFO, a
// device, a directory, a link) this record and every later one of the run
// are dropped silently, as is a record that cannot be written.
void bug_note(str record);
// The same for the n bytes at p, without a str.
void bug_note_bytes(const void* p, int64_t n);
// Path of the trace file; tests may point it elsewhere.  Records held back
// are written to the old path first.
void bug_note_set_path(const char* path);
// From now on, records that come within `window` nanoseconds of the last
// write of the trace file are held back in a buffer of the process's own
// and written together: when the buffer is full, when a record comes
// later than that, at the first look of a machine's polls that finds the
// window passed (bug_note_wake, below), and on bug_note_flush, which must come before anything
// that could let a program or another process see the file (a built-in
// that reaches outside the process, a line of vorn's own) and as the
// process ends (an exit, the last line, a failed check, a signal handed
// on to its default action).  A system call per record would cost more
// than the sum that makes the record.  Every record is written, whole and
// in order, a few milliseconds late at most while a machine runs.
// Without a call, as in the tests that read the file, every record is
// written at once; and so again after a call with a window of 0.
void bug_note_hold(int64_t window);
// Writes the records held back.  Safe in a signal handler; errno stays.
void bug_note_flush();

// Held records reach the file at a poll of the machine that runs the
// program (core/machine/machine_state.h): when records start to be held,
// and whenever the window has not yet passed at such a look, the machine
// is asked through bug_note_wake to call bug_note_poll_clock within
// bug_note_poll_period of its polls; that reads the clock and writes the
// records once the window has passed since the file's last write.  So a
// held record reaches the file within a few milliseconds of being made
// whatever the program does next (computing, calling built-ins that make
// no record; a built-in that may wait reaches outside the process, and
// writes them first), not with the next record or as the process ends.
// The machine's polls pay nothing for it while nothing is held, and no
// more than a look in a few hundred while records are.
constexpr int32_t bug_note_poll_period = 256;
extern void (*bug_note_wake)(int32_t polls);
void bug_note_poll_clock();
