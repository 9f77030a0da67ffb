// Stream handles and positioning.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row stream_rows[] = {
    {"fopen", 2, builtin_unbuilt},
    {"fdopen", 2, builtin_unbuilt},
    {"tmpfile", 0, builtin_unbuilt},
    {"tmpnam", 1, builtin_unbuilt},
    {"stdout", 0, builtin_unbuilt},
    {"stderr", 0, builtin_unbuilt},
    {"fclose", 1, builtin_unbuilt},
    {"setbuf", 2, builtin_unbuilt},
    {"fflush", 1, builtin_unbuilt},
    {"feof", 1, builtin_unbuilt},
    {"ferror", 1, builtin_unbuilt},
    {"clearerr", 1, builtin_unbuilt},
    {"fileno", 1, builtin_unbuilt},
    {"rewind", 1, builtin_unbuilt},
    {"fseek", 3, builtin_unbuilt},
    {"ftell", 1, builtin_unbuilt},
    {"fgetpos", 2, builtin_unbuilt},
    {"fsetpos", 2, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
