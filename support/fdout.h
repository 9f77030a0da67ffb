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

// Writes go out in chunks of at most this many bytes; a short write is a
// failed check.
constexpr int64_t fdout_chunk = 4096;

// Whether the descriptor is open.  A program can close descriptor 2 (fclose
// of stderr); what the driver still has to say there afterwards is dropped
// instead of failing the short-write check.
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
// Path of the trace file; tests may point it elsewhere.
void bug_note_set_path(const char* path);
