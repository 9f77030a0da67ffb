#include "core/machine/machine.h"

#include <vector>

#include "core/machine/call.h"
#include "core/machine/compile.h"
#include "core/machine/continuation.h"
#include "core/machine/reduce.h"
#include "core/machine/subst.h"
#include "core/machine/vm.h"
#include "core/terms/definitions.h"
#include "core/terms/annotate.h"
#include "core/terms/program_state.h"
#include "core/terms/shapes.h"
#include "support/fdout.h"

namespace {

// The function part g of c is evaluated first; c's argument waits.
void evaluate_function_part(frame_stack& k, cell* c, value& x) {
  k.push_back({value_of(cell_right(c)), frame_kind::arg, 0});
  x = value_of(cell_left(c));
}

// A final function part that is itself (T q) means the same as a waiting
// argument frame for q; it is kept as one so that the affine shortcut sees
// it as such.
void push_fun(frame_stack& k, cell* g) {
  if (cell_is_waiting_arg(g)) {
    k.push_back({value_of(cell_right(g)), frame_kind::arg, 0});
  } else {
    k.push_back({value_of(g), frame_kind::fun, 0});
  }
}

// Pops the continuation's top frame onto the final value x.
value pop_frame(frame_stack& k, value x) {
  frame fr = std::move(k.back());
  k.pop_back();
  switch (fr.kind) {
    case frame_kind::arg:
      if (thrush_is_prelude()) return app_make(std::move(x), std::move(fr.f));
      return app_make(app_make(leaf_of_tag(tags::thrush), std::move(fr.f)), std::move(x));
    case frame_kind::fun:
      return app_make(std::move(fr.f), std::move(x));
    case frame_kind::bind:
      return value_subst(std::move(fr.f), std::move(x), fr.letter);
    case frame_kind::code:
    case frame_kind::hole:
      break;
  }
  return x;
}

// Affine shortcut: a partial application with an affine head that still
// takes e arguments, under e waiting argument frames, takes them at once.
bool take_waiting_args(frame_stack& k, int64_t e, value& x) {
  if (static_cast<int64_t>(k.size()) < e) return false;
  for (int64_t i = 0; i < e; ++i)
    if (k[k.size() - 1 - static_cast<size_t>(i)].kind != frame_kind::arg) return false;
  for (int64_t i = 0; i < e; ++i) {
    x = app_make(std::move(x), std::move(k.back().f));
    k.pop_back();
  }
  return true;
}

void reduce_into(continuation& k, value& x) {
  reduct r = eval_reduce(std::move(x));
  if (r.drop) k.clear();
  x = std::move(r.next);
}

}  // namespace

// ---- the machine's state ----------------------------------------------------

void set_interrupt_procedure(interrupt_procedure p) { machine_state_global.on_interrupt = p; }

void eval_set_budget(uint64_t polls, budget_renewal renew) {
  machine_state& m = machine_state_global;
  m.polls_left = polls;
  m.renewal = renew;
  // A look at held trace records that was due comes as soon again.
  m.polls_parked = 0;
  if (m.records_due && bug_note_wake) bug_note_wake(bug_note_poll_period);
}

void eval_budget_clear() { eval_set_budget(UINT64_MAX); }

bool eval_budget_spent() {
  const machine_state& m = machine_state_global;
  return m.polls_left == 0 && m.polls_parked == 0 && !m.records_due;
}

uint64_t eval_steps_taken() { return machine_state_global.steps; }

namespace {
// The outermost evaluation drops code compiled for definitions that the
// tables no longer hold (they changed since it was compiled): nothing can
// be running it.
struct evaluation_scope {
  evaluation_scope() {
    machine_state& m = machine_state_global;
    if (m.evaluations++ == 0 && m.compiled_for != definitions_generation()) {
      compile_forget();
      m.compiled_for = definitions_generation();
    }
  }
  ~evaluation_scope() { --machine_state_global.evaluations; }
};
}  // namespace

void eval_definitions_replaced() {
  definitions_touch();
  compile_retire();
}

value eval(value term) {
  evaluation_scope scope;
  uint64_t& steps = machine_state_global.steps;
  // An evaluation inside another (run-time loading's) usually stays
  // small: its stack starts on a light chunk.
  continuation cont(machine_state_global.evaluations > 1);
  frame_stack& k = cont.frames;
  value x = std::move(term);
  for (;;) {
    if (eval_poll()) return leaf_of_tag(tags::fail);
    cell* c = x.c;
    if (value_is_final(c)) {
      if (k.empty()) return x;
      ++steps;
      frame_kind top = k.back().kind;
      if (top == frame_kind::code || top == frame_kind::hole) vm_resume(cont, x);
      else x = pop_frame(k, std::move(x));
      continue;
    }
    ++steps;
    int64_t e = cell_arity(c);
    if (e < 0) {
      // Over-applied: each argument waits in a frame while the function part
      // is evaluated.  Consecutive descents are taken in one go.
      do {
        k.push_back({value_of(cell_right(c)), frame_kind::arg, 0});
        c = cell_left(c);
        ++steps;
      } while (!cell_is_leaf(c) && cell_annotated(c) && !cell_is_zits_mark(c) && cell_arity(c) < 0);
      --steps;
      // A head that names a final definition (an operator's built-in, a
      // memoised constant) is replaced by it in the same step.
      const value* d = cell_is_leaf(c) ? final_definition(c) : nullptr;
      x = d ? *d : value_of(c);
    } else if (e == 0) {
      if (cell_is_leaf(c)) {
        if (const value* d = final_definition(c)) x = *d;
        else reduce_into(cont, x);
      } else if (!cell_pending(c) || head_is_affine(c)) {
        if (!vm_try_enter(cont, x)) reduce_into(cont, x);
      } else if (value_form(c) == form::brace) {
        cell* b = cell_right(cell_left(c));
        if (value_is_final(b)) {
          reduce_into(cont, x);
        } else {
          unsigned char letter = static_cast<unsigned char>(leaf_tag(cell_right(cell_left(cell_left(c)))));
          k.push_back({value_of(cell_right(c)), frame_kind::bind, letter});
          x = value_of(b);
        }
      } else {
        cell* g = cell_left(c);
        if (!cell_is_zits_mark(g) && cell_pending(g)) {
          evaluate_function_part(k, c, x);
        } else {
          push_fun(k, g);
          x = value_of(cell_right(c));
        }
      }
    } else {
      if (head_is_affine(c) && take_waiting_args(k, e, x)) {
        reduce_into(cont, x);
      } else {
        cell* g = cell_left(c);
        if (value_is_final(g)) {
          push_fun(k, g);
          x = value_of(cell_right(c));
        } else {
          evaluate_function_part(k, c, x);
        }
      }
    }
  }
}
