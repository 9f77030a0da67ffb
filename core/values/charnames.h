// Character codes and bracket names.
//
// Inside bracket data a bare byte stands for one small bracket tree, the
// byte's bracket name.  The names come from a fixed numbering of the 256
// byte values (two tables read together, a mode digit and a source
// character per entry) and a bijection between numbers and bracket texts.
// `charnames_get` gives the process-wide two-way map between a one-byte str
// and its name.
//
// `char_is_op` tests for the 22 operator and separator bytes of the reader.
#pragma once
#include <cstdint>

#include "support/str.h"
#include "support/containers.h"

// True for the 22 operator and separator bytes: newline, blank and
// # % & ' * + , - . / : ; < = > ? @ \ ^ |.  Bytes from 128 up are never
// operators.
bool char_is_op(unsigned char c);

// The byte that the source character c stands for in the given mode (1, 2
// or 3).  Mode 2 knows only the characters of its table; any other
// character there is an internal failure ("nopqchar").
uint8_t source_char_code(int8_t mode, uint8_t c);

// Largest k with k * k <= v.
uint64_t int_sqrt(uint64_t v);

// The bracket text numbered n, 0 <= n <= 676.
str bracket_tree(uint64_t n);

// The two-way map between every byte other than '[' and ']' (as a one-byte
// str) and its bracket name: 508 entries, filled on the first call and
// never changed afterwards.
strmap& charnames_get();
