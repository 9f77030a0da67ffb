// Interrupt handling: SIGINT only notes the interrupt; the interpreter runs
// the program's `shut` between two reduction steps and ends the process.
#pragma once
#include <csignal>

void interrupt_note(int signal_number, siginfo_t* info, void* context);
[[noreturn]] void on_interrupt();
void interrupt_install();
