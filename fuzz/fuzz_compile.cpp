// Differential fuzz target for the register machine: the input's bytes
// choose a well-formed program (functions of one to three parameters whose
// bodies mix arithmetic, comparisons choosing between terms, calls, braces,
// lambdas (open ones given one argument or several at once by a function
// that holds them), lists built and taken apart, lists built by calls under
// a list cell (loops in tail position), partial applications, byte strings
// and arrays written in place, held by letters, captured by lambdas and
// applied, errors raised by road, memoised and marked constants, and exact
// fractions, whose sums write trace records; V pairs made, bound by the
// pair binder, given to functions and taken apart by lambdas or by K and
// H, truth values bound once and tested twice, lambdas applied where they
// are written, recursion through Y, B and C as function values; pairs
// whose parts are brace forms or applications not yet evaluated, and such
// terms as arguments, the pairs kept in a name and passed whole to
// functions held in parameters, to built-ins and to the loop's own call;
// writes through the addresses that strchr gives into literals and
// interned values, followed by built-ins of the same literal and by tern;
// and, once in a program, a long or deep chain of one repeated term: sums,
// choices on & and | of comparisons, a letter bound again and again, and
// branches that end in one term, long enough to compile in parts), and the
// program is run twice, on the term machine alone and with compiled
// code.  Both runs must end the same way: the same report (which shows the
// value), the same trace records and, for each byte string, array or
// bracket data that `rank` is given, the same answer to whether a writer
// would change it in place.  On the term machine `tern` looks at the whole
// term at every call, as if a text had just been written, so that what
// interning keeps from one call to the next is checked by compiled code's
// run.  Each run starts as a fresh process would, with no text written yet,
// so that compiled code works out built-ins of literals once.  A run that
// spends its step budget on the term machine is not compared; compiled code
// that spends it where the term machine did not is a finding.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "builtins/frame.h"
#include "core/machine/machine.h"
#include "core/machine/compile.h"
#include "driver/run.h"
#include "core/machine/vm.h"
#include "core/reader/program_load.h"
#include "core/terms/registry.h"
#include "fuzz/fuzz_budget.h"
#include "fuzz/fuzz_tables.h"
#include "support/fdout.h"
#include "support/report.h"

namespace {

// The term machine's budget, in steps and time (fuzz/fuzz_budget.h).  Each
// poll of compiled code stands for at least one step of the term machine, so
// compiled code gets twice the polls that the term machine used: a program
// ends within them, and does not do much more work than it did on the term
// machine.
constexpr uint64_t step_budget = 100000;
constexpr double term_seconds = 1.0;

// Choices read from the input; zeros once it runs out.
struct chooser {
  const uint8_t* p;
  size_t n;
  int pick(int k) {
    if (n == 0) return 0;
    --n;
    return *p++ % k;
  }
};

// rank, recording for each argument that a writer may change in place
// whether a writer would find it unshared ("u": nothing holds it but the
// application and the argument list, before the handler takes its own
// handle) or shared ("s"), and "-" for other values, before it answers as
// it does.  The counts themselves may differ: compiled code holds a value
// once in a register where the term holds it at each of its occurrences.
std::string counts_seen;
handler rank_itself = nullptr;
value* rank_counting(value* out, value* app) {
  const cell* x = cell_right(app->c);
  kind k = value_kind(x);
  bool writable = cell_is_leaf(x) && (k == kind::post || k == kind::cray || k == kind::zits);
  counts_seen += !writable ? "- " : cell_count(x) == 2 ? "u " : "s ";
  return rank_itself(out, app);
}

// tern, which on the term machine first counts a write into a leaf's text,
// so that it trusts nothing that it interned before.
handler tern_itself = nullptr;
bool tern_forgets = false;
value* tern_forgetting(value* out, value* app) {
  if (tern_forgets) ++leaf_texts_written;
  return tern_itself(out, app);
}

// The rows of the C library and raw-address built-ins that the programs
// here call, which fuzz_tables refuses: strchr, strlen, refl and memset,
// each only on a literal that the program holds or an address that strchr
// gives into one, and only to write a letter over a letter there.
const builtin_row* library_row(const char* name) {
  for (const builtin_row* fam : {search_rows, string_rows, ref_rows, memory_rows})
    for (const builtin_row* r = fam; r->name; ++r)
      if (std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

void prepare_builtins() {
  if (rank_itself) return;
  fuzz_tables::prepare_once();
  builtin& rank = builtins_get().find(str_from_text("rank"))->val;
  rank_itself = rank.fn;
  rank.fn = rank_counting;
  builtin& tern = builtins_get().find(str_from_text("tern"))->val;
  tern_itself = tern.fn;
  tern.fn = tern_forgetting;
  for (const char* name : {"strchr", "strlen", "refl", "memset"})
    builtins_get().find(str_from_text(name))->val.fn = library_row(name)->fn;
}

struct program_maker {
  chooser c;
  int arity[4];
  int nfuns;
  std::string scope;  // letters bound here
  char next_letter = 'd';
  int current = -1;  // the function whose body is made, -1 for the others
  bool long_made = false;  // a long chain is in the program already

  std::string fun_name(int i) { return std::string("f") + static_cast<char>('a' + i); }

  std::string number() {
    // cq is a memoised constant, cm a marked one (evaluated at every use).
    static const char* const numbers[] = {"0", "1", "2", "3", "7", "10", "01", "05", "005", "0015", "100", "cq", "cm"};
    // Integers at the bounds of the integer paths, now and then: a
    // register's word (2^62), the small integers (2^63 - 1, texts of 19 and
    // 20 bytes), the square roots of 2^63 and 2^127 (products that just fit
    // or just pass), and 10^18.
    static const char* const bounds[] = {"4611686018427387903",  "4611686018427387904", "04611686018427387904",
                                         "04611686018427387905", "9223372036854775807", "09223372036854775807",
                                         "9223372036854775808",  "09223372036854775808", "3037000499",
                                         "3037000500",           "13043817825332782212", "1000000000000000000"};
    int k = c.pick(16);
    if (k < 13) return numbers[k];
    return bounds[c.pick(static_cast<int>(sizeof bounds / sizeof bounds[0]))];
  }

  std::string leaf() {
    if (!scope.empty() && c.pick(3) != 0) return std::string(1, scope[static_cast<size_t>(c.pick(static_cast<int>(scope.size())))]);
    return number();
  }

  std::string fresh() {
    char l = next_letter;
    next_letter = next_letter == 'z' ? 'd' : static_cast<char>(next_letter + 1);
    return std::string(1, l);
  }

  // A lambda of two fresh letters, h and u, that takes a list cell apart.
  std::string pair_taker(int depth) {
    std::string h = fresh();
    std::string u = fresh();
    scope += h + u;
    std::string t = h + "\\" + u + "\\" + term(depth - 1) + ")";
    scope.resize(scope.size() - 2);
    return t;
  }

  // A term with letters of scope bound.  Every choice is read in the order
  // of the text it makes (operands of + are not sequenced in C++).
  std::string term(int depth) {
    if (depth <= 0) return leaf();
    static const char* const ops[] = {"+", "-", "*", "/", "%", "<", ">", "=", "#"};
    std::string t;
    auto put = [&](const std::string& part) { t += part; };
    switch (c.pick(41)) {
      case 0: return leaf();
      case 1:
      case 2: {
        put("(" + term(depth - 1));
        put(ops[c.pick(9)]);
        put(term(depth - 1) + ")");
        return t;
      }
      case 3: {
        put("((" + term(depth - 1));
        put(ops[5 + c.pick(4)]);
        put(term(depth - 1) + ") ");
        put(term(depth - 1) + " ");
        put(term(depth - 1) + ")");
        return t;
      }
      case 4:
      case 5: {
        int f = c.pick(nfuns);
        put("(" + fun_name(f));
        for (int i = 0; i < arity[f]; ++i) put(" " + term(depth - 1));
        return t + ")";
      }
      case 6: {
        std::string l = fresh();
        put("(" + l + "{" + term(depth - 1) + "}");
        scope += l;
        put(term(depth - 1) + ")");
        scope.pop_back();
        return t;
      }
      case 7: {
        std::string l = fresh();
        scope += l;
        put("((" + l + "\\" + term(depth - 1) + ") ");
        scope.pop_back();
        put(term(depth - 1) + ")");
        return t;
      }
      case 8: {
        put("(J " + term(depth - 1) + " ");
        put(list(depth - 1) + ")");
        return t;
      }
      case 9: {
        put("(" + list(depth - 1) + " ");
        put(term(depth - 1) + " (");
        put(pair_taker(depth) + ")");
        return t;
      }
      case 10: {
        int f = c.pick(nfuns);
        put("(ap (" + fun_name(f));
        for (int i = 1; i < arity[f]; ++i) put(" " + term(depth - 1));
        put(") " + term(depth - 1) + ")");
        return t;
      }
      case 11: {
        std::string l = fresh();
        scope += l;
        put("(tw (" + l + "\\" + term(depth - 1) + ") ");
        scope.pop_back();
        put(term(depth - 1) + ")");
        return t;
      }
      case 12: return "(cork (cape[]+cape[abc]) " + term(depth - 1) + " 65)";
      case 13: return "(cape[x]+" + term(depth - 1) + ")";
      case 14: {
        put("(K " + term(depth - 1) + " ");
        put(term(depth - 1) + ")");
        return t;
      }
      case 15: {
        // A byte string or an array that a letter holds (and lambdas may
        // capture), ranked once the term has used it.
        std::string l = fresh();
        put("(" + l + (c.pick(2) ? "{cape[]+cape[ab]}(" : "{cray 3}("));
        scope += l;
        put(term(depth - 1) + "+(rank " + l + ")))");
        scope.pop_back();
        return t;
      }
      case 16:
        // Now and then an error raised where it is evaluated: which one
        // ends the run shows the order of evaluation.
        if (c.pick(4) == 0) return std::string("(road [}e") + static_cast<char>('a' + c.pick(4)) + "])";
        return "(rank " + leaf() + ")";
      case 17: {
        if (c.pick(2) == 0) return "(rank (cork " + leaf() + " 0 66))";
        // An element written at a computed position (inside, past or from
        // the end) of a letter's value or of an array made here, which
        // nothing else holds; "U" empties an array's slot.
        bool look = c.pick(2) == 0;
        put(look ? "(look (cork " : "(rank (cork ");
        put((c.pick(2) ? leaf() : std::string("(cray 3)")) + " ");
        put(term(depth - 1) + " ");
        put((c.pick(3) == 0 ? std::string("U") : term(depth - 1)) + (look ? ") 0)" : "))"));
        return t;
      }
      case 18: {
        // A letter's value (a number, a byte string, an array...) applied.
        put("(" + leaf() + " ");
        put(term(depth - 1) + ")");
        return t;
      }
      case 19: {
        // A lambda that a letter holds, applied twice.
        std::string l = fresh();
        std::string m = fresh();
        scope += m;
        put("(" + l + "{" + m + "\\" + term(depth - 1) + "}");
        scope.pop_back();
        scope += l;
        put("((" + l + " " + term(depth - 1) + ")+");
        put("(" + l + " " + term(depth - 1) + ")))");
        scope.pop_back();
        return t;
      }
      case 20: {
        // A lambda of two binders, open on the letters in scope, given both
        // arguments at once by a function that holds it, or one of them.
        std::string l = fresh();
        std::string m = fresh();
        scope += l + m;
        put((c.pick(3) ? "(apt (" : "(ap (") + l + "\\" + m + "\\" + term(depth - 1) + ") ");
        scope.resize(scope.size() - 2);
        put(term(depth - 1));
        if (t.compare(0, 5, "(apt ") == 0) put(" " + term(depth - 1));
        return t + ")";
      }
      case 21: {
        // A list cell made by a function, taken apart by an open lambda.
        put("(cns " + term(depth - 1) + " ");
        put(term(depth - 1) + " ");
        put(term(depth - 1) + " (");
        put(pair_taker(depth) + ")");
        return t;
      }
      case 22:
      case 23: return cons_call(depth);
      case 24: {
        // An open lambda that a function gives back, or that a list cell
        // holds and a lambda takes out, then applied: it leaves the
        // activation that made it before its call.
        bool back = c.pick(2) == 0;
        std::string l = fresh();
        scope += l;
        put((back ? "((id (" : "((cns (") + l + "\\" + term(depth - 1) + ")");
        scope.pop_back();
        std::string h = fresh();
        std::string u = fresh();
        put(back ? ") " : " 0 0 (" + h + "\\" + u + "\\" + h + ")) ");
        put(term(depth - 1) + ")");
        return t;
      }
      case 25: {
        // A real: an integer's, a real's (the sum of two shares a dying
        // operand's leaf), or the memoised NaN, which equals itself only as
        // the same cell.
        static const char* const reals[] = {"(real ", "((real 1)+", "((real 05)*", "(nn+"};
        if (c.pick(4) == 0) return "nn";
        put(reals[c.pick(4)] + term(depth - 1) + ")");
        return t;
      }
      case 26: {
        // A value given arguments that are not final (bx and bk add 0 to
        // theirs): a function, a partial application, an affine combinator
        // (which takes them unevaluated) or a lambda, called once they are
        // evaluated when it takes them all.
        static const char* const callees[] = {"(plus 1)", "(K 3)", "I", "(ap id)", "(mult)", "K", "(x\\x*2)"};
        bool two = c.pick(2) == 0;
        put(std::string(two ? "(bk " : "(bx ") + callees[c.pick(7)] + " ");
        put(term(depth - 1) + ")");
        return t;
      }
      case 27: {
        // A truth value choosing between two terms and applying the one it
        // keeps to more, or one made by | and &.
        static const char* const joins[] = {"<", "=", "|", "&"};
        const char* j = joins[c.pick(4)];
        bool truths = j[0] == '|' || j[0] == '&';
        put(truths ? "(((" + term(depth - 1) + "<" : "((" + term(depth - 1));
        put(truths ? term(depth - 1) + ")" + j + "(" : j);
        put(truths ? term(depth - 1) + "=" : "");
        put(term(depth - 1) + (truths ? ")) " : ") "));
        put("(" + fresh_lambda(depth) + ") (" + fresh_lambda(depth) + ") ");
        put(term(depth - 1) + ")");
        return t;
      }
      case 28: {
        // An element or the size of a byte string, an array, bracket data
        // or a number, at a computed position.
        static const char* const seqs[] = {"cape[hello]", "(cork (cray 3) 1 7)", "[ab[c]]", "12345", "(real 3)"};
        put(c.pick(2) ? std::string("(look ") + seqs[c.pick(5)] + " " : "(rank ");
        put(term(depth - 1) + ")");
        return t;
      }
      case 29: {
        // A pair that a letter holds, taken apart by a lambda, or one of
        // its parts chosen by K or H; or the same through the pair binder.
        std::string l = fresh();
        if (c.pick(3) == 0) {
          std::string m = fresh();
          put("(" + l + " " + m + "{V " + term(depth - 1) + " ");
          put(term(depth - 1) + "}");
          scope += l + m;
          put(term(depth - 1) + ")");
          scope.resize(scope.size() - 2);
          return t;
        }
        put("(" + l + "{V " + term(depth - 1) + " ");
        put(term(depth - 1) + "}");
        scope += l;
        put(c.pick(2) ? "(" + l + " (" + pair_taker(depth) + "))" : "(" + l + (c.pick(2) ? " K" : " H") + "))");
        scope.pop_back();
        return t;
      }
      case 30: {
        // A truth value that a letter holds, tested more than once.
        std::string l = fresh();
        put("(" + l + "{(" + term(depth - 1) + "<");
        put(term(depth - 1) + ")}");
        scope += l;
        put("((" + l + (c.pick(2) ? " & (" : " | (") + term(depth - 1) + "=");
        put(term(depth - 1) + ")) ");
        put(term(depth - 1) + " ((" + l + " & " + l + ") ");
        put(term(depth - 1) + " ");
        put(term(depth - 1) + ")))");
        scope.pop_back();
        return t;
      }
      case 31: {
        // A lambda of two or three binders applied where it is written.
        int k = 2 + c.pick(2);
        std::string ls;
        for (int i = 0; i < k; ++i) ls += fresh();
        put("((");
        for (char l : ls) put(std::string(1, l) + "\\");
        scope += ls;
        put(term(depth - 1) + ")");
        scope.resize(scope.size() - static_cast<size_t>(k));
        for (int i = 0; i < k; ++i) put(" " + term(depth - 1));
        return t + ")";
      }
      case 32: {
        // Recursion through Y: a count from a small number down to 0, and
        // a value that each round makes from the last.
        std::string r = fresh(), n = fresh(), v = fresh();
        put("(Y (" + r + "\\" + n + "\\" + v + "\\((" + n + "<1) " + v + " (" + r + " (" + n + "-1) ");
        scope += n + v;
        put(term(depth - 1) + "))) ");
        scope.resize(scope.size() - 2);
        put(std::to_string(c.pick(4)) + " " + term(depth - 1) + ")");
        return t;
      }
      case 33: {
        // B and C as function values, given by a function that holds them.
        static const char* const fs[] = {"(plus 1)", "(mult 2)", "(x\\x*3)", "id", "(K 7)"};
        if (c.pick(2)) {
          put(std::string("(ap (B ") + fs[c.pick(5)] + " " + fs[c.pick(5)] + ") ");
          put(term(depth - 1) + ")");
        } else {
          put(std::string("(apt (C ") + (c.pick(2) ? "dash" : "(x\\y\\x*10+y)") + ") ");
          put(term(depth - 1) + " ");
          put(term(depth - 1) + ")");
        }
        return t;
      }
      case 34: {
        // A pair given to a function, which applies it to a lambda or a
        // truth value there.
        put("(ap (V " + term(depth - 1) + " ");
        put(term(depth - 1) + ") ");
        put(c.pick(2) ? "(" + pair_taker(depth) + ")" : std::string(c.pick(2) ? "K)" : "H)"));
        return t;
      }
      case 35: {
        // A pair with parts not yet evaluated, kept in a name and taken
        // apart, or passed whole to a function, a built-in or a function
        // that holds a function.
        std::string w = fresh();
        put("(" + w + "{" + pair(depth) + "}");
        scope += w;
        switch (c.pick(6)) {
          case 0: put("(" + w + " (" + pair_taker(depth) + ")"); break;
          case 1: put("(" + w + (c.pick(2) ? " K 0)" : " H)")); break;
          case 2: put(std::string(c.pick(2) ? "(rank " : "(type ") + w + ")"); break;
          case 3: put("(ap " + function_value() + " " + w + ")"); break;
          case 4: {
            int f = c.pick(nfuns);
            put("(" + fun_name(f) + " " + w);
            for (int i = 1; i < arity[f]; ++i) put(" " + term(depth - 1));
            put(")");
            break;
          }
          default:
            put("(apt " + function_value() + " " + w + " ");
            put(leaf() + ")");
            break;
        }
        scope.pop_back();
        return t + ")";
      }
      case 36: {
        // Such a pair made by a function and given whole to a function that
        // it holds in a parameter: fp's body, or a lambda's.
        if (c.pick(2)) {
          put("(fp " + function_value() + " ");
          put(term(depth - 1) + ")");
          return t;
        }
        std::string p = fresh();
        std::string w = fresh();
        put("(ap (" + p + "\\(" + w + "{" + pair(depth) + "}");
        put("(" + p + " " + w + " " + leaf() + "))) ");
        put(function_value() + ")");
        return t;
      }
      case 37: return pair_loop(depth);
      case 38: return literal_write(depth);
      case 39: {
        // Brace forms and applications not yet evaluated as arguments.
        int f = c.pick(nfuns);
        put("(" + fun_name(f));
        for (int i = 0; i < arity[f]; ++i) put(" " + pair_part(depth));
        return t + ")";
      }
      case 40:
        if (!long_made) return long_chain(depth);
        return "(I " + term(depth - 1) + ")";
      default: return "(I " + term(depth - 1) + ")";
    }
  }

  // One long or deep chain of items, once in a program: sums nested to
  // the left or the right, choices nested in their second branch whose
  // conditions are & or | of comparisons, sums of choices, a letter bound
  // again and again, and choices whose branches end in the same term.  Each
  // item is one term x, made once, with the item's number in it, so that
  // the body is as long as the count says whatever the input's length: the
  // longest are split into parts as they compile, and repeated terms are
  // compiled once for all the branches that hold them.
  std::string long_chain(int depth) {
    long_made = true;
    static const int counts[] = {3, 12, 40, 100, 130, 200, 400};
    int n = counts[c.pick(7)];
    int shape = c.pick(7);
    std::string x = term(depth - 1);
    // The chain's text stays within some 8 KB, so that runs stay quick.
    n = std::max(3, std::min(n, 8000 / static_cast<int>(x.size() + 24)));
    std::string v = scope.empty() ? std::string("0") : std::string(1, scope[0]);
    auto item = [&](int i) { return "(" + x + "+" + std::to_string(i % 9) + ")"; };
    auto nested = [&](auto&& head, const std::string& last) {
      std::string t, close;
      for (int i = 0; i < n; ++i) {
        t += head(i) + " (";
        close += ")";
      }
      return t + last + close;
    };
    std::string t;
    switch (shape) {
      case 0:  // ((x+0)+(x+1))+(x+2) ...
        t = std::string(static_cast<size_t>(n), '(') + item(0);
        for (int i = 1; i <= n; ++i) t += "+" + item(i) + ")";
        return t;
      case 1:  // (x+0)+((x+1)+(...))
        return nested([&](int i) { return item(i) + "+"; }, item(n));
      case 2:
        return nested(
            [&](int i) { return "((" + v + ">" + std::to_string(i) + ")&(" + v + "<" + std::to_string(i + 2) + ")) " + item(i); },
            x);
      case 3:
        return nested(
            [&](int i) { return "((" + v + "=" + std::to_string(i) + ")|(" + item(i) + "=" + v + ")) " + std::to_string(i); },
            x);
      case 4:  // ((v<0) x 1)+((v<1) x 2)+...
        t = "(0";
        for (int i = 0; i < n; ++i) t += "+((" + v + "<" + std::to_string(i) + ") " + item(i) + " " + std::to_string(i) + ")";
        return t + ")";
      case 5: {  // p{x}p{p+x+1}p{...}...p
        std::string p = fresh();
        t = "(" + p + "{" + x + "}";
        for (int i = 1; i < n; ++i) t += p + "{" + p + "+" + (i % 3 ? v : x) + "%" + std::to_string(i % 5 + 2) + "}";
        return t + p + ")";
      }
      default: {  // (v<0) (0+y) ((v<1) (1+y) (...)), y one term in all
        std::string y = term(depth - 1);
        return "(" + nested([&](int i) { return "(" + v + "<" + std::to_string(i) + ") (" + std::to_string(i) + "+" + y + ")"; },
                            "(" + y + "*2)") +
               ")";
      }
    }
  }

  // A part of a pair or an argument that is not a plain value: a brace form
  // whose binding ends inside it (one with an effect of its own among
  // them), an application that is not evaluated yet, or any term.
  std::string pair_part(int depth) {
    std::string t;
    switch (c.pick(7)) {
      case 0: {
        std::string u = fresh();
        t = "(" + u + "{" + leaf() + "}";
        return t + u + ")";
      }
      case 1: {
        std::string u = fresh();
        t = "(" + u + "{" + term(depth - 1) + "}";
        scope += u;
        t += term(depth - 1) + ")";
        scope.pop_back();
        return t;
      }
      case 2: {
        std::string u = fresh();
        t = "(" + u + "{road [}e" + static_cast<char>('a' + c.pick(4)) + "]}";
        return t + leaf() + ")";
      }
      case 3: return "(I " + term(depth - 1) + ")";
      case 4: {
        t = "(K " + term(depth - 1) + " ";
        return t + term(depth - 1) + ")";
      }
      case 5: return "(C K 0 " + term(depth - 1) + ")";
      default: return term(depth - 1);
    }
  }

  std::string pair(int depth) {
    std::string t = c.pick(2) ? "(J " : "(V ";
    t += pair_part(depth) + " ";
    return t + pair_part(depth) + ")";
  }

  // A function value for a parameter to hold and apply to a pair and one
  // more value.
  std::string function_value() {
    static const char* const fs[] = {"K", "H", "(x\\y\\x)", "(x\\y\\y)", "(x\\y\\x K)", "(x\\y\\rank x)", "cns"};
    return fs[c.pick(7)];
  }

  // A loop that hands such a pair, kept in a name, to its own call: the
  // function whose body this is, counting its first parameter down, or a
  // recursion through Y.
  std::string pair_loop(int depth) {
    std::string t;
    auto put = [&](const std::string& part) { t += part; };
    std::string m = fresh();
    if (current >= 0 && arity[current] >= 2 && scope.compare(0, 2, "ab") == 0 && c.pick(2)) {
      put("((a<1) " + term(depth - 1) + " (" + m + "{");
      put(pair(depth) + "}");
      put("(" + fun_name(current) + " (a-1) " + m);
      for (int i = 2; i < arity[current]; ++i) put(" " + term(depth - 1));
      return t + ")))";
    }
    std::string r = fresh(), n = fresh(), v = fresh();
    put("(Y (" + r + "\\" + n + "\\" + v + "\\((" + n + "<1) " + v + " (" + m + "{");
    scope += n + v;
    put(pair(depth) + "}(" + r + " (" + n + "-1) " + m + ")))) ");
    scope.resize(scope.size() - 2);
    put(std::to_string(c.pick(4)) + " ");
    put(term(depth - 1) + ")");
    return t;
  }

  // A write through an address that strchr gives into a literal, which a
  // letter holds as it is or as tern gave it back, then built-ins of the
  // literal (compiled code works them out once) and tern.  Only letters are
  // written over letters, one byte at a time: a letter already written
  // over is not found, and a write at the address 0 is refused.
  std::string literal_write(int depth) {
    static const char* const literals[] = {"[abc]", "[rst]", "[abcd]"};
    static const char* const written[] = {"65", "66", "88"};
    std::string t;
    auto put = [&](const std::string& part) { t += part; };
    std::string lit = literals[c.pick(3)];
    int at = c.pick(static_cast<int>(lit.size()) - 2);
    std::string l = fresh();
    std::string x = fresh();
    put("(" + l + "{" + (c.pick(2) ? "tern " + lit : lit) + "}");
    std::string target = c.pick(2) ? l : lit;
    std::string address = "(strchr " + target + " " + std::to_string(static_cast<unsigned char>(lit[1 + at])) + ")";
    put(x + "{" + (c.pick(2) ? "refl " + address + " " + written[c.pick(3)]
                             : "memset " + address + " " + written[c.pick(3)] + " 1") + "}");
    // % is the literal, @ the letter, # the position written.
    static const char* const uses[] = {"(cape %)",          "(look (cape %) #)", "((cape %)=(cape @))",
                                       "(tern %)",          "(look % #)",        "(strlen (cape %))",
                                       "(rank (cape %))",   "(strlen %)",        "(raws (tern @) (tern ([]+@)))",
                                       "(raws (tern @) (tern ([]+@)))"};
    std::string use = uses[c.pick(10)];
    std::string text;
    for (char ch : use) text += ch == '%' ? lit : ch == '@' ? l : ch == '#' ? std::to_string(at) : std::string(1, ch);
    scope += l;
    put(c.pick(2) ? "(J " + text + " " : "(" + text + "+");
    put(term(depth - 1) + "))");
    scope.pop_back();
    return t;
  }

  // A lambda of one fresh letter.
  std::string fresh_lambda(int depth) {
    std::string l = fresh();
    scope += l;
    std::string t = l + "\\" + term(depth - 1);
    scope.pop_back();
    return t;
  }

  // A list cell whose rest is a call of a function: in tail position, a
  // loop that builds the list front to back.  Inside a function whose first
  // parameter counts down, it is often guarded by that count, so that the
  // recursion ends with a list as long as the count.
  std::string cons_call(int depth) {
    std::string t;
    auto put = [&](const std::string& part) { t += part; };
    bool counted = !scope.empty() && scope[0] == 'a' && c.pick(2) == 0;
    if (counted) {
      put("((a<1) ");
      put(term(depth - 1) + " ");
    }
    put("(J " + term(depth - 1));
    int f = c.pick(nfuns);
    put(" (" + fun_name(f));
    for (int i = 0; i < arity[f]; ++i) put(" " + (counted && i == 0 ? std::string("(a-1)") : term(depth - 1)));
    put("))");
    return counted ? t + ")" : t;
  }

  std::string list(int depth) {
    switch (c.pick(3)) {
      case 0: return "K";
      case 1: {
        std::string t = "(J " + term(depth) + " ";
        return t + (depth > 0 ? list(depth - 1) : std::string("K")) + ")";
      }
      default: return !scope.empty() ? std::string(1, scope[0]) : std::string("K");
    }
  }

  std::string make() {
    nfuns = 1 + c.pick(4);
    for (int i = 0; i < nfuns; ++i) arity[i] = 1 + c.pick(3);
    std::string main = "K(" + fun_name(0);
    for (int i = 0; i < arity[0]; ++i) main += " " + number();
    std::string text = main + "),id\\f\\f,ap\\f\\x\\f x,tw\\f\\x\\f(f x),apt\\f\\x\\y\\f x y,cns\\h\\t\\n\\c\\c h t,"
                       "bx\\f\\x\\f (x+0),bk\\f\\x\\f (x+0) (x*2),nn\\real(0)/real(0)";
    for (int i = 0; i < nfuns; ++i) {
      scope = std::string("abc").substr(0, static_cast<size_t>(arity[i]));
      current = i;
      text += "," + fun_name(i);
      for (char l : scope) text += std::string("\\") + l;
      text += "\\" + term(2 + c.pick(4));
    }
    current = -1;
    // fp makes a pair and gives it whole to the function in its parameter.
    scope = "a";
    std::string w = fresh();
    text += ",fp\\p\\a\\(" + w + "{" + pair(1 + c.pick(3)) + "}(p " + w + " a))";
    scope.clear();
    text += ",cq\\" + term(1 + c.pick(3));
    text += ",cm()\\" + term(1 + c.pick(3));
    return text;
  }
};

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct outcome {
  bool spent;
  uint64_t polls;  // used
  std::string text;
  std::string listing;  // the compiled functions, disassembled
};

// Runs the program on the term machine with the timed budget (budget 0), or
// with compiled code and a fixed budget.
outcome run(const std::string& program, bool compiled, uint64_t budget, const std::string& trace) {
  std::remove(trace.c_str());
  bug_note_set_path(trace.c_str());
  vm_set_enabled(compiled);
  fuzz_tables::begin_input(true);
  leaf_texts_written = 0;
  tern_forgets = !compiled;
  outcome o{false, 0, "", ""};
  counts_seen.clear();
  report loaded = program_load(str_from_bytes(program.data(), static_cast<int64_t>(program.size())));
  if (!report_ok(loaded)) {
    o.text = "load";
  } else {
    if (budget) eval_set_budget(budget);
    else fuzz_budget::start(step_budget, term_seconds);
    report ran = run_program(0);
    if (compiled)
      for (const vm_code* c : compile_functions()) o.listing += vm_disassemble(*c) + "\n";
    o.spent = eval_budget_spent();
    o.polls = budget ? budget - eval_polls_left() : fuzz_budget::used();
    eval_budget_clear();
    o.text = std::string(str_view(ran.type)) + "|" + std::string(str_view(ran.say)) + "|" + std::string(str_view(ran.vip)) +
             "|" + std::string(str_view(ran.tip));
    if (report_ok(ran)) {
      value result = run_take_result();
      run_clear_definitions();
    }
  }
  fuzz_tables::end_input();
  o.text += "|" + counts_seen + "|" + file_text(trace);
  std::remove(trace.c_str());
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_builtins();
  program_maker m{chooser{data, size}, {}, 1, "", 'd'};
  std::string program = m.make();
  std::string base = "/tmp/vorn-fuzz-compile-" + std::to_string(getpid());
  outcome term = run(program, false, 0, base + "-term.bug");
  if (term.spent) return 0;
  outcome code = run(program, true, 2 * term.polls + 100, base + "-code.bug");
  vm_set_enabled(true);
  if (code.spent || term.text != code.text) {
    std::fprintf(stderr, "program: %s\nterm machine: %s\ncompiled: %s\n", program.c_str(), term.text.c_str(),
                 code.text.c_str());
    std::fprintf(stderr, "compiled code:\n%s", code.listing.c_str());
    __builtin_trap();
  }
  return 0;
}
