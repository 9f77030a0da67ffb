// Stream input and output.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row stdio_rows[] = {
    {"fgetc", 1, builtin_unbuilt},
    {"getc", 1, builtin_unbuilt},
    {"getchar", 0, builtin_unbuilt},
    {"ungetc", 2, builtin_unbuilt},
    {"fgets", 3, builtin_unbuilt},
    {"fputc", 2, builtin_unbuilt},
    {"putc", 2, builtin_unbuilt},
    {"putchar", 1, builtin_unbuilt},
    {"fputs", 2, builtin_unbuilt},
    {"puts", 1, builtin_unbuilt},
    {"fread", 4, builtin_unbuilt},
    {"fwrite", 4, builtin_unbuilt},
    {"perror", 1, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
