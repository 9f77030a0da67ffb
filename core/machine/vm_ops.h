// The instructions of the register machine, as the compiler writes them and
// the machine reads them: a flat array of 32-bit words, each instruction its
// code followed by its fields.
//
// An operand is one word:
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
//   force n d1..dn              each d := the value of d (the term machine evaluates it)
//   build d n o1..on            d := ((o1 o2) .. on), or o1 alone for n = 1
//   call d iso n g -1 o1..on    d := g's definition applied (compiled code runs on a
//                               new activation; otherwise the reducer's result),
//                               final when iso is call_forced
//   tailcall -1 0 n g -1 o1..on the same, replacing this activation
//   callb d b n o1..on          d := the built-in's handler on (leaf o1 .. on)
//   fast d b o1 o2              callb with a fast path for two small integers
//   cmpj b o1 o2 Lk Lh d Lo     a comparison: to Lk on K, Lh on H, else d := the
//                               result and to Lo
//   select f Lk Lh Lj Lo        f the leaf K, the leaf H, a J pair, anything else
//                               (a label of -1 goes to Lo)
//   unpair dh dt f              the two parts of the J pair f, followed by force 2 dh dt,
//                               which it skips when both parts are final
//   dispatch f n Lc Lv Lo sc sv f final and callable by value with n operands (Lc),
//                               with one (Lv), or else (Lo); sc and sv the sites of
//                               the calls at Lc and Lv
//   callv d iso n f s o1..on    d := the value of operand f applied to the operands
//                               (s: the instruction's vm_site)
//   tailcallv -1 0 n f s o1..on the same, replacing this activation
//   ifiso Ly Ln                 whether no argument frame waits below
//   jump L
//   use n o1..on                the operands' last uses (releases them)
//   drop n r1..rn               releases registers
#pragma once
#include <cstdint>

enum vm_opcode : int32_t {
  op_ret,
  op_move,
  op_global,
  op_force,
  op_build,
  op_call,
  op_tailcall,
  op_callb,
  op_fastop,
  op_cmpj,
  op_select,
  op_unpair,
  op_dispatch,
  op_callv,
  op_tailcallv,
  op_ifiso,
  op_jump,
  op_use,
  op_drop,
};

// The iso field of call and callv: how the value is awaited.
//   call_waiting  argument frames wait below the call (the machine would give
//                 them to an affine result): any term is taken as it is
//   call_forced   nothing waits: the value is evaluated to a final one first
constexpr int32_t call_waiting = 0;
constexpr int32_t call_forced = 2;

constexpr int32_t vm_move_bit = 0x8000;
constexpr int32_t vm_reg_mask = 0x7fff;
constexpr int32_t vm_const = 0x10000;
constexpr int32_t vm_tmpl = 0x20000;
constexpr int32_t vm_index_mask = 0xffff;
