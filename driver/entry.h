// The command-line entry of the interpreter.
#pragma once

int vorn_main(int argc, char** argv);
