// The command-line entry of the interpreter: `vorn file args...`.
#pragma once
#include <cstdint>

// Runs the interpreter and returns the 32-bit exit code: 1 after the usage
// banner, 0x80000000 after any error report or an unreadable program file,
// otherwise the low 32 bits of the program's integer result.
uint32_t vorn_run(int argc, char** argv);
// The process entry: vorn_run's code turned into the exit status.
int vorn_main(int argc, char** argv);
