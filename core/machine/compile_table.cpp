// The table of compiled code: which code belongs to which definition and
// to which closed lambda, the lambdas called once so far, and every
// function compiled, kept until the tables are reset.
#include "core/machine/compile_table.h"

#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/machine/compile.h"
#include "core/machine/compile_parts.h"
#include "core/machine/machine_state.h"
#include "core/terms/annotate.h"
#include "core/terms/names.h"
#include "core/terms/program_state.h"

// Named outside this file by the machine's state, which holds it.
// The code of a kept lambda, by the count of binders it takes at once.
struct lambda_codes {
  vm_code* code[compile_lambda_binders] = {};
  bool tried[compile_lambda_binders] = {};
};

struct code_table {
  std::unordered_map<const cell*, vm_code*> definitions;
  std::unordered_map<const cell*, lambda_codes> lambdas;
  // The definitions asked for last, by a few bits of their address: a call
  // of a value asks at every call, and one call site may see several
  // functions in turn (f (g x) in a composition), which a look-up in the
  // map would cost each time.
  struct recent_definition {
    const cell* key = nullptr;
    vm_code* code = nullptr;
  };
  static constexpr size_t recent_count = 256;
  recent_definition recent[recent_count];
  // Lambdas called once so far that may be kept, with the cells each
  // holds: held, so that the address stays the same lambda's until its
  // second call (a lambda that the program drops would leave it to the
  // next one made, which a loop makes at every step), and let go oldest
  // first past a bound, after which a call counts as a first one again.
  std::unordered_map<const cell*, int64_t> once;
  std::deque<const cell*> once_order;
  size_t once_cells = 0;
  // Lambdas not to compile, by address only: they hold what must die with
  // them (a value a writer may change in place), or too much, or letters.
  // A freed one's address that another lambda takes only keeps that one
  // from being compiled.  Emptied when it grows past the limit.
  std::unordered_set<const cell*> refused;
  // The lambda whose first call the last request noted, when its caller
  // hands a call without code on to the term machine: that asks again for
  // the same call.
  const cell* first_call = nullptr;
  // The cells that the kept lambdas hold, as the walk counted them.
  size_t lambda_cells = 0;
  std::vector<vm_code*> all;
};

namespace {

// Kept in the machine's state (the reset empties it); never destroyed.
code_table& table() {
  code_table*& t = machine_state_global.code;
  if (!t) t = new code_table();
  return *t;
}

}  // namespace

namespace {
constinit compile_observer observer{};
}  // namespace

void compile_observe(compile_observer o) { observer = o; }

void compile_table_add(vm_code* code) {
  table().all.push_back(code);
  if (observer.compiled) observer.compiled(code);
}

const vm_code* compile_definition(cell* def) {
  code_table& t = table();
  code_table::recent_definition& r = t.recent[(reinterpret_cast<uintptr_t>(def) >> 4) % code_table::recent_count];
  if (r.key == def) return r.code;
  auto it = t.definitions.find(def);
  if (it != t.definitions.end()) {
    r = {def, it->second};
    return it->second;
  }
  int k = static_cast<int>(cell_lambda_count(def));
  unsigned char letters[16];
  cell* body = def;
  bool ok = k >= 1 && k <= 10;
  for (int i = 0; ok && i < k; ++i) {
    ok = leaf_letter(cell_right(cell_left(body)), &letters[i]);
    body = cell_right(body);
  }
  vm_code* code = ok ? compile_function(def, k, body, letters) : nullptr;
  cell_retain(def);  // the key stays a unique cell while the table holds it
  t.definitions[def] = code;
  r = {def, code};
  return code;
}

namespace {

// How many cells a kept lambda may hold, and all of them together.
constexpr int64_t lambda_cell_limit = 2048;
constexpr size_t lambda_cells_limit = size_t(1) << 20;

// The cells of a closed lambda, counted along every path up to the limit
// (-1 past it), or -1 when it holds a leaf that a writer may change in place
// when it finds it unshared (a byte string, bracket data, an array).  Only a
// lambda without such leaves may be kept: the references that the table
// holds would make them shared for good, where the term machine frees the
// lambda once the program drops it.
int64_t lambda_cells_kept(const cell* lam) {
  std::vector<const cell*> todo{lam};
  int64_t n = 0;
  while (!todo.empty()) {
    const cell* c = todo.back();
    todo.pop_back();
    if (++n > lambda_cell_limit) return -1;
    if (cell_is_leaf(c)) {
      unsigned t = leaf_tag(c);
      if (t == tags::post || t == tags::bracket || t == tags::cray) return -1;
      continue;
    }
    todo.push_back(cell_right(c));
    todo.push_back(cell_left(c));
  }
  return n;
}

}  // namespace

namespace {

// The code of the closed lambda lam for its first n binders at once, which
// must be distinct letters; null when it has none.
vm_code* lambda_code(cell* lam, int n) {
  unsigned char letters[compile_lambda_binders];
  cell* body = lam;
  for (int i = 0; i < n; ++i) {
    if (value_form(body) != form::lambda || !leaf_letter(cell_right(cell_left(body)), &letters[i])) return nullptr;
    for (int j = 0; j < i; ++j)
      if (letters[j] == letters[i]) return nullptr;
    body = cell_right(body);
  }
  return compile_function(lam, n, body, letters);
}

// Lambdas held since their first call: at most this many, holding at most
// this many cells in all.
constexpr size_t once_limit = 256;
constexpr size_t once_cells_limit = size_t(1) << 16;

void refuse(code_table& t, const cell* lam) {
  if (t.refused.size() >= compile_lambda_limit) t.refused.clear();
  t.refused.insert(lam);
}

// The first call of lam: held until its second when it may be kept, else
// refused.
void first_call(code_table& t, cell* lam) {
  int64_t cells = lambda_cells_kept(lam);
  if (cells < 0 || !value_is_closed(lam)) {
    refuse(t, lam);
    return;
  }
  cell_retain(lam);
  t.once.emplace(lam, cells);
  t.once_order.push_back(lam);
  t.once_cells += static_cast<size_t>(cells);
  // The oldest are let go.  An address in the order whose lambda left the
  // table (kept or refused) and came back as another's only lets that one
  // go early.
  while (t.once.size() > once_limit || t.once_cells > once_cells_limit) {
    const cell* old = t.once_order.front();
    t.once_order.pop_front();
    auto it = t.once.find(old);
    if (it == t.once.end()) continue;
    t.once_cells -= static_cast<size_t>(it->second);
    t.once.erase(it);
    cell_release(const_cast<cell*>(old));
  }
  if (t.once_order.size() > 4 * once_limit) {
    // Addresses of lambdas that left the table: dropped from the order.
    std::deque<const cell*> live;
    for (const cell* c : t.once_order)
      if (t.once.count(c)) live.push_back(c);
    t.once_order.swap(live);
  }
}

}  // namespace

const vm_code* compile_lambda(cell* lam, int n, bool* kept, bool handed_on) {
  code_table& t = table();
  *kept = false;
  if (n < 1 || n >= compile_lambda_binders) return nullptr;
  auto it = t.lambdas.find(lam);
  if (it != t.lambdas.end()) {
    *kept = true;
    lambda_codes& codes = it->second;
    if (!codes.tried[n]) {
      codes.tried[n] = true;
      codes.code[n] = lambda_code(lam, n);
    }
    return codes.code[n];
  }
  if (t.lambdas.size() >= compile_lambda_limit) return nullptr;
  // The request that follows a first call's at once is that same call,
  // asked again where it goes on: it is no second call.
  bool same_call = t.first_call == lam;
  t.first_call = nullptr;
  if (same_call || t.refused.count(lam)) return nullptr;
  auto once = t.once.find(lam);
  if (once == t.once.end()) {
    first_call(t, lam);
    if (handed_on) t.first_call = lam;
    return nullptr;
  }
  // Its second call: compiled and kept when it may be.  The reference
  // that the table held since the first call is the kept lambda's.
  int64_t cells = once->second;
  t.once.erase(once);
  t.once_cells -= static_cast<size_t>(cells);
  vm_code* code = t.lambda_cells + static_cast<size_t>(cells) <= lambda_cells_limit ? lambda_code(lam, n) : nullptr;
  if (!code) {
    refuse(t, lam);
    cell_release(lam);
    return nullptr;
  }
  lambda_codes& codes = t.lambdas[lam];
  codes.tried[n] = true;
  codes.code[n] = code;
  t.lambda_cells += static_cast<size_t>(cells);
  *kept = true;
  return code;
}

size_t compile_lambdas_held() { return table().lambdas.size(); }

size_t compile_lambdas_seen() { return table().once.size() + table().refused.size(); }

std::vector<const vm_code*> compile_functions() {
  const std::vector<vm_code*>& all = table().all;
  return {all.begin(), all.end()};
}

namespace {

// Forgets which code belongs to which definition or lambda, and gives the
// keys' references back.
void forget_keys(code_table& t) {
  for (auto& [c, code] : t.definitions) cell_release(const_cast<cell*>(c));
  for (auto& [c, code] : t.lambdas) cell_release(const_cast<cell*>(c));
  t.definitions.clear();
  for (code_table::recent_definition& r : t.recent) r = {};
  t.lambdas.clear();
  for (auto& [c, cells] : t.once) cell_release(const_cast<cell*>(c));
  t.once.clear();
  t.once_order.clear();
  t.once_cells = 0;
  t.refused.clear();
  t.first_call = nullptr;
  t.lambda_cells = 0;
}

}  // namespace

void compile_retire() {
  code_table& t = table();
  forget_keys(t);
  for (vm_code* code : t.all)
    for (vm_site& site : code->sites) site = {};
  if (observer.retiring) observer.retiring();
}

void compile_forget() {
  code_table& t = table();
  parts_forget();
  forget_keys(t);
  if (observer.forgetting) observer.forgetting();
  for (vm_code* code : t.all) delete code;
  t.all.clear();
}

// A reset of the program tables frees the code compiled from their
// definitions.  Registered while the process starts.
namespace {
const bool compile_reset_registered = [] {
  program_reset_hook_add(compile_forget);
  return true;
}();
}  // namespace
