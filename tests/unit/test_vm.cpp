// The register machine against the term machine: every program gives the
// same value (or report), the same reference counts to built-ins, and ends
// the same way on errors, budgets and interrupts, with compiled code on and
// off; and compiled code is what runs when it is on.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/frame.h"
#include "core/machine/closure.h"
#include "core/machine/compile.h"
#include "core/machine/lambda_template.h"
#include "core/machine/machine.h"
#include "driver/run.h"
#include "core/machine/vm.h"
#include "core/terms/definitions.h"
#include "core/reader/prelude.h"
#include "core/reader/program_load.h"
#include "core/terms/registry.h"
#include "support/fdout.h"
#include "support/str.h"
#include "program_outcome.h"
#include "interrupt_count.h"
#include "term_text.h"

namespace {

struct row {
  const char* program;
  const char* expected;
};

// Each program, run both ways, gives the expected outcome.
const row programs[] = {
    // recursion, loops and choices on truth values
    {"K(fib 20),fib\\n\\(n<2) n (fib(n-1)+fib(n-2))", "6765"},
    {"K(tak 12 8 4),tak\\x\\y\\z\\(y<x) (tak (tak (x-1) y z) (tak (y-1) z x) (tak (z-1) x y)) z", "5"},
    {"K(sum 0 10000),sum\\a\\n\\(n<1) a (sum (a+n) (n-1))", "50005000"},
    {"K(go 100000),go\\n\\(n=0) 0 (1+go(n-1))", "100000"},
    {"K(big 30),big\\n\\(n=0) 1 (n{big(n-1)}2*n)", "1073741824"},
    {"K(ch(1<2)+ch(2<1)),ch\\c\\c 10 20", "30"},
    {"K(ch Z),ch\\c\\c 10 20", "range: The program must return an integer. Instead we encountered:\nZ"},
    {"K(ch (V 1 2)),ch\\c\\c 10 20", "range: The program must return an integer. Instead we encountered:\nK20"},
    // lists: built, taken apart, folded; numerals taken apart as lists
    {"K(len(upto 1 500)),upto\\a\\b\\(a>b+1) K (J a (upto (a+1) b)),len\\l\\l 0 (h\\t\\1+len(t))", "500"},
    {"K(fold 0 (rev K (build K 2000))),build\\l\\n\\(n<1) l (build (J n l) (n-1)),"
     "rev\\a\\l\\l a (h\\t\\rev (J h a) t),fold\\a\\l\\l a (h\\t\\fold (a+h) t)",
     "2001000"},
    {"K(ll (lots 1000)),ll\\l\\l 0 (h\\t\\1+ll(t))", "11"},
    {"K(ll 1000),ll\\l\\l 0 (h\\t\\1+ll(t))", "11"},
    {"K(foldl plus 0 (mapl (x\\x*x) (keep (x\\x%2=1) (upto 1 300)))),upto\\a\\b\\(a>b+1) K (J a (upto (a+1) b)),"
     "keep\\p\\l\\l K (h\\t\\p h (J h (keep p t)) (keep p t)),mapl\\f\\l\\l K (h\\t\\J (f h) (mapl f t)),"
     "foldl\\f\\a\\l\\l a (h\\t\\foldl f (f a h) t)",
     "4499950"},
    // values that escape: partial applications, lambdas, pairs, lists
    {"K(adder 5),adder\\n\\x\\x+n", "range: The program must return an integer. Instead we encountered:\nadder5"},
    {"K(mk 5),mk\\n\\I(x\\x+n*2)", "range: The program must return an integer. Instead we encountered:\n(\\x (+x (*5 2)))"},
    {"K(pair 1 (2+3)),pair\\a\\b\\J a b", "range: The program must return an integer. Instead we encountered:\n(J1 5)"},
    {"K(two 7),two\\x\\J x (J (x+1) K)", "range: The program must return an integer. Instead we encountered:\n(J7 J8K)"},
    {"K((twice (adder 3) 4)+((x\\y\\x*y) 6 7)),adder\\n\\x\\x+n,twice\\f\\x\\f(f x)", "52"},
    {"K((ap (adder 1) 2)+(ap (K 5) 9)),adder\\n\\x\\x+n,ap\\f\\x\\f x", "8"},
    {"K(ov 2 3),ov\\a\\b\\(adder a) b,adder\\n\\x\\x+n", "5"},
    {"K((sel 2 K)+(sel 3 H)),sel\\x\\p\\p x (x*10)", "32"},
    // braces, pairs, shadowing, local functions
    {"K(fn 3),fn\\x\\y{x*2}z{y+1}y*z", "42"},
    {"K(fn 3),fn\\x\\x{x*2}x{x+1}x", "7"},
    {"K(fn 4),fn\\x\\p q{V (x+1) (x*2)}p*10+q", "58"},
    {"K(fn 3),fn\\x\\tw{g\\y\\g(g y)}tw (z\\z*2) x", "12"},
    {"K(fn 5),fn\\x\\(y\\y*x) (x+1)", "30"},
    // combinators and user definitions of operators and affine names
    {"K(fn 4),fn\\x\\(S K K x)+(B (mult 2) (plus 1) x)+(C minus 1 x),minus\\a\\b\\a-b", "17"},
    {"K(1+2),[+]\\a\\b\\a*b*10", "20"},
    {"K(fn 1 2),fn\\a\\b\\a+b,[+]\\a\\b\\a*b*10", "20"},
    {"K(fn (load [0,ee\\1]) (load [ee])),fn\\a\\b\\A a b,A\\x\\y\\y", "1"},
    {"K(fn 3),fn\\x\\K I 5 x,T\\a\\b\\plus a 1", "4"},
    {"a\\fn 3,fn\\x\\(x<5) 1 2,K\\a\\b\\b", "2"},
    // memoised constants, cycles, marked names, missing values
    {"K((fn 1)+(fn 2)),fn\\x\\x+big,big\\10*10", "203"},
    {"K(fn 1),fn\\x\\x+cyc,cyc\\1+cyc", "cycle: Cycle detected on function cyc."},
    {"K((fn 0)+(load [ticks])+(fn 0)),fn\\x\\x+tick,tick()\\load [0,ticks\\1]", "range: The program must return an integer. Instead we encountered:\nZ"},
    // errors raised inside compiled code end the run at once
    {"K(fn 1),fn\\x\\(road [}good bye]) + x", "error: Programmatically generated error. The first character in the program is right wing. "
     "This error can be used by the road function to exit the program immediately with a short message."},
    // strings, arrays in place, big numbers, fractions (numb sums write trace records)
    {"K(rank (join (texts 50 K))),texts\\n\\l\\(n<1) l (texts (n-1) (J (cape[]+n) l)),"
     "join\\l\\l cape[] (h\\t\\h+join(t))",
     "91"},
    {"K(count (sieve 1000) 2 1000 0),sieve\\n\\fill (cray n) 2 n,"
     "fill\\a\\p\\n\\(p*p>n) a (fill ((a p) a (mark a (p*p) p n)) (p+1) n),"
     "mark\\a\\i\\p\\n\\(i>n) a (mark (cork a i 1) (i+p) p n),"
     "count\\a\\i\\n\\c\\(i=n) c (count a (i+1) n ((a i) c (c+1)))",
     "168"},
    // arrays written in loops: a shared array is copied, "U" empties a slot,
    // positions from the end and past it
    {"K(two (cray 4)),two\\a\\(cnt (mark a 0) 0 0)+(cnt a 0 0)+(cnt a 0 0),"
     "mark\\a\\i\\(i>3) a (mark (cork a i 1) (i+1)),cnt\\a\\i\\c\\(i=4) c (cnt a (i+1) ((a i) c (c+1)))",
     "9"},
    {"K(cnt (mark (cray 4) 0) 0 0),mark\\a\\i\\(i>3) a (mark (cork (cork a i 1) i U) (i+1)),"
     "cnt\\a\\i\\c\\(i=4) c (cnt a (i+1) ((a i) c (c+1)))",
     "4"},
    {"K(cnt (mark (cray 5) 01) 0 0),mark\\a\\i\\(i<03) a (mark (cork a i 1) (i-1)),"
     "cnt\\a\\i\\c\\(i=5) c (cnt a (i+1) ((a i) c (c+1)))",
     "2"},
    {"K(mark (cray 4) 0),mark\\a\\i\\(i>4) a (mark (cork a i 1) (i+1))",
     "range: The program must return an integer. Instead we encountered:\n(/ (/ (/ (/ cray 1) 1) 1) 1)"},
    {"K(fn (cape[]+cape[ab])),fn\\s\\(cork s 0 65)+s", "range: The program must return an integer. Instead we encountered:\ncape[Abab]"},
    {"K(fn (cape[]+cape[ab])),fn\\s\\s+(cork s 0 65)", "range: The program must return an integer. Instead we encountered:\ncape[abAb]"},
    {"K(fn (cape[]+cape[ab]) 0),fn\\s\\i\\(i=rank s) s (fn (cork s i (98+i)) (i+1))",
     "range: The program must return an integer. Instead we encountered:\ncape[bc]"},
    {"K(dsum (fact 1 100) 0),fact\\a\\n\\(n<1) a (fact (a*n) (n-1)),dsum\\n\\a\\(n=0) a (dsum (n/10) (a+n%10))", "648"},
    // operators given by value, on operands beyond the small integers
    {"K(rank (foldl plus cape[a] (J cape[bc] (J 12345678901234567890 K)))),"
     "foldl\\f\\a\\l\\l a (h\\t\\foldl f (f a h) t)",
     "23"},
    {"K(((apt mult 123456789012 1000000000) / (apt dash 1000000000000000000000 999999999999999999999)) % 1000000007),"
     "apt\\f\\x\\y\\f x y",
     "802482971"},
    {"K(apt plus (cray 2) 1),apt\\f\\x\\y\\f x y", "range: The program must return an integer. Instead we encountered:\nZ"},
    {"K(fn 003 005 4),fn\\a\\b\\n\\(n=0) (a<b) (fn (a+b) (b-a) (n-1))", "range: The program must return an integer. Instead we encountered:\nH"},
    {"K(fn 5),fn\\x\\todo x 6 minus,minus\\a\\b\\a-b", "01"},
    // operators on two small integers, which the machine computes itself,
    // give the built-ins' answers at the edges: a result at the small bound
    // or past it becomes a big numeral, a product past 64 bits goes to the
    // general path, division and remainder round as the built-ins do
    // ("0" leads a negative numeral)
    {"K(fn 999999999999999999 1),fn\\a\\b\\a+b", "1000000000000000000"},
    {"K(fn 999999999999999998 1),fn\\a\\b\\a+b", "999999999999999999"},
    {"K(fn 0999999999999999999 01),fn\\a\\b\\a+b", "01000000000000000000"},
    {"K(fn 0999999999999999999 1),fn\\a\\b\\a-b", "01000000000000000000"},
    {"K(fn 0999999999999999998 1),fn\\a\\b\\a-b", "0999999999999999999"},
    {"K(fn 999999999999999999 0999999999999999999),fn\\a\\b\\a-b", "1999999999999999998"},
    {"K(fn 7 10),fn\\a\\b\\a-b", "03"},
    {"K(fn 1000000000 1000000000),fn\\a\\b\\a*b", "1000000000000000000"},
    {"K(fn 999999999 1000000000),fn\\a\\b\\a*b", "999999999000000000"},
    {"K(fn 03037000499 3037000499),fn\\a\\b\\a*b", "09223372030926249001"},
    {"K(fn 3037000500 3037000500),fn\\a\\b\\a*b", "9223372037000250000"},
    {"K(fn 999999999999999999 0999999999999999999),fn\\a\\b\\a*b", "0999999999999999998000000000000000001"},
    {"K(fn 07 2),fn\\a\\b\\(a/b)*100+(a%b)", "0399"},
    {"K(fn 7 0),fn\\a\\b\\a/b", "range: The program must return an integer. Instead we encountered:\nZ"},
    {"K((apt plus 999999999999999999 1)+(apt dash 01 999999999999999999)+(apt mult 3037000500 03037000500)),"
     "apt\\f\\x\\y\\f x y",
     "09223372037000250000"},
    // numbers taken apart as the lists of their bits: integers and numbs, in
    // a register's word and in leaves, around 2^62 and past 64 bits; the
    // first argument is evaluated first (the road), unless final; the heads
    // are new leaves each time
    {"K((cnt 1000000007)+(cnt 0123456789)+(cnt (004^01))+(cnt 0020)+(cnt 000000)+(cnt (2^70+5))+"
     "(cnt (0-2^62))+(cnt 4611686018427387903)+(cnt 0099999999999999999999)),cnt\\l\\l 0 (h\\t\\(h 1 0)+cnt(t))",
     "149"},
    {"K(len 1000000007),len\\l\\l 0 (h\\t\\1+len(t))", "31"},
    {"K((fn 6)+(fn 5)+(fn 1)+(fn 4611686018427387903)+(fn (2^62+1))),fn\\n\\n 0 (h\\t\\t)", "4611686018427387902"},
    {"K(fn 0020),fn\\n\\n 0 (h\\t\\t)", "010"},
    {"K(fn 0),fn\\n\\n 0 (h\\t\\t)", "K"},
    {"K(fn 05),fn\\n\\n 0 (h\\t\\t)", "range: The program must return an integer. Instead we encountered:\n002"},
    {"K(fn (0-2^62)),fn\\n\\n 0 (h\\t\\t)",
     "range: The program must return an integer. Instead we encountered:\n"
     "0000000000000000000000000000000000000000000000000000000000000000"},
    {"K(fn 004611686018427387903),fn\\n\\n 0 (h\\t\\t)", "2305843009213693951"},
    {"K(fn 5),fn\\n\\n (road [}stop]) (h\\t\\t)",
     "error: Programmatically generated error. The first character in the program is right wing. "
     "This error can be used by the road function to exit the program immediately with a short message."},
    {"K(fn 5 (road [}stop])),fn\\n\\a\\n a (h\\t\\t)",
     "error: Programmatically generated error. The first character in the program is right wing. "
     "This error can be used by the road function to exit the program immediately with a short message."},
    {"K(fn 5),fn\\n\\n 0 (h\\t\\(raws h (n 0 (g\\u\\g))) 1 0)", "0"},
    {"K(fn 5),fn\\n\\n 0 (h\\t\\n+t)", "7"},
    // open lambdas: their letters' values put in, given one argument or several at once
    {"K(total 0 (build K 300)),build\\l\\n\\(n<1) l (t{cons n l}build t (n-1)),"
     "cons\\h\\t\\n\\c\\c h t,total\\a\\l\\l a (h\\t\\s{a+h}total s t)",
     "45150"},
    {"K((apa (fn 10) 1) 2 3+(apc (fn 10) 1 2 3)+(apb (fn 10) 1 2 3)),fn\\n\\x\\y\\z\\x*100+y*10+z+n,"
     "apa\\f\\a\\f a,apb\\f\\a\\b\\f a b,apc\\f\\a\\b\\c\\f a b c",
     "399"},
    {"K(mk 5),mk\\n\\apa (x\\y\\x+y+n) 1,apa\\f\\a\\f a",
     "range: The program must return an integer. Instead we encountered:\n(\\y (+ +1y 5))"},
    {"K(fn 3),fn\\n\\apb (i\\v\\(n<i) (road [}too big]) (n+i+v)) 7 1,apb\\f\\a\\b\\f a b",
     "error: Programmatically generated error. The first character in the program is right wing. "
     "This error can be used by the road function to exit the program immediately with a short message."},
    {"K(fn 4 (V 10 20)),fn\\k\\p\\p (x\\y\\x+y+k)", "34"},
    {"K(fn 5),fn\\n\\apb (x\\y\\x*10+y+n),apb\\f\\(f 1 2)+(f 3 4)", "56"},
    {"K(fn 2 3),fn\\a\\b\\apb (x\\y\\apa (z\\z+x+y+a) 10) b 7,apa\\f\\a\\f a,apb\\f\\a\\b\\f a b", "22"},
    // a pair of computed parts that is bound, then handed on whole: made
    // from the parts' registers, which are let go after it
    {"K(fn 1 2),fn\\a\\b\\m{V (id a) (id b)}sw (J m K),sw\\l\\l 0 (h\\t\\h (x\\y\\x*10+y)),id\\x\\x", "12"},
    // a pair whose part comes to a value that a letter already holds (a
    // brace form giving a letter, I j, K j y, C K 0 j, a known pair's part),
    // kept in a name and handed on whole: to a function held in a
    // parameter, to the loop's own call, through a second name, through Y,
    // to a built-in and to a global; the letter keeps its value
    {"K(fa K),fa\\c\\(w{J (u{c}u) 0}(c w 0))", "((J K) 0)"},
    {"K(fa K),fa\\c\\(w{J (u{c}u) (u{c}u)}(c w 0))", "((J K) K)"},
    {"K(fa K),fa\\c\\(w{V (u{c}u) 0}(c w 0))", "range: The program must return an integer. Instead we encountered:\nVK0"},
    {"K(fa H),fa\\c\\(w{V (u{c}u) 0}(c 0 w 1 2))", "range: The program must return an integer. Instead we encountered:\nK2"},
    {"K(fa K),fa\\c\\(w{J (u{c}u) 0}(c (w K) 0))", "range: The program must return an integer. Instead we encountered:\nVK0"},
    {"K(x{pr(fb 0 0)}0),pr\\v\\x{puts 0}0,fb\\b\\c\\(v{(w{(J (x{putchar 81}c) 0)}(c 0 (real w)))}0)", "0"},
    {"K(lp 1 0),lp\\j\\y\\(j<1) 0 (m{V (I j) 0}lp (j-1) m)", "0"},
    {"K(lp 3 0),lp\\j\\y\\(j<1) 0 (m{V (K j y) 0}lp (j-1) m)", "0"},
    {"K(lp 3 0),lp\\j\\y\\(j<1) (y K) (m{V (C K 0 j) 0}lp (j-1) m)", "1"},
    {"K(lp 3 0),lp\\j\\y\\(j<1) (y H) (m{V 0 (I j)}lp (j-1) m)", "1"},
    {"K(lp 3 0),lp\\j\\y\\(j<1) (y 0 (h\\t\\h)) (m{J (I j) 0}lp (j-1) m)", "1"},
    {"K(lp 3 0),lp\\j\\y\\(j<1) (y K) (m{V (I j) 0}n{m}lp (j-1) n)", "1"},
    {"K(lp 3 0),lp\\j\\y\\Y (r\\j\\y\\(j<1) (y K) (m{V (I j) 0}r (j-1) m)) j y", "1"},
    {"K(lp 3 0),lp\\j\\y\\(j<1) (rank y) (m{V (I j) 0}lp (j-1) m)",
     "range: The program must return an integer. Instead we encountered:\nZ"},
    {"K(fa 4),fa\\c\\(w{V (I c) (K c 0)}lisp w)",
     "range: The program must return an integer. Instead we encountered:\n[(V4 4)]"},
    {"K(fa 4),fa\\c\\(w{V (I c) (K c 0)}gg w c),gg\\p\\c\\(p K)+c+(p H)", "12"},
    {"K(fa 5),fa\\c\\(w{V c 2}x{V (w K) c}gg x w),gg\\x\\w\\(x K)+(w K)+(x H)", "15"},
    {"K(fa 5),fa\\c\\(w{V (x{c+1}c) (y{c}y)}(w K)+(w H)+c)", "15"},
};

class Vm : public ::testing::TestWithParam<row> {};

TEST_P(Vm, BothMachinesGiveTheExpectedOutcome) {
  const row& r = GetParam();
  EXPECT_EQ(outcome(r.program, false), r.expected) << r.program;
  EXPECT_EQ(outcome(r.program, true), r.expected) << r.program;
}

INSTANTIATE_TEST_SUITE_P(Programs, Vm, ::testing::ValuesIn(programs));

// Operators and comparisons at the bounds of the integers that the machine
// keeps in a register's word (2^62), of the small integers (2^63 - 1 in
// magnitude, numerals of up to 20 bytes) and of 128 bits, and just past
// them: each on both machines, with both operands in registers and with
// either one a constant of the program's text.
struct int_row {
  const char* a;
  char op;
  const char* b;
  const char* expected;
};

const int_row int_rows[] = {
    {"4611686018427387903", '+', "1", "4611686018427387904"},
    {"4611686018427387904", '-', "1", "4611686018427387903"},
    {"04611686018427387904", '-', "1", "04611686018427387905"},
    {"04611686018427387904", '+', "0", "04611686018427387904"},
    {"4611686018427387903", '*', "1", "4611686018427387903"},
    {"2147483648", '*', "2147483648", "4611686018427387904"},
    {"2147483648", '*', "02147483648", "04611686018427387904"},
    {"9223372036854775806", '+', "1", "9223372036854775807"},
    {"9223372036854775807", '+', "1", "9223372036854775808"},
    {"9223372036854775807", '+', "9223372036854775807", "18446744073709551614"},
    {"09223372036854775807", '-', "1", "09223372036854775808"},
    {"09223372036854775807", '-', "9223372036854775807", "018446744073709551614"},
    {"9223372036854775807", '-', "09223372036854775807", "18446744073709551614"},
    {"09223372036854775807", '+', "01", "09223372036854775808"},
    {"0", '-', "9223372036854775807", "09223372036854775807"},
    {"0", '-', "09223372036854775807", "9223372036854775807"},
    {"0", '-', "9223372036854775808", "09223372036854775808"},
    {"0", '-', "09223372036854775808", "9223372036854775808"},
    {"9223372036854775808", '-', "1", "9223372036854775807"},
    {"09223372036854775808", '+', "1", "09223372036854775807"},
    {"999999999999999999", '+', "1", "1000000000000000000"},
    {"01000000000000000000", '-', "1", "01000000000000000001"},
    {"10000000000000000000", '-', "1", "9999999999999999999"},
    {"9999999999999999999", '+', "1", "10000000000000000000"},
    {"3037000499", '*', "3037000499", "9223372030926249001"},
    {"3037000500", '*', "3037000500", "9223372037000250000"},
    {"03037000500", '*', "3037000500", "09223372037000250000"},
    {"4294967296", '*', "2147483648", "9223372036854775808"},
    {"04294967296", '*', "2147483648", "09223372036854775808"},
    {"9223372036854775807", '*', "9223372036854775807", "85070591730234615847396907784232501249"},
    {"09223372036854775807", '*', "9223372036854775807", "085070591730234615847396907784232501249"},
    {"9223372036854775807", '*', "01", "09223372036854775807"},
    {"9223372036854775808", '*', "01", "09223372036854775808"},
    {"99999999999999999999999999999999999999", '*', "2", "199999999999999999999999999999999999998"},
    {"09223372036854775807", '/', "1", "09223372036854775807"},
    {"09223372036854775807", '/', "2", "04611686018427387904"},
    {"9223372036854775807", '/', "02", "04611686018427387904"},
    {"9223372036854775808", '/', "2", "4611686018427387904"},
    {"09223372036854775808", '/', "01", "9223372036854775808"},
    {"85070591730234615847396907784232501249", '/', "9223372036854775807", "9223372036854775807"},
    {"9223372036854775807", '/', "0", "range: The program must return an integer. Instead we encountered:\nZ"},
    {"09223372036854775807", '%', "10", "3"},
    {"9223372036854775807", '%', "010", "3"},
    {"9223372036854775808", '%', "1000", "808"},
    {"09223372036854775808", '%', "1000", "192"},
    {"85070591730234615847396907784232501249", '%', "1000000007", "737564071"},
    {"085070591730234615847396907784232501249", '%', "1000000007", "262435936"},
    {"7", '%', "9223372036854775808", "7"},
    {"07", '%', "9223372036854775808", "9223372036854775801"},
    {"9223372036854775807", '<', "9223372036854775808", "1"},
    {"9223372036854775808", '<', "9223372036854775807", "0"},
    {"09223372036854775808", '<', "09223372036854775807", "1"},
    {"09223372036854775807", '<', "09223372036854775808", "0"},
    {"9223372036854775807", '=', "9223372036854775807", "1"},
    {"9223372036854775807", '=', "9223372036854775808", "0"},
    {"09223372036854775807", '#', "09223372036854775808", "1"},
    {"9223372036854775808", '>', "9223372036854775807", "1"},
    {"09223372036854775808", '>', "09223372036854775807", "0"},
    {"4611686018427387903", '<', "4611686018427387904", "1"},
    {"4611686018427387904", '>', "4611686018427387903", "1"},
    {"04611686018427387904", '<', "04611686018427387903", "1"},
    {"1000000000000000000", '<', "999999999999999999", "0"},
    {"10000000000000000000", '>', "9999999999999999999", "1"},
};

TEST(VmIntegers, OperatorsAtTheIntegerBoundsOnBothMachines) {
  for (const int_row& r : int_rows) {
    bool truth = r.op == '<' || r.op == '>' || r.op == '=' || r.op == '#';
    std::string a = r.a, b = r.b, op(1, r.op);
    auto body = [&](const std::string& x, const std::string& y) {
      return truth ? "(" + x + op + y + ") 1 0" : x + op + y;
    };
    const std::string programs[] = {"K(fn " + a + " " + b + "),fn\\a\\b\\" + body("a", "b"),
                                    "K(fn " + a + "),fn\\a\\" + body("a", b),
                                    "K(fn " + b + "),fn\\b\\" + body(a, "b")};
    for (const std::string& p : programs) {
      EXPECT_EQ(outcome(p, false), r.expected) << p;
      EXPECT_EQ(outcome(p, true), r.expected) << p;
    }
  }
}

// Loops whose integers cross those bounds: a generator whose products pass
// 64 bits, one whose modulus is past them, counters that leave a register's
// word, a sum that passes 2^63, and the numeral sizes that rank sees.
TEST(VmIntegers, LoopsAcrossTheIntegerBoundsOnBothMachines) {
  const row rows[] = {
      {"K(go 0 1 0),go\\i\\x\\c\\(i=1000) c "
       "(y{(x*6364136223846793005+1442695040888963407)%9223372036854775783}go (i+1) y ((c+y)%1000000007))",
       "76767725"},
      {"K(go 0 1 0),go\\i\\x\\c\\(i=300) c "
       "(y{(x*6364136223846793005+1442695040888963407)%18446744073709551616}go (i+1) y (c+y%1000))",
       "142670"},
      {"K(up 4611686018427387899 0),up\\x\\n\\(x>4611686018427387909) n (up (x+1) (n+1))", "10"},
      {"K(down 04611686018427387899 0),down\\x\\n\\(x<04611686018427387909) n (down (x-1) (n+1))", "11"},
      {"K(sum 1 0),sum\\i\\s\\(i>2001) s (sum (i+1) (s+i*i*i*i*i))", "10682673333333000000"},
      {"K(rank (fn 3037000500 3037000500)),fn\\a\\b\\a*b", "19"},
      {"K(rank (fn 9223372036854775807 01)),fn\\a\\b\\a*b", "20"},
      {"K(rank (fn 9223372036854775807 9223372036854775807)),fn\\a\\b\\a*b", "38"},
      {"K(rank (fn 09223372036854775807 1)),fn\\a\\b\\a-b", "20"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(outcome(r.program, false), r.expected) << r.program;
    EXPECT_EQ(outcome(r.program, true), r.expected) << r.program;
  }
}

std::string file_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The faults that a walk of compiled code finds: an instruction that runs
// past the end, a label that is no instruction's start, a register,
// constant, template, global, built-in or site out of range.
std::string code_faults(const vm_code& c) {
  std::vector<bool> starts(c.ops.size() + 1, false);
  size_t pc = 0;
  while (pc < c.ops.size()) {
    starts[pc] = true;
    if (c.ops[pc] < 0 || c.ops[pc] >= op_count) return "opcode at " + std::to_string(pc);
    pc += static_cast<size_t>(vm_op_length(c.ops.data() + pc));
  }
  if (pc != c.ops.size()) return "the last instruction runs past the end";
  std::string faults;
  for (pc = 0; pc < c.ops.size(); pc += static_cast<size_t>(vm_op_length(c.ops.data() + pc))) {
    const int32_t* ip = c.ops.data() + pc;
    const char* f = vm_op_fields(ip[0]);
    int len = vm_op_length(ip);
    for (int i = 1; i < len; ++i) {
      char kind = *f == '*' ? f[1] : *f;
      if (*f && *f != '*') ++f;
      int32_t w = ip[i];
      bool ok = true;
      switch (kind) {
        case 'o':
          if (w < vm_const) ok = (w & vm_reg_mask) < c.nregs;
          else if (w & vm_tmpl) ok = static_cast<size_t>(w & vm_index_mask) < c.templates.size();
          else ok = static_cast<size_t>(w & vm_index_mask) < c.consts.size();
          break;
        case 'd':
        case 'r': ok = w >= 0 && w < c.nregs; break;
        case 'L': ok = w >= 0 && static_cast<size_t>(w) < c.ops.size() && starts[static_cast<size_t>(w)]; break;
        case 'g': ok = w >= 0 && static_cast<size_t>(w) < c.globals.size(); break;
        case 'b': ok = w >= 0 && static_cast<size_t>(w) < c.builtins.size(); break;
        case 's': ok = w >= 0 && static_cast<size_t>(w) < c.sites.size(); break;
        default: break;
      }
      if (!ok) faults += std::string(vm_op_name(ip[0])) + " at " + std::to_string(pc) + " field " + std::to_string(i) + "\n";
    }
  }
  return faults;
}

// Every function compiled for the programs of the table walks cleanly, and
// the disassembler names each instruction.
TEST(VmCode, EveryCompiledFunctionIsWellFormed) {
  size_t functions = 0;
  for (const row& r : programs) {
    compile_forget();
    outcome(r.program, true);
    for (const vm_code* c : compile_functions()) {
      ++functions;
      std::string listing = vm_disassemble(*c);
      EXPECT_EQ(code_faults(*c), "") << r.program << "\n" << listing;
      EXPECT_EQ(listing.find(" ?"), std::string::npos) << listing;
    }
  }
  EXPECT_GT(functions, 20u);
}

// The listing of a loop: its comparison chooses between a return and a tail
// call of itself, whose operands are last uses of the registers.
TEST(VmCode, TheDisassemblyShowsALoop) {
  compile_forget();
  EXPECT_EQ(outcome("K(sum 0 100),sum\\a\\n\\(n<1) a (sum (a+n) (n-1))", true), "5050");
  cell* sum = definition_body("sum");
  ASSERT_NE(sum, nullptr);
  const vm_code* c = compile_definition(sum);
  ASSERT_NE(c, nullptr);
  std::string listing = vm_disassemble(*c);
  EXPECT_EQ(listing.substr(0, listing.find('\n')), "params 2 regs " + std::to_string(c->nregs)) << listing;
  EXPECT_NE(listing.find("jlt less r1"), std::string::npos) << listing;
  EXPECT_NE(listing.find("ret r0!"), std::string::npos) << listing;
  EXPECT_NE(listing.find("add r2 plus r0! r1"), std::string::npos) << listing;
  EXPECT_NE(listing.find("sub r3 dash r1! c1"), std::string::npos) << listing;
  EXPECT_NE(listing.find("tailcall -1 0 2 sum -1 r"), std::string::npos) << listing;
}

TEST(VmTrace, NumbSumsWriteTheSameRecordsInTheSameOrder) {
  const char* path = "/tmp/vorn-vm-trace-test.bug";
  const char* program = "K(fn 10 005 001),fn\\n\\a\\b\\(n=0) (a<b) (fn (n-1) (a+b) (b-a))";
  std::string texts[2];
  for (int compiled = 0; compiled < 2; ++compiled) {
    std::remove(path);
    bug_note_set_path(path);
    EXPECT_EQ(outcome(program, compiled != 0), "range: The program must return an integer. Instead we encountered:\nH");
    texts[compiled] = file_text(path);
  }
  bug_note_set_path("/tmp/both.bug");
  std::remove(path);
  EXPECT_FALSE(texts[0].empty());
  EXPECT_EQ(texts[0], texts[1]);
}

// Trace records held back (as the driver holds them) are written before a
// built-in that reaches outside the process runs, on both machines, so
// that it finds them in the file; a run that calls none leaves them held
// until the next flush.
TEST(VmTrace, HeldRecordsAreWrittenBeforeAnOutsideCall) {
  const char* path = "/tmp/vorn-vm-held-test.bug";
  const char* outside = "K(fn ((004^01)+(004^01))),fn\\x\\(time ((x=x) 0 1))*0";
  const char* inside = "K(fn ((004^01)+(004^01))),fn\\x\\((x=x) 5 1)*0";
  for (int compiled = 0; compiled < 2; ++compiled) {
    std::remove(path);
    bug_note_set_path(path);
    bug_note_hold(int64_t(1) << 62);
    EXPECT_EQ(outcome(outside, compiled != 0), "0");
    EXPECT_EQ(file_text(path), "jjaa11\n");
    EXPECT_EQ(outcome(inside, compiled != 0), "0");
    EXPECT_EQ(file_text(path), "jjaa11\n");
    bug_note_flush();
    EXPECT_EQ(file_text(path), "jjaa11\njjaa11\n");
    bug_note_hold(0);
  }
  bug_note_set_path("/tmp/both.bug");
  std::remove(path);
}

// Compiled code takes far fewer machine steps: it is what runs, for globals
// called by name and by value and for closed lambdas.
TEST(VmSteps, CompiledCodeReplacesTheSteps) {
  const row cases[] = {
      {"K(sum 0 20000),sum\\a\\n\\(n<1) a (sum (a+n) (n-1))", "200010000"},
      {"K(rep (x\\x+2) 20000 0),rep\\f\\n\\a\\(n=0) a (rep f (n-1) (f a))", "40000"},
      {"K(rep (add 2) 20000 0),add\\x\\y\\x+y,rep\\f\\n\\a\\(n=0) a (rep f (n-1) (f a))", "40000"},
  };
  for (const row& r : cases) {
    uint64_t before = eval_steps_taken();
    EXPECT_EQ(outcome(r.program, false), r.expected);
    uint64_t term_steps = eval_steps_taken() - before;
    before = eval_steps_taken();
    EXPECT_EQ(outcome(r.program, true), r.expected);
    uint64_t compiled_steps = eval_steps_taken() - before;
    EXPECT_GT(term_steps, 20000u * 20) << r.program;
    EXPECT_LT(compiled_steps, 100u) << r.program;
  }
}

// The same loops written in the other ways the guide shows: state in a V
// pair, the pair binder, a pair parameter taken apart by a lambda, truth
// values held in a pair, bound once or passed on and tested twice, a lambda
// applied where it is written, recursion through Y, a function called with
// itself first, B and C as function values, and a literal in the body.
// Compiled code must run each without handing its steps to the term
// machine.
TEST(VmSteps, EveryWayOfWritingALoopRunsCompiled) {
  const row cases[] = {
      {"K(lp 20000 (V 0 0)),lp\\i\\p\\p (s\\t\\(i=0) (s+t) (lp (i-1) (V (s+1) (t+2))))", "60000"},
      {"K(lp 20000 0 0),lp\\i\\s\\t\\(i=0) (s+t) (a b{V (s+1) (t+2)}lp (i-1) a b)", "60000"},
      {"K(lp 20000 0 (V 3 1)),lp\\i\\s\\p\\(i=0) s (p (a\\b\\lp (i-1) (s+a-b) p))", "40000"},
      {"K(lp 20000 0),lp\\i\\s\\(i=0) s (p{V (i%3=0) (i%5=0)}lp (i-1) (((p K) | (p H)) (s+1) s))", "9333"},
      {"K(lp 20000 0),lp\\i\\n\\(i=0) n (v{i%7}w{v=5}lp (i-1) ((w & (v=3)) n ((w & (v=4)) n (n+1))))", "20000"},
      {"K(lp 20000 0 K),lp\\i\\n\\w\\(i=0) n (v{i%7}lp (i-1) ((w & (v=3)) n ((w & (v=4)) n (n+1))) (v=5))",
       "17143"},
      {"K(lp 20000 0),lp\\i\\s\\(i=0) s ((a\\b\\lp a b) (i-1) (s+2))", "40000"},
      {"K(lp 20000 0),lp\\i\\s\\Y (r\\i\\s\\(i=0) s (r (i-1) (s+2))) i s", "40000"},
      {"K(lq lq 20000 0),lq\\f\\i\\s\\(i=0) s (f f (i-1) (s+2))", "40000"},
      {"K(lp 20000 0 (B db ic)),lp\\n\\s\\f\\(n=0) s (lp (n-1) ((f s) % 1000) f),db\\x\\x*2,ic\\x\\x+1", "750"},
      {"K(lp 20000 0 (C ad)),lp\\n\\s\\f\\(n=0) s (lp (n-1) ((f 1 s) % 1000) f),ad\\x\\y\\x*2+y", "375"},
      {"K(lp 20000 0),lp\\i\\s\\(i=0) s (lp (i-1) (s+rank(cape[abcdefgh])))", "160000"},
      {"K(lp 20000 0),lp\\i\\s\\(i=0) s (x{cape[abcdefgh]}lp (i-1) (s+rank(x)))", "160000"},
  };
  for (const row& r : cases) {
    uint64_t before = eval_steps_taken();
    EXPECT_EQ(outcome(r.program, false), r.expected) << r.program;
    uint64_t term_steps = eval_steps_taken() - before;
    before = eval_steps_taken();
    EXPECT_EQ(outcome(r.program, true), r.expected) << r.program;
    uint64_t compiled_steps = eval_steps_taken() - before;
    EXPECT_GT(term_steps, 20000u * 5) << r.program;
    EXPECT_LT(compiled_steps, 100u) << r.program;
  }
}

// A large body, the program text that calls it, and what each call gives.
struct large_body {
  std::string text;
  long long (*value)(long long x, int size);
  int size;
};

// ((x*1)%7)+((x*2)%7)+...: the + groups nested left, as a+b+c reads, or
// right, in parentheses.
std::string sum_of_terms(int size, bool right) {
  std::string text;
  for (int k = size; k >= 1; --k) {
    std::string term = "((x*" + std::to_string(k) + ")%7)";
    if (k == size) text = term;
    else if (right) text = term + "+(" + text + ")";
    else text = term + "+" + text;
  }
  return text;
}

long long sum_value(long long x, int size) {
  long long sum = 0;
  for (int k = 1; k <= size; ++k) sum += (x * k) % 7;
  return sum;
}

// A chain of range tests, c{(x*37)%(4n+3)}((c>0)&(c<3)) 1 (((c>4)&(c<7)) 2
// (... 0)): case k holds c from 4k to 4k+2 (> is greater or equal) and
// gives k%9+1.  The factor spreads the first calls over the chain.
std::string range_tests(int size) {
  std::string text = "0";
  for (int k = size - 1; k >= 0; --k)
    text = "((c>" + std::to_string(4 * k) + ")&(c<" + std::to_string(4 * k + 3) + ")) " + std::to_string(k % 9 + 1) +
           " (" + text + ")";
  return "c{(x*37)%" + std::to_string(4 * size + 3) + "}" + text;
}

long long range_value(long long x, int size) {
  long long c = x * 37 % (4 * size + 3);
  return c % 4 < 3 && c / 4 < size ? c / 4 % 9 + 1 : 0;
}

// body(i) summed for i from calls down to 1.
std::string called_in_a_loop(const large_body& b, int calls) {
  return "K(lp " + std::to_string(calls) + " 0),lp\\i\\s\\(i=0) s (lp (i-1) (s+body(i))),body\\x\\" + b.text;
}

std::string loop_value(const large_body& b, int calls) {
  long long sum = 0;
  for (int i = 1; i <= calls; ++i) sum += b.value(i, b.size);
  return std::to_string(sum);
}

// Definitions of any size run compiled: sums of 1,000 terms nested either
// way and a chain of 100 cases of & range tests, called in a loop, take no
// more term-machine steps than a small body does.  Both machines give the
// sums the bodies mean; the term machine, slow on such bodies, runs fewer
// calls.
TEST(VmSteps, LargeDefinitionsRunCompiled) {
  const large_body bodies[] = {
      {sum_of_terms(1000, false), sum_value, 1000},
      {sum_of_terms(1000, true), sum_value, 1000},
      {range_tests(100), range_value, 100},
  };
  for (const large_body& b : bodies) {
    SCOPED_TRACE(b.text.substr(0, 60));
    uint64_t before = eval_steps_taken();
    EXPECT_EQ(outcome(called_in_a_loop(b, 10), false), loop_value(b, 10));
    EXPECT_GT(eval_steps_taken() - before, 10u * b.size);
    before = eval_steps_taken();
    EXPECT_EQ(outcome(called_in_a_loop(b, 200), true), loop_value(b, 200));
    EXPECT_LT(eval_steps_taken() - before, 100u);
  }
}

// A number taken apart as the list of its bits, in a walk over every bit,
// costs compiled code no machine step, as a list cell does: the first bit
// and the number of the others are made in the code's registers.
TEST(VmSteps, NumbersTakenApartAsListsTakeNoSteps) {
  const char* program = "K(all 3000 0),cnt\\l\\l 0 (h\\t\\(h 1 0)+cnt(t)),all\\i\\c\\(i=0) c (all (i-1) (c+(cnt i)))";
  uint64_t before = eval_steps_taken();
  EXPECT_EQ(outcome(program, false), "19835");
  EXPECT_GT(eval_steps_taken() - before, 3000u * 12 * 5);
  before = eval_steps_taken();
  EXPECT_EQ(outcome(program, true), "19835");
  EXPECT_LT(eval_steps_taken() - before, 100u);
}

// On both machines, the first bit and the rest of a number whose bits a
// word holds are made from that word, without decimal work in strs: a walk
// over the bits of 1 .. 3000 makes no more strs than one over 1 .. 30 (the
// run's own, loading the prelude and the program).
TEST(VmSteps, NumbersTakenApartAsListsMakeNoStrs) {
  const char* walk = "cnt\\l\\l 0 (h\\t\\(h 1 0)+cnt(t)),all\\i\\c\\(i=0) c (all (i-1) (c+(cnt i)))";
  for (bool compiled : {false, true}) {
    SCOPED_TRACE(compiled ? "compiled" : "term machine");
    uint64_t made[2];
    for (int i = 0; i < 2; ++i) {
      uint64_t before = str_blocks_made();
      EXPECT_EQ(outcome(std::string(i ? "K(all 3000 0)," : "K(all 30 0),") + walk, compiled), i ? "19835" : "105");
      made[i] = str_blocks_made() - before;
    }
    EXPECT_LE(made[1], made[0] + 10);
  }
}

// A loop whose every step makes a fresh closed lambda (an open one with its
// letters put in) and calls it once: the table of code must not keep each
// of them, nor compile them.
TEST(VmSteps, LambdasMadeAtEveryStepAreNotAllKept) {
  const char* program =
      "K(total 0 (build K 20000)),build\\l\\n\\(n<1) l (t{cons n l}build t (n-1)),"
      "cons\\h\\t\\n\\c\\c h t,total\\a\\l\\l a (h\\t\\s{a+h}total s t)";
  EXPECT_EQ(outcome(program, true), "200010000");
  EXPECT_LE(compile_lambdas_held() + compile_lambdas_seen(), 2 * compile_lambda_limit);
}

// Lambdas that substitution makes anew at every call, nested three deep and
// each called once, are not compiled however many calls there are: a new
// lambda made where the last one was freed is not taken for it.  The code
// compiled is the same for 20 calls as for 200.
TEST(VmSteps, LambdasMadeAtEveryCallAreNotCompiledAtEveryCall) {
  auto program = [](int calls) {
    return "K(go " + std::to_string(calls) + " 0),go\\n\\s\\(n=0) s (go (n-1) (s+cnt(step (mk 7) (mk 7) (mkb 7)))),"
           "mk\\n\\(n=0) K (J n (mk (n-1))),mkb\\n\\(n=0) K (J (n%2=0) (mkb (n-1))),cnt\\l\\l 0 (h\\t\\1+cnt(t)),"
           "step\\a\\b\\c\\a K (x\\xs\\b K (y\\ys\\c K (t\\ts\\v{t (y+1) 0}J x (step xs ys ts))))";
  };
  size_t functions[2], templates[2];
  for (int i = 0; i < 2; ++i) {
    int calls = i == 0 ? 20 : 200;
    EXPECT_EQ(outcome(program(calls), true), std::to_string(7 * calls));
    functions[i] = compile_functions().size();
    templates[i] = lambda_templates_compiled();
  }
  EXPECT_EQ(functions[0], functions[1]);
  EXPECT_EQ(templates[0], templates[1]);
  EXPECT_EQ(compile_lambdas_held(), 0u);
}

// Lambdas called twice are compiled and kept only when they hold little:
// one that holds a long list at every step of a loop is not kept, so the
// lists die with their steps.
TEST(VmSteps, LambdasHoldingMuchAreNotKept) {
  const char* program =
      "K(loop 50 0),loop\\n\\a\\(n=0) a (loop (n-1) (a+(go (build K 3000)))),"
      "build\\l\\n\\(n<1) l (build (J n l) (n-1)),len\\l\\l 0 (h\\t\\1+len(t)),"
      "go\\l\\both (x\\x+(len l)),both\\f\\(f 1)+(f 2)";
  EXPECT_EQ(outcome(program, true), "300150");
  EXPECT_EQ(compile_lambdas_held(), 0u);
  EXPECT_EQ(outcome("K(both (x\\x*x)),both\\f\\(f 3)+(f 4)", true), "25");
  EXPECT_EQ(compile_lambdas_held(), 1u);
}

// An open lambda made afresh at every step of a loop is compiled once, as
// its template, and that code is what runs it: the functions compiled do
// not grow with the loop, and the machine takes few steps.
TEST(VmTemplates, AnOpenLambdaIsCompiledOnceAndRun) {
  auto program = [](int n) {
    return "K(total 0 (build K " + std::to_string(n) +
           ")),build\\l\\n\\(n<1) l (t{cons n l}build t (n-1)),"
           "cons\\h\\t\\n\\c\\c h t,total\\a\\l\\l a (h\\t\\s{a+h}total s t)";
  };
  compile_forget();
  EXPECT_EQ(outcome(program(100), true), "5050");
  size_t functions = compile_functions().size();
  EXPECT_GE(lambda_templates_compiled(), 1u);
  EXPECT_LE(lambda_templates_compiled(), 2u);
  compile_forget();
  uint64_t before = eval_steps_taken();
  uint64_t closures = closures_made();
  EXPECT_EQ(outcome(program(20000), true), "200010000");
  EXPECT_LT(eval_steps_taken() - before, 100u);
  // The lambda of each step holds a number: it stays a closure, which its
  // template's code runs without the lambda's term being built.
  EXPECT_GE(closures_made() - closures, 20000u);
  EXPECT_EQ(compile_functions().size(), functions);
  EXPECT_EQ(compile_lambdas_held(), 0u);
  // The template's code: the letter a and the binders h and t are its
  // three parameters; it adds and calls total in its tail.
  const vm_code* tc = nullptr;
  for (const vm_code* c : compile_functions())
    if (c->nparams == 3 && value_form(c->def.c) == form::lambda) tc = c;
  ASSERT_NE(tc, nullptr);
  std::string listing = vm_disassemble(*tc);
  EXPECT_EQ(listing.substr(0, listing.find('\n')), "params 3 regs " + std::to_string(tc->nregs)) << listing;
  EXPECT_NE(listing.find("add r3 plus r0! r1!"), std::string::npos) << listing;
  EXPECT_NE(listing.find("tailcall -1 0 2 total"), std::string::npos) << listing;
  EXPECT_EQ(code_faults(*tc), "") << listing;
}

// The template's code polls at its calls: a budget ends the loop with Z.
TEST(VmTemplates, ABudgetEndsALoopThroughTemplates) {
  program_load_prelude();
  ASSERT_TRUE(report_ok(program_load(text_str(
      "0,build\\l\\n\\(n<1) l (t{cons n l}build t (n-1)),cons\\h\\t\\n\\c\\c h t,"
      "total\\a\\l\\l a (h\\t\\s{a+h}total s t),spin\\a\\cons 1 K a (h\\t\\spin (a+h))"))));
  EXPECT_EQ(term_text(eval(term_of("total 0 (build K 50)"))), "1275");
  eval_set_budget(5000);
  EXPECT_EQ(term_text(eval(term_of("spin 0"))), "Z");
  EXPECT_TRUE(eval_budget_spent());
  eval_budget_clear();
  EXPECT_EQ(term_text(eval(term_of("total 0 (build K 50)"))), "1275");
}

// A lambda value that shares its binder's cell with a template, and has at
// the template's letter a part that its own binder binds (the lambda j\k\..j..
// built by substitution, against the template j\g of i\j\g), is not that
// template with a value put in: the term machine runs it, and both machines
// agree.
TEST(VmTemplates, APartBoundByTheLambdasOwnBinderIsNoValuePutIn) {
  const char* defs = ",apt\\f\\x\\y\\f x y,fa\\a\\(apt (f\\g\\(apt (h\\i\\(apt (j\\k\\(apt (l\\m\\j) h h)) 0 0)) 0 ";
  const row cases[] = {
      {"(apt (i\\j\\g) a a))) 0 0)", "0"},
      {"(apt 0 0 0))) 0 0)", "0"},
      {"(apt (i\\j\\i) a a))) 0 0)", "0"},
  };
  for (const row& r : cases) {
    std::string program = std::string("K(fa 7)") + defs + r.program;
    EXPECT_EQ(outcome(program, false), r.expected) << program;
    compile_forget();
    EXPECT_EQ(outcome(program, true), r.expected) << program;
    // The first program's lambdas are templates.
    if (&r == cases) {
      EXPECT_GE(lambda_templates_noted(), 1u) << program;
    }
  }
}

// The counts a handler sees of its arguments, in call order.
std::vector<uint64_t> counts_seen;
value* count_handler(value* out, value* app) {
  builtin_args c(app);
  counts_seen.push_back(cell_count(c.arg[0].c));
  return builtin_return(out, leaf_from_cstr("1"));
}

std::vector<uint64_t> counts(const char* program, bool compiled) {
  counts_seen.clear();
  vm_set_enabled(compiled);
  program_load_prelude();
  EXPECT_TRUE(report_ok(program_load(text_str(program))));
  builtins_get().find(str_from_text("rank"))->val.fn = count_handler;
  run_program(0);
  vm_set_enabled(true);
  return counts_seen;
}

// A value's last use hands it over, so that a built-in finds it unshared
// exactly where the term machine's state no longer holds it.
TEST(VmCounts, BuiltInsSeeTheTermMachinesCounts) {
  const char* cases[] = {
      "K(fn (cape[]+cape[ab])),fn\\s\\rank s",
      "K(fn (cape[]+cape[ab])),fn\\s\\(rank s)+(rank s)",
      "K(fn (cape[]+cape[ab])),fn\\s\\(rank s)+(K 0 s)",
      "K(fn (cape[]+cape[ab]) 1),fn\\s\\n\\(n=1) (rank s) (rank s + n)",
      "K(fn (cape[]+cape[ab]) 2),fn\\s\\n\\(n=1) (rank s) (rank s + n)",
      "K(fn (cape[]+cape[ab])),fn\\s\\t{s}(rank t)+(rank s)",
      "K(fn (cape[]+cape[ab])),fn\\s\\gn (rank s) s,gn\\a\\b\\rank b",
      "K(fn (cape[]+cape[ab])),fn\\s\\l{J s K}l 0 (h\\t\\rank h)",
      "K(fn (cape[]+cape[ab])),fn\\s\\gn s s,gn\\a\\b\\rank b",
      "K(fn (cray 3)),fn\\a\\gn ((a 0) a a),gn\\b\\rank b",
      "K(fn (cray 3) (x\\x)),fn\\a\\f\\gn (f a),gn\\b\\rank b",
      "K(fn (cray 3) (ad 0)),ad\\a\\b\\b,fn\\a\\f\\gn (f a),gn\\b\\rank b",
      "K(fn (cape[]+cape[ab])),fn\\s\\ap (x\\gn x s) 0,ap\\f\\x\\f x,gn\\a\\b\\rank b",
      "K(fn (cape[]+cape[ab])),fn\\s\\(ap (x\\gn x s) 0)+(rank s),ap\\f\\x\\f x,gn\\a\\b\\rank b",
      "K(fn (cape[]+cape[ab])),fn\\s\\((x\\gn x s) 0)+(rank s),gn\\a\\b\\rank b",
      "K(fn (cape[]+cape[ab])),fn\\s\\(ap (gn s) 0)+(ap (gn s) 1),gn\\a\\b\\rank a,ap\\f\\x\\f x",
      "K(fn (cape[]+cape[ab])),fn\\s\\both (x\\rank x) s,both\\f\\s\\(f s)+(f s)",
      "K(fn (cape[]+cape[ab])),fn\\s\\rank (tw (x\\cork x 0 65) s),tw\\f\\x\\f(f x)",
      "K(fn (cape[]+cape[ab])),fn\\s\\(x{tw (y\\cork y 0 65) s}rank x)+(rank s),tw\\f\\x\\f(f x)",
      "K(fn (cray 3)),fn\\a\\rank (ap (ap (x\\y\\cork a 0 y) 1) 2),ap\\f\\x\\f x",
      "K(fn (cape[]+cape[ab])),fn\\s\\l{J (x\\rank s) K}(l 0 (h\\t\\h 1))+(l 0 (h\\t\\h 2))",
      // open lambdas run by their templates' code, or not when something else holds them
      "K(fn (cape[]+cape[ab])),fn\\s\\ap (x\\y\\gn y s) 0 1,ap\\f\\a\\b\\f a b,gn\\a\\b\\rank b",
      "K(fn (cape[]+cape[ab])),fn\\s\\ap (x\\y\\rank s) 0 1,ap\\f\\a\\b\\f a b",
      "K(fn (cape[]+cape[ab])),fn\\s\\(ap (x\\y\\rank s) 0 1)+(rank s),ap\\f\\a\\b\\f a b",
      "K(fn (cape[]+cape[ab])),fn\\s\\tw (x\\y\\(rank s)+(gn y s)),tw\\f\\(f 0 1)+(f 2 3),gn\\a\\b\\rank b",
      "K(fn (cape[]+cape[ab])),fn\\s\\l{J (x\\y\\rank s) K}(l 0 (h\\t\\h 1 2))+(l 0 (h\\t\\h 3 4))",
      "K(fn (cape[]+cape[ab])),fn\\s\\ap (x\\y\\rank (cork s x y)) 0 65,ap\\f\\a\\b\\f a b",
      "K(fn (cape[]+cape[ab])),fn\\s\\(ap (x\\y\\rank (cork s x y)) 0 65)+(rank s),ap\\f\\a\\b\\f a b",
      // pairs taken apart by what the code knows of them: a part is held by
      // the pair while a later use of the pair could still reach it
      "K(fn (cape[]+cape[ab])),fn\\s\\p{V s 1}(rank (p K))+(p H)",
      "K(fn (cape[]+cape[ab])),fn\\s\\p{V s 1}(rank (p K))+(rank (p K))",
      "K(fn (cape[]+cape[ab])),fn\\s\\p{J 1 s}p 0 (h\\t\\rank t)",
      "K(fn (cape[]+cape[ab])),fn\\s\\a b{V s 1}(rank a)+b",
      "K(fn (V (cape[]+cape[ab]) 2)),fn\\p\\p (a\\b\\(rank a)+(p K 0))",
      "K(fn (V (cape[]+cape[ab]) 2)),fn\\p\\rank (p K)",
      "K(fn (cape[]+cape[ab])),fn\\s\\rank (ap (V s 1) K),ap\\f\\x\\f x",
      // lambdas applied where they are written, Y, B and C
      "K(fn (cape[]+cape[ab])),fn\\s\\(x\\y\\rank x) s 1",
      "K(fn (cape[]+cape[ab])),fn\\s\\(x\\y\\rank x) s (rank s)",
      "K(fn (cape[]+cape[ab])),fn\\s\\Y (r\\n\\t\\(n=0) (rank t) (r (n-1) t)) 2 s",
      "K(fn (cape[]+cape[ab])),fn\\s\\(Y (r\\n\\t\\(n=0) (rank t) (r (n-1) t)) 2 s)+(rank s)",
      "K(fn (cape[]+cape[ab])),fn\\s\\ap (B gn I) s,gn\\a\\rank a,ap\\f\\x\\f x",
      "K(fn (cape[]+cape[ab])),fn\\s\\apt (C gn) 1 s,gn\\a\\b\\rank a,apt\\f\\x\\y\\f x y",
      "K(fn 1),fn\\x\\gn cape[abc],gn\\a\\rank a",
      // lists built in tail position: the cells hold their heads while the
      // loop goes on, as the waiting calls held them
      "K(len (fn (cape[]+cape[ab]) 3) 0),fn\\s\\n\\(n=0) K (J (rank s) (fn s (n-1))),len\\l\\n\\l n (h\\t\\len t (n+1))",
      "K(len (fn (cape[]+cape[ab]) 3) 0),fn\\s\\n\\(n=0) (J (rank s) K) (J s (fn s (n-1))),len\\l\\n\\l n (h\\t\\len t (n+1))",
      "K(len (fn (cape[]+cape[ab]) 3) 0),fn\\s\\n\\(n=0) (J (rank s) K) (J (cork s 0 65) (fn s (n-1))),"
      "len\\l\\n\\l n (h\\t\\len t (n+1))",
      "K(len (fn (cape[]+cape[ab]) 3) 0),fn\\s\\n\\(n=0) (J (rank s) K) (J (n+rank s) (fn (cape[]+s) (n-1))),"
      "len\\l\\n\\l n (h\\t\\len t (n+1))",
  };
  for (const char* p : cases) {
    std::vector<uint64_t> term = counts(p, false);
    EXPECT_FALSE(term.empty()) << p;
    EXPECT_EQ(counts(p, true), term) << p;
  }
}

// An error value that a built-in answers ends the run at once, however deep
// the compiled calls that led to it.
TEST(VmErrors, ARaisedErrorDropsEveryActivation) {
  const char* program = "K(fn 50),fn\\n\\(n=0) (road [}deep]) (1+fn(n-1))";
  std::string term = outcome(program, false);
  EXPECT_EQ(term.rfind("error: ", 0), 0u) << term;
  EXPECT_EQ(outcome(program, true), term);
}

// Compiled loops poll at their calls: interrupts are taken and budgets end
// them with Z, as in the term machine.
TEST(VmPolls, CompiledLoopsTakeInterruptsAndSpendBudgets) {
  program_load_prelude();
  ASSERT_TRUE(report_ok(program_load(text_str("0,loop\\a\\loop a,count\\n\\(n=0) 0 (count (n-1))"))));
  int taken = 0;
  EXPECT_EQ(eval_with_one_interrupt("count 1000", &taken), "0");
  EXPECT_EQ(taken, 1);
  eval_set_budget(5000);
  EXPECT_EQ(term_text(eval(term_of("loop 1"))), "Z");
  EXPECT_TRUE(eval_budget_spent());
  eval_budget_clear();
}

}  // namespace
