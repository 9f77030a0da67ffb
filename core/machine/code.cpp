#include "core/machine/code.h"

#include <cstdio>

namespace {

struct op_info {
  const char* name;
  const char* fields;
};

constexpr op_info ops_info[] = {
#define VM_OPCODE_INFO(name, fields) {#name, fields},
    VM_OPCODES(VM_OPCODE_INFO)
#undef VM_OPCODE_INFO
};
static_assert(sizeof ops_info / sizeof ops_info[0] == op_count, "an entry for every instruction");

vm_int_op plain_ops[vm_fast_less] = {};
// Per comparison (less to diff) its answers by order, bit 0 for less, bit 1
// for equal, bit 2 for greater; 0 until handed over.
unsigned char answers_by_order[vm_fast_diff - vm_fast_less + 1] = {};

// A short text of a term for the disassembly: "(f x)" for applications,
// printable bytes of leaves, cut after `room` characters.
void term_brief(const cell* c, std::string& out, size_t room, int depth) {
  if (out.size() > room) return;
  if (!cell_is_leaf(c)) {
    if (depth > 12) {
      out += "(..)";
      return;
    }
    out += '(';
    term_brief(cell_left(c), out, room, depth + 1);
    out += ' ';
    term_brief(cell_right(c), out, room, depth + 1);
    out += ')';
    return;
  }
  str t = leaf_text(value_of(const_cast<cell*>(c)));
  int64_t n = str_len(t);
  const unsigned char* b = str_bytes(t);
  for (int64_t i = 0; i < n && i < 24; ++i) {
    if (b[i] >= 0x21 && b[i] < 0x7f) {
      out += static_cast<char>(b[i]);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b[i]);
      out += hex;
    }
  }
  if (n > 24) out += "..";
}

std::string operand_text(int32_t o) {
  char buf[32];
  if (o < vm_const)
    std::snprintf(buf, sizeof buf, "r%d%s", o & vm_reg_mask, o & vm_move_bit ? "!" : "");
  else
    std::snprintf(buf, sizeof buf, "%c%d", o & vm_tmpl ? 't' : 'c', o & vm_index_mask);
  return buf;
}

std::string name_of(const str& s) { return std::string(str_view(s)); }

std::string field_text(const vm_code& code, char kind, int32_t w) {
  char buf[32];
  switch (kind) {
    case 'o': return operand_text(w);
    case 'd':
    case 'r': std::snprintf(buf, sizeof buf, "r%d", w); return buf;
    case 'L': std::snprintf(buf, sizeof buf, "@%d", w); return buf;
    case 's': std::snprintf(buf, sizeof buf, "s%d", w); return buf;
    case 'i': return w == call_forced ? "forced" : "waiting";
    case 'g':
      if (w >= 0 && static_cast<size_t>(w) < code.globals.size()) return name_of(code.globals[static_cast<size_t>(w)].name);
      break;
    case 'b':
      if (w >= 0 && static_cast<size_t>(w) < code.builtins.size()) {
        std::string t;
        term_brief(code.builtins[static_cast<size_t>(w)].leaf.c, t, 40, 0);
        return t;
      }
      break;
    default: break;
  }
  std::snprintf(buf, sizeof buf, "%d", w);
  return buf;
}

}  // namespace

const char* vm_op_name(int32_t op) { return op >= 0 && op < op_count ? ops_info[op].name : "?"; }
const char* vm_op_fields(int32_t op) { return op >= 0 && op < op_count ? ops_info[op].fields : ""; }

int vm_op_length(const int32_t* ip) {
  const char* f = vm_op_fields(ip[0]);
  int len = 1, count_at = -1;
  for (; *f && *f != '*'; ++f, ++len)
    if (*f == 'n') count_at = len;
  if (*f == '*') len += ip[count_at];
  return len;
}

std::string vm_disassemble(const vm_code& code) {
  std::string out;
  char buf[64];
  std::snprintf(buf, sizeof buf, "params %d regs %d\n", code.nparams, code.nregs);
  out += buf;
  const int32_t* ops = code.ops.data();
  size_t n = code.ops.size();
  for (size_t pc = 0; pc < n;) {
    const int32_t* ip = ops + pc;
    if (ip[0] < 0 || ip[0] >= op_count) {
      std::snprintf(buf, sizeof buf, "%4zu ? %d\n", pc, ip[0]);
      out += buf;
      break;
    }
    std::snprintf(buf, sizeof buf, "%4zu %s", pc, vm_op_name(ip[0]));
    out += buf;
    const char* f = vm_op_fields(ip[0]);
    int i = 1;
    for (; *f && *f != '*'; ++f, ++i) {
      out += ' ';
      out += field_text(code, *f, ip[i]);
    }
    if (*f == '*') {
      int count = vm_op_length(ip) - i;
      for (int j = 0; j < count; ++j) {
        out += ' ';
        out += field_text(code, f[1], ip[i + j]);
      }
    }
    out += '\n';
    pc += static_cast<size_t>(vm_op_length(ip));
  }
  for (size_t c = 0; c < code.consts.size(); ++c) {
    std::snprintf(buf, sizeof buf, "c%zu = ", c);
    out += buf;
    term_brief(code.consts[c].c, out, out.size() + 72, 0);
    out += '\n';
  }
  for (size_t t = 0; t < code.templates.size(); ++t) {
    std::snprintf(buf, sizeof buf, "t%zu = ", t);
    out += buf;
    term_brief(code.templates[t].term.c, out, out.size() + 72, 0);
    for (int32_t u : code.templates[t].regs) {
      std::snprintf(buf, sizeof buf, " %c:r%d%s", static_cast<char>(u >> 16), u & vm_reg_mask,
                    u & vm_move_bit ? "!" : "");
      out += buf;
    }
    out += '\n';
  }
  return out;
}


int vm_fast_of(const str& name) {
  static const char* const names[vm_fast_count] = {"plus", "dash", "mult", "over", "cent",
                                                   "less", "gteq", "same", "diff", "cork"};
  for (int i = 0; i < vm_fast_count; ++i)
    if (str_is(name, names[i])) return i;
  return -1;
}

void vm_fast_set_plain(const vm_int_op* plain) {
  for (int i = 0; i < vm_fast_less; ++i) plain_ops[i] = plain[i];
}

void vm_fast_set_answers(const unsigned char* answers) {
  for (int i = 0; i <= vm_fast_diff - vm_fast_less; ++i) answers_by_order[i] = answers[i];
}

vm_opcode vm_jump_opcode(int which) {
  if (!vm_fast_is_comparison(which)) return op_cmpj;
  switch (answers_by_order[which - vm_fast_less]) {
    case 0b001: return op_jlt;
    case 0b110: return op_jge;
    case 0b010: return op_jeq;
    case 0b101: return op_jne;
  }
  return op_cmpj;
}

vm_opcode vm_fast_opcode(int which) {
  if (which < 0 || which >= vm_fast_less) return op_fastop;
  switch (plain_ops[which]) {
    case vm_int_add: return op_add;
    case vm_int_sub: return op_sub;
    case vm_int_mul: return op_mul;
    case vm_int_floor_div:
    case vm_int_magnitude_rem:
    case vm_int_call: break;
  }
  return op_fastop;
}
