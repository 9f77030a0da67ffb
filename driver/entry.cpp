#include "driver/entry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "builtins/blocking_call.h"
#include "builtins/families.h"
#include "driver/banner.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/numbers/hint.h"
#include "core/reader/program_load.h"
#include "driver/run.h"
#include "core/reader/source.h"
#include "driver/interrupt.h"
#include "support/ending_signals.h"
#include "support/excerpt.h"
#include "support/fdout.h"
#include "support/memory_fault.h"
#include "support/memory_regions.h"
#include "support/platform.h"

namespace {

constexpr uint32_t error_code = 0x80000000u;

// Trace records that come within a millisecond of the file's last write
// are written together (support/fdout.h): a loop of numb sums then writes
// about once a millisecond, and a record that comes alone at once.
constexpr int64_t trace_hold_window = 1000000;

uint32_t usage() {
  fdout_put_str(fdout_stderr, banner_head(str_from_text("usage")));
  fdout_put_text(fdout_stderr, " <say> vorn file args...\n");
  return 1;
}

uint32_t unreadable(const char* path) {
  fdout_put_text(fdout_stdout, "Error.\n");
  fdout_put_text(fdout_stderr, " Type: Start\n");
  fdout_put_text(fdout_stderr, " Name: \"");
  fdout_put_str(fdout_stderr, escape_text(str_from_text(path)));
  fdout_put_text(fdout_stderr, "\"\n");
  fdout_put_text(fdout_stderr, "Could not read program file.\n");
  fdout_put_text(fdout_stderr, "\\/\n");
  return error_code;
}

// A program that closed descriptor 2 still ends with the error's status, its
// banner having nowhere to go.
uint32_t banner(report r) {
  if (!fdout_is_open(fdout_stderr)) return error_code;
  fdout_put_text(fdout_stderr, "\x1b[m");
  report_banner_write(fdout_stderr, std::move(r));
  return error_code;
}

}  // namespace

uint32_t vorn_run(int argc, char** argv) {
  platform_set_binary_mode();
  if (int32_t rc = platform_socket_startup()) {
    std::printf("WSAStartup failed: %d\n", rc);
    std::fflush(stdout);
    std::exit(exit_status_of_code(static_cast<uint32_t>(-1)));
  }
  CHECK_VORN(argc != 0);
  if (argc == 1) return usage();
  // A file that opens but cannot be read (a directory) is unreadable too.
  str text;
  if (!source_try_read_file(str_from_text(argv[1]), text)) return unreadable(argv[1]);
  program_load_prelude();
  report loaded = program_load(std::move(text));
  if (!report_ok(loaded)) return banner(std::move(loaded));
  interrupt_install();
  ending_signals_install();
  // What vorn did to start (a closed standard descriptor found and
  // reopened, say) leaves no error behind: the program starts with errno
  // 0, as a C program does.
  errno = 0;
  report ran = run_program(reinterpret_cast<int64_t>(&argv[2]));
  // The run has made its last record: what is held is written now, not
  // after the tables are released.
  bug_note_flush();
  if (!report_ok(ran)) return banner(std::move(ran));
  value result = run_take_result();
  run_clear_definitions();
  return static_cast<uint32_t>(hint_to_i64(std::move(result)));
}

int vorn_main(int argc, char** argv) {
  fdout_keep_standard();
  platform_install_new_handler();
  memory_fault_install();
  builtins_install();
  bug_note_hold(trace_hold_window);
  // The global tables are released when the process ends, also after an
  // interrupt.
  std::atexit(program_tables_release);
  uint32_t code = vorn_run(argc, argv);
  bug_note_flush();
  // The streams are flushed here, where an interrupt ends the flush
  // however close before it comes, rather than as the process ends.
  blocking_calls_final_flush();
  return exit_status_of_code(code);
}
