// The directory entry record that readdir fills and programs read by
// offset: 296 bytes, little-endian.
//
//   offset size field     content
//        0    4 d_ino     always 0
//        4    4 d_off     the hash of the next entry's name (0 to 2^31 - 1),
//                         2^31 - 1 when no entry follows, -1 when this
//                         entry's name does not fit
//        8    2 d_reclen  296, 0 when the name does not fit
//       10    6           padding, never written
//       16    8 d_namlen  the name's length in bytes, without its NUL
//       24    4 d_type    0x2000 device, 0xC000 reparse point (a link),
//                         0x4000 directory, 0x8000 anything else; 0 when the
//                         name does not fit
//       28  261 d_name    the name and a NUL: at most 260 bytes of name
//      289    7           padding, never written
//
// A name's bytes are copied unchanged, bytes above 127 included.  A name
// longer than 260 bytes does not fit the field: the record then names "?"
// (the fallback for a name that does not convert), and nothing is written
// past the record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "builtins/clib/find_files.h"

constexpr size_t dirent_size = 296;
constexpr size_t dirent_name_offset = 28;
constexpr size_t dirent_name_field = 261;
// d_off of the last entry.
constexpr int32_t dirent_last = 0x7fffffff;

// d_type of an entry's attributes, tested in this order: device, reparse
// point, directory.
int32_t dirent_type_of(uint32_t attributes);

// d_off of a record whose next entry has this name: the hash h = h × 33 + u
// from 5381 over the name's units (its bytes, at most 260), modulo 2^32,
// bit 31 cleared.
int32_t dirent_name_hash(const std::string& name);

// Fills every field of the record but d_off from an entry.  When the name
// does not fit, the record names "?" with d_type and d_reclen 0 and d_off
// -1, errno is ERANGE (as a conversion into too small a field leaves it),
// and the result is false.
bool dirent_fill(unsigned char* record, const find_data& entry);

void dirent_set_next(unsigned char* record, int32_t d_off);
