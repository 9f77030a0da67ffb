// The families of built-in handlers, each one table of rows (name, arity,
// handler) in its own file, ending in a row whose name is null.  A new
// built-in is one row in its family's table; a new family is one table
// declared here and listed in families.cpp.
#pragma once
#include "core/terms/registry.h"
#include "core/terms/kinds.h"

// The language's own built-ins (builtins/language/).
extern const builtin_row inspect_rows[];   // type rank raws tern lisp todo cray
extern const builtin_row convert_rows[];   // init real zits cape
extern const builtin_row split_rows[];     // buck wave left rght leaf
extern const builtin_row arith_rows[];     // plus dash mult over cent powa
extern const builtin_row compare_rows[];   // less gteq same diff cmpr
// less, gteq, same and diff on two small integers, the answers of their
// handlers by the integers' order (for the register machine's fast paths,
// as core/machine/vm.h takes them).
extern const unsigned char compare_small[4];
extern const builtin_row element_rows[];   // look cork trim
// What cork answers for the value x of kind k, position i and new element v,
// changing x itself when in_place (its handler's work, for the register
// machine too).
value cork_value(const value& x, kind k, int64_t i, const value& v, bool in_place);
// cork's handler.
value* cork_handler(value* out, value* app);
extern const builtin_row bitlists_rows[];  // lots lits
extern const builtin_row loading_rows[];   // load road

// The C library bindings (builtins/clib/, frame in builtins/binding.h).
extern const builtin_row stream_rows[];      // streams.cpp: fopen fclose fseek ...
extern const builtin_row stdio_rows[];       // stdio.cpp: fgetc fputs fread fwrite ...
extern const builtin_row string_rows[];      // strings.cpp: strlen strcmp strcpy ...
extern const builtin_row search_rows[];      // search.cpp: strchr strstr strtok ...
extern const builtin_row conversion_rows[];  // conversions.cpp: atoi strtol strtod ...
extern const builtin_row memory_rows[];      // memory.cpp: malloc free memcpy ...
extern const builtin_row raw_value_rows[];   // raw_values.cpp: copy post leak bond
extern const builtin_row file_rows[];        // files.cpp: remove rename read write
extern const builtin_row directory_rows[];   // directories.cpp: opendir readdir ...
extern const builtin_row ctype_rows[];       // ctype.cpp: isalpha toupper ...
extern const builtin_row math_rows[];        // math.cpp: sin pow frexp abs ...
extern const builtin_row time_rows[];        // time.cpp: time gmtime strftime ...
extern const builtin_row process_rows[];     // process.cpp: exit getenv errno ...

// The byte access built-ins (builtins/bytes/).
extern const builtin_row rec_rows[];        // bracket.cpp: rech .. reco
extern const builtin_row ref_rows[];        // raw.cpp: refh .. refo
extern const builtin_row rel_rows[];        // post.cpp: relh .. relo
extern const builtin_row unchecked_rows[];  // unchecked.cpp: redh .. redo, remh .. remo

// The socket bindings (builtins/sockets/, in the frame of the C bindings).
extern const builtin_row connection_rows[];  // connections.cpp: socket bind accept ...
extern const builtin_row resolve_rows[];     // resolve.cpp: getaddrinfo inet_pton ...
extern const builtin_row transfer_rows[];    // transfer.cpp: send recv sendto recvfrom
extern const builtin_row option_rows[];      // options.cpp: setsockopt htonl fd_set ...

// Hands every family to the registry; called once before any program is
// loaded (the driver, the tests).
void builtins_install();
