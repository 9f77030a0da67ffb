// Passing an interrupt on to a command that `system` runs: to its shell and
// to every process that descends from the shell, not to the shell alone
// (a shell holds a SIGINT until its foreground command ends, and that
// command may wait for ever), and to no other process.
//
// The command stays in the interpreter's process group (a command that
// reads the terminal keeps working), so the group cannot be signalled: it
// may hold other processes, such as the other members of a pipeline.  A
// terminal's interrupt reaches that group itself, and is passed on only to
// the processes of the command that have left it.  The
// processes are found instead by their parents in /proc, in rounds: while
// the interpreter passes the interrupt on it is a child subreaper, so that
// a process whose parent ends meanwhile comes back to it rather than to
// init, and is found in the next round.  Each process is signalled once,
// through a descriptor of the process opened after its start time was
// read again, so that a number taken over by another process since the
// round read it is never signalled.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <vector>

// A process as one round of the walk saw it: its number, its parent's, its
// process group and its start time (which, with the number, tells it from
// a later process that takes the same number).
struct process_seen {
  pid_t pid = 0;
  pid_t parent = 0;
  uint64_t start = 0;
  pid_t group = 0;
};

// What passing an interrupt on to a command has changed or learnt.
struct command_interrupt {
  bool passed = false;
  int subreaper_before = 0;  // this process's subreaper setting before
  // The processes the walk has classed, each once: part of the command or
  // not (this process's other children and what descends from them).
  std::vector<process_seen> inside, outside;
};

// The rounds of the walk end when one finds no new process of the command,
// or after this many: a process that survives SIGINT may start others
// without end, and those are not the command that was interrupted.
constexpr int command_walk_rounds = 16;

// Sends SIGINT to the command whose shell is `shell`, a child of this
// process that has not been reaped: the shell and every process that
// descends from it, whatever its process group, and every process that
// comes back to this process while the walk runs, except those of process
// group `reached_group`, which already have it (a terminal's interrupt
// reaches its foreground group; 0: none has it).  Children of this
// process other than the shell, and their descendants, get nothing.  Makes
// this process a child subreaper until command_interrupt_end.  errno is
// kept.
void command_interrupt_pass(command_interrupt& c, pid_t shell, pid_t reached_group);

// Once the shell has been reaped: puts the subreaper setting back and
// reaps the processes of the command that came back to this process and
// have ended.  Nothing when the interrupt was not passed on.  errno is kept.
void command_interrupt_end(command_interrupt& c);

// Every process that /proc shows, as one round reads them.
std::vector<process_seen> processes_seen();
