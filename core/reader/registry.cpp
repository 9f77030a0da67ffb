#include "core/reader/registry.h"

#include <cstring>

#include "core/reader/definitions.h"

namespace {

struct row {
  const char* name;
  uint8_t arity;
};

// Every built-in with its arity, grouped by arity.
const row table[] = {
    // arity 0
    {"abort", 0}, {"addrinfo", 0}, {"af_unspec", 0}, {"ai_passive", 0}, {"cray", 0}, {"dirent", 0},
    {"eacces", 0}, {"ebadf", 0}, {"econnaborted", 0}, {"efault", 0}, {"eintr", 0}, {"einval", 0},
    {"eio", 0}, {"emfile", 0}, {"enfile", 0}, {"enodev", 0}, {"enomem", 0}, {"enotsock", 0},
    {"enxio", 0}, {"eopnotsupp", 0}, {"eoverflow", 0}, {"errno", 0}, {"ewouldblock", 0},
    {"getchar", 0}, {"rand", 0}, {"rand_max", 0}, {"sock_stream", 0}, {"stderr", 0}, {"stdout", 0},
    {"time_t", 0}, {"tmpfile", 0},
    // arity 1
    {"abs", 1}, {"acos", 1}, {"asctime", 1}, {"asin", 1}, {"assert", 1}, {"atan", 1}, {"atof", 1},
    {"atoi", 1}, {"atol", 1}, {"bond", 1}, {"buck", 1}, {"cape", 1}, {"ceil", 1}, {"clearerr", 1},
    {"closedir", 1}, {"closesocket", 1}, {"cos", 1}, {"cosh", 1}, {"ctime", 1}, {"erf", 1},
    {"erfc", 1}, {"exit", 1}, {"exp", 1}, {"fabs", 1}, {"fclose", 1}, {"feof", 1}, {"ferror", 1},
    {"fflush", 1}, {"fgetc", 1}, {"fileno", 1}, {"floor", 1}, {"free", 1}, {"freeaddrinfo", 1},
    {"ftell", 1}, {"gai_strerror", 1}, {"getc", 1}, {"getenv", 1}, {"gmtime", 1}, {"htonl", 1},
    {"htons", 1}, {"init", 1}, {"isalnum", 1}, {"isalpha", 1}, {"isascii", 1}, {"isblank", 1},
    {"isdigit", 1}, {"isgraph", 1}, {"islower", 1}, {"isprint", 1}, {"ispunct", 1}, {"isspace", 1},
    {"isupper", 1}, {"labs", 1}, {"leaf", 1}, {"leak", 1}, {"left", 1}, {"lisp", 1}, {"lits", 1},
    {"load", 1}, {"localtime", 1}, {"log", 1}, {"lots", 1}, {"malloc", 1}, {"mktime", 1},
    {"ntohl", 1}, {"ntohs", 1}, {"opendir", 1}, {"perror", 1}, {"putchar", 1}, {"puts", 1},
    {"raise", 1}, {"rank", 1}, {"readdir", 1}, {"real", 1}, {"refh", 1}, {"refi", 1}, {"refj", 1},
    {"refk", 1}, {"remove", 1}, {"rewind", 1}, {"rght", 1}, {"road", 1}, {"sin", 1}, {"sinh", 1},
    {"sqrt", 1}, {"srand", 1}, {"strdup", 1}, {"strerror", 1}, {"strlen", 1}, {"system", 1},
    {"tan", 1}, {"tanh", 1}, {"tern", 1}, {"time", 1}, {"tmpnam", 1}, {"toascii", 1},
    {"tolower", 1}, {"toupper", 1}, {"type", 1}, {"wave", 1}, {"zits", 1},
    // arity 2
    {"bzero", 2}, {"calloc", 2}, {"cent", 2}, {"cmpr", 2}, {"copy", 2}, {"dash", 2}, {"diff", 2},
    {"difftime", 2}, {"fd_set", 2}, {"fdopen", 2}, {"fgetpos", 2}, {"fmod", 2}, {"fopen", 2},
    {"fputc", 2}, {"fputs", 2}, {"frexp", 2}, {"fsetpos", 2}, {"gethostname", 2}, {"gteq", 2},
    {"hypot", 2}, {"ldexp", 2}, {"less", 2}, {"listen", 2}, {"look", 2}, {"modf", 2}, {"mult", 2},
    {"nextafter", 2}, {"over", 2}, {"plus", 2}, {"post", 2}, {"pow", 2}, {"powa", 2}, {"putc", 2},
    {"raws", 2}, {"realloc", 2}, {"rech", 2}, {"reci", 2}, {"recj", 2}, {"reck", 2}, {"redh", 2},
    {"redi", 2}, {"redj", 2}, {"redk", 2}, {"refl", 2}, {"refm", 2}, {"refn", 2}, {"refo", 2},
    {"relh", 2}, {"reli", 2}, {"relj", 2}, {"relk", 2}, {"remh", 2}, {"remi", 2}, {"remj", 2},
    {"remk", 2}, {"rename", 2}, {"same", 2}, {"setbuf", 2}, {"shutdown", 2}, {"strcasecmp", 2},
    {"strcat", 2}, {"strchr", 2}, {"strcmp", 2}, {"strcpy", 2}, {"strnlen", 2}, {"strpbrk", 2},
    {"strrchr", 2}, {"strspn", 2}, {"strstr", 2}, {"strtod", 2}, {"strtok", 2}, {"ungetc", 2},
    // arity 3
    {"accept", 3}, {"bind", 3}, {"connect", 3}, {"cork", 3}, {"fgets", 3}, {"fseek", 3},
    {"getpeername", 3}, {"inet_pton", 3}, {"memchr", 3}, {"memcmp", 3}, {"memcpy", 3},
    {"memmove", 3}, {"memset", 3}, {"read", 3}, {"recl", 3}, {"recm", 3}, {"recn", 3}, {"reco", 3},
    {"redl", 3}, {"redm", 3}, {"redn", 3}, {"redo", 3}, {"rell", 3}, {"relm", 3}, {"reln", 3},
    {"relo", 3}, {"reml", 3}, {"remm", 3}, {"remn", 3}, {"remo", 3}, {"socket", 3},
    {"strncasecmp", 3}, {"strncat", 3}, {"strncmp", 3}, {"strncpy", 3}, {"strtok_r", 3},
    {"strtol", 3}, {"strtoul", 3}, {"todo", 3}, {"trim", 3}, {"write", 3},
    // arity 4
    {"fread", 4}, {"fwrite", 4}, {"getaddrinfo", 4}, {"inet_ntop", 4}, {"recv", 4}, {"send", 4},
    {"strftime", 4},
    // arity 5, 6, 7
    {"setsockopt", 5}, {"recvfrom", 6}, {"sendto", 6}, {"getnameinfo", 7},
};

constexpr int table_size = sizeof table / sizeof table[0];
static_assert(table_size == 256, "the registry has 256 built-ins");

// Several names share one handler.
const char* const aliases[][2] = {{"atol", "atoi"}, {"memmove", "memcpy"}, {"sock_stream", "ai_passive"}};

handler find_handler(const char* name) {
  for (const auto& a : aliases)
    if (std::strcmp(name, a[0]) == 0) name = a[1];
  for (const builtin_impl* const* fam = builtin_families; *fam; ++fam)
    for (const builtin_impl* r = *fam; r->name; ++r)
      if (std::strcmp(r->name, name) == 0) return r->fn;
  return builtin_unbuilt;
}

builtinmap& registry() {
  static builtinmap m;
  return m;
}

}  // namespace

builtinmap& builtins_get() {
  builtinmap& m = registry();
  if (m.root) return m;
  for (const row& r : table) {
    builtin& b = builtinmap_at(m, str_from_text(r.name));
    b.arity = r.arity;
    b.fn = find_handler(r.name);
  }
  return m;
}

void builtins_clear() {
  builtinmap_destroy(registry());
  definitions_touch();
}

int builtin_table_size() { return table_size; }
const char* builtin_table_name(int i) { return table[i].name; }
int builtin_table_arity(int i) { return table[i].arity; }

int builtin_arity_of(const char* name) {
  for (const row& r : table)
    if (std::strcmp(r.name, name) == 0) return r.arity;
  return -1;
}

value* builtin_unbuilt(value* out, value* app) {
  value a = std::move(*app);
  *out = leaf_from_cstr("Z");
  return out;
}
