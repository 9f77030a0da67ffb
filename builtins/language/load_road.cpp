// The built-ins `load` and `road` of run-time loading: `load` yields Z when
// the text fails, `road` the error value of the failure's report, which ends
// the run with its banner.
#include <utility>

#include "builtins/families.h"
#include "builtins/frame.h"
#include "builtins/language/runtime_load.h"
#include "core/machine/report_text.h"

namespace {

value* load_fn(value* out, value* app) {
  builtin_args b(app);
  load_outcome o = load_text(b.arg[0], false);
  if (!o.has_text || !report_ok(o.failure)) return builtin_return(out, leaf_z());
  return builtin_return(out, std::move(o.result));
}

value* road_fn(value* out, value* app) {
  builtin_args b(app);
  load_outcome o = load_text(b.arg[0], true);
  if (!o.has_text) return builtin_return(out, leaf_z());
  if (!report_ok(o.failure)) return builtin_return(out, report_value(report_copy(o.failure)));
  return builtin_return(out, std::move(o.result));
}

}  // namespace

const builtin_row loading_rows[] = {
    {"load", 1, load_fn},
    {"road", 1, road_fn},
    {nullptr, 0, nullptr},
};
