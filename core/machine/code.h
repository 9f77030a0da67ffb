// Compiled code as data: the instructions of the register machine, the
// tables a compiled function carries, and a disassembler.  The compiler
// (core/machine/compile.h) writes this code and the register machine
// (core/machine/vm.h) reads it; neither needs the other to do so.
//
// The code is a flat array of 32-bit words, each instruction its opcode
// followed by its fields.  An operand is one word:
//   register   bits 0-14 the register, bit 15 set when this is its last use
//              (the instruction takes the reference over)
//   constant   vm_const | index into vm_code::consts (a new reference)
//   template   vm_tmpl | index into vm_code::templates: the term built from
//              the template with its letters put in from registers
// Labels are indices into the array.  d, dh, dt are registers; g indexes
// vm_code::globals, b vm_code::builtins; n counts the operands that follow.
//
//   ret o                       the activation ends with o's value (final or not)
//   move d o                    d := o
//   global d g                  d := g's definition when final, else its name leaf
//   fresh d c                   d := a new byte string with the bytes of the constant c
//                               (a literal worked out once, which a writer may change
//                               in place once the program has it)
//   force n d1..dn              each d := the value of d (the term machine evaluates it)
//   build d n o1..on            d := ((o1 o2) .. on), or o1 alone for n = 1
//   keep d m n o1..on           build of a pair or list cell that the code takes
//                               apart by what it knows (with parts): made, the
//                               registers of its operands taken over whatever their
//                               uses, when m is 1 or one of them is a value that a
//                               writer may change in place; else d is left empty and
//                               the operands stay
//   call d iso n g -1 o1..on    d := g's definition applied (compiled code runs on a
//                               new activation; otherwise the reducer's result),
//                               final when iso is call_forced
//   tailcall -1 0 n g -1 o1..on the same, replacing this activation
//   callf d iso n f -1 o1..on   d := the function f of vm_code::functions (the code
//                               itself when f is -1) run on the operands
//   tailcallf -1 0 n f -1 o1..on
//                               the same, replacing this activation (a loop when f
//                               is -1)
//   tailcons -1 0 n g -1 j h o1..on
//                               the list cell ((j h) r) of the call's value r, the
//                               activation isolated: the cell is made now, with a
//                               stand-in for r, and hung in the hole of the list
//                               being built below the activation (a hole frame,
//                               made if there is none); its own rest becomes the
//                               hole, and the call replaces this activation
//   callb d b n o1..on          d := the built-in's handler on (leaf o1 .. on)
//   fastop d b o1 o2            callb with a fast path for two small integers
//   add d b o1 o2               fastop for an operator that is the plain sum of two
//   sub d b o1 o2               small integers (difference, product), as the
//   mul d b o1 o2               built-ins said at start-up: computed at once when it
//                               fits, else as fastop
//   cmpj b o1 o2 Lk Lh d Lo     a comparison: to Lk on K, Lh on H, else d := the
//                               result and to Lo
//   jlt b o1 o2 Lk Lh d Lo      cmpj for a comparison whose answer on two small
//   jge, jeq, jne (the same)    integers is K exactly when o1 < o2 (>=, =, !=),
//                               as the built-ins said at start-up: the jump at
//                               once, else as cmpj
//   select f Lk Lh Lj Lv Lo     f the leaf K, the leaf H, a J pair, a V pair,
//                               anything else (a label of -1 goes to Lo)
//   unpair dh dt f              the two parts of the J pair f, followed by force 2 dh dt,
//                               which it skips when both parts are final
//   parts dh dt f a b           the two parts of the cell f that keep made, as unpair
//                               takes them; when keep left f empty, a and b, which it
//                               would have taken over
//   part d w f a b              the same for the first (w 1) or second (w 2) part
//                               alone
//   numpair dh dt f Ly Ln       a number f taken apart as the list cell of its bits:
//                               dh, dt := its first bit and the number of the others
//                               (both final) and to Ly; anything else to Ln
//   dispatch f n Lc Lv Lo sc sv f final and callable by value with n operands (Lc),
//                               with one (Lv), or else (Lo); sc and sv the sites of
//                               the calls at Lc and Lv; n | vm_dispatch_final when
//                               the operands are all final, and then a combinator
//                               is called at Lc too
//   callv d iso n f s o1..on    d := the value of operand f applied to the operands
//                               (s: the instruction's vm_site)
//   tailcallv -1 0 n f s o1..on the same, replacing this activation
//   ifiso Ly Ln                 whether no argument frame waits below
//   iffold Ly Ln                whether no leaf's text has been written since the
//                               start, so that values worked out from literals when
//                               the code was compiled still hold
//   jump L
//   use n o1..on                the operands' last uses (releases them)
//   drop n r1..rn               releases registers
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/terms/cell.h"
#include "support/str.h"

struct builtin;
struct cellmap_node;
struct vm_code;

// Every instruction once: its name and the kinds of its fields, one letter
// each after the opcode:
//   o an operand   d a register written   r a register read   n the count of
//   the operands that follow   i how a call's value is awaited   g a global
//   b a built-in   L a label   s a site   k a number   - unused (-1)
// A '*' stands for the n operands (of the kind after it) that end the
// instruction.
#define VM_OPCODES(X)          \
  X(ret, "o")                  \
  X(move, "do")                \
  X(global, "dg")              \
  X(fresh, "do")               \
  X(force, "n*d")              \
  X(build, "dn*o")             \
  X(keep, "dkn*o")             \
  X(call, "ding-*o")           \
  X(tailcall, "-kng-*o")       \
  X(tailcons, "-kng-oo*o")     \
  X(callf, "dink-*o")          \
  X(tailcallf, "-knk-*o")      \
  X(callb, "dbn*o")            \
  X(fastop, "dboo")            \
  X(add, "dboo")               \
  X(sub, "dboo")               \
  X(mul, "dboo")               \
  X(cmpj, "booLLdL")           \
  X(jlt, "booLLdL")            \
  X(jge, "booLLdL")            \
  X(jeq, "booLLdL")            \
  X(jne, "booLLdL")            \
  X(select, "oLLLLL")           \
  X(unpair, "ddo")             \
  X(parts, "ddooo")            \
  X(part, "dkooo")             \
  X(numpair, "ddoLL")          \
  X(dispatch, "okLLLss")       \
  X(callv, "dinos*o")          \
  X(tailcallv, "-knos*o")      \
  X(ifiso, "LL")               \
  X(iffold, "LL")              \
  X(jump, "L")                 \
  X(use, "n*o")                \
  X(drop, "n*r")

enum vm_opcode : int32_t {
#define VM_OPCODE_ENUM(name, fields) op_##name,
  VM_OPCODES(VM_OPCODE_ENUM)
#undef VM_OPCODE_ENUM
  op_count
};

// The opcode's name and field kinds, as listed above.
const char* vm_op_name(int32_t op);
const char* vm_op_fields(int32_t op);
// The words of the instruction at ip, its opcode included.
int vm_op_length(const int32_t* ip);

// The iso field of call and callv: how the value is awaited.
//   call_waiting  argument frames wait below the call (the machine would give
//                 them to an affine result): any term is taken as it is
//   call_forced   nothing waits: the value is evaluated to a final one first
constexpr int32_t call_waiting = 0;
constexpr int32_t call_forced = 2;

// The count field of dispatch: the operands' count, and a bit set when
// they are all final terms (built, never evaluated).
constexpr int32_t vm_dispatch_count = 0xff;
constexpr int32_t vm_dispatch_final = 0x100;

// The most operands that callf and tailcallf pass: a function of the
// compiler's own (a part of a body, a lambda run through Y) takes the
// letters it uses, up to all 26, and the binders it is given.
constexpr int vm_callf_max_operands = 40;

constexpr int32_t vm_move_bit = 0x8000;
constexpr int32_t vm_reg_mask = 0x7fff;
constexpr int32_t vm_const = 0x10000;
constexpr int32_t vm_tmpl = 0x20000;
constexpr int32_t vm_index_mask = 0xffff;

// A global that compiled code names: found again by name whenever the
// definitions table may have changed.
struct vm_global {
  str name;
  value leaf;                              // the name leaf, for terms built for the machine
  mutable cellmap_node* node = nullptr;    // valid while gen is current
  mutable const vm_code* code = nullptr;   // its compiled code, once resolved
  mutable bool resolved = false;
  mutable uint64_t gen = 0;
};

// A built-in that compiled code calls: its row and the name leaf that heads
// the applications made for its handler.
struct vm_builtin {
  const builtin* row;
  value leaf;
  int which;  // a fast operation (vm_fast_*), or -1
};

// A template: a term of the definition whose free letters are put in from
// registers, as substitution would.  `regs` holds, per letter used, the
// letter, the register and whether this use is the register's last.
struct lambda_template;
struct vm_template {
  value term;
  std::vector<int32_t> regs;  // (letter << 16) | (move << 15) | register
  // Whether the term may be kept as a closure (core/machine/closure.h),
  // found on first use: -1 not yet known; then its lambda template, and per
  // letter used the position of its value among the template's.
  mutable int8_t closure = -1;
  mutable lambda_template* lambda = nullptr;
  mutable unsigned char slot[26] = {};
};

// What a call of a value found last at one instruction: the lambda or
// definition that the value's head leads to, and its code (null when it has
// none).  The compiled tables hold every key, so an equal pointer is the
// same cell.
struct vm_site {
  const cell* key = nullptr;
  const vm_code* code = nullptr;
  const builtin* row = nullptr;  // a built-in at the head instead
  int which = -1;                // its fast operation, if any
};

// One compiled function.
struct vm_code {
  value def;                // the term compiled (held, so its cell stays unique)
  int32_t nparams = 0;
  int32_t nregs = 0;
  std::vector<int32_t> ops;
  std::vector<value> consts;
  std::vector<int64_t> const_ints;  // per constant: its value when a small integer, else numeral_no_small
  std::vector<vm_global> globals;
  std::vector<vm_builtin> builtins;
  std::vector<vm_template> templates;
  std::vector<const vm_code*> functions;  // the functions that callf runs
  mutable std::vector<vm_site> sites;  // one per call of a value
};

// The fast operations on two small integers, in the order of their names
// ("plus", "dash", "mult", "over", "cent", "less", "gteq", "same", "diff").
// Then "cork", whose handler's work the machine can ask for without making
// the application.
enum vm_fast : int { vm_fast_plus, vm_fast_dash, vm_fast_mult, vm_fast_over, vm_fast_cent,
                     vm_fast_less, vm_fast_gteq, vm_fast_same, vm_fast_diff, vm_fast_cork, vm_fast_count };
inline bool vm_fast_is_comparison(int which) { return which >= vm_fast_less && which <= vm_fast_diff; }
// One of the operators or comparisons, which take two arguments.
inline bool vm_fast_is_binary(int which) { return which >= vm_fast_plus && which <= vm_fast_diff; }
// The fast operation of a built-in's name, or -1.
int vm_fast_of(const str& name);

// Which plain integer operation each operator (vm_fast plus to cent) is, as
// the built-ins hand it over at start-up with their own computation
// (core/machine/vm.h): the exact sum, difference or product whenever it
// fits in 64 bits; for a divisor that is not zero, the quotient rounded
// towards minus infinity (floor_div) or the remainder of the magnitudes,
// taken from the divisor's magnitude when the signs differ and it is not
// zero (magnitude_rem); or vm_int_call for one that only the built-in knows.
enum vm_int_op : unsigned char { vm_int_call, vm_int_add, vm_int_sub, vm_int_mul, vm_int_floor_div, vm_int_magnitude_rem };
void vm_fast_set_plain(const vm_int_op* plain);
// The comparisons' answers on two small integers, as handed over (vm.h:
// vm_provide_comparisons), one bit per order.
void vm_fast_set_answers(const unsigned char* answers);
// The instruction for the fast operation `which` on two operands: add, sub
// or mul for an operator that is that plain operation, else fastop.
vm_opcode vm_fast_opcode(int which);
// The instruction for the comparison `which` choosing between two labels:
// jlt, jge, jeq or jne for one whose answers are those of <, >=, = or !=,
// else cmpj.
vm_opcode vm_jump_opcode(int which);

// The code as text, one instruction a line: its position, its name and its
// fields (r3 a register, r3! its last use, c2 a constant, t1 a template,
// @12 a label, globals and built-ins by name).  Constants and templates
// follow, as terms.
std::string vm_disassemble(const vm_code& code);
