#include "core/reader/checker.h"

#include "core/reader/parser.h"
#include "core/reader/source.h"
#include "support/check.h"
#include "support/fields.h"
#include "support/pod_stack.h"

namespace {

constexpr int64_t top_position = int64_t(1) << 30;

// Position text of a report; positions past 2^30 (texts of more than a
// gigabyte) show as the top value.
str pos_text(int64_t p) { return digit64_text(p < top_position ? p : top_position); }

inline bool is_closer(unsigned char c) { return c == ')' || c == ']' || c == '}'; }
inline bool is_opener(unsigned char c) { return c == '(' || c == '[' || c == '{'; }
inline unsigned char closer_of(unsigned char o) { return o == '(' ? ')' : (o == '[' ? ']' : '}'); }

bool fail(report& out, int64_t& pos, const char* type, str say, int64_t at, str vip) {
  out.say = std::move(say);
  out.type = str_from_text(type);
  out.vip = std::move(vip);
  pos = at;
  return false;
}

str text_of(const char* a, const str& b, const char* c) { return str_cat(str_cat_text(a, b), str_from_text(c)); }

// "<head><kind> at [<position>]."
bool fail_at(report& out, int64_t& pos, const char* head, unsigned char bracket, int64_t at) {
  str say = str_cat(str_from_text(head), bracket_kind(bracket));
  say = str_cat(say, text_of(" at [", pos_text(at), "]."));
  return fail(out, pos, "match", std::move(say), at, pos_text(at));
}

bool fail_way_out(const str& text, report& out) {
  out.say = str_from_text(
      "Programmatically generated error. The first character in the program is right wing. This error can be used "
      "by the road function to exit the program immediately with a short message.");
  out.type = str_from_text("error");
  out.tip = str_sub(text, 1, 72);
  return false;
}

// Pairs the brackets left to right.  Inside bracket data only '[' and ']'
// count.  Brackets nest as deep as memory lets.
bool pair_brackets(const str& text, report& out, int64_t& pos) {
  const unsigned char* t = str_bytes(text);
  int64_t n = str_len(text);
  pod_stack<int64_t> open;
  for (int64_t i = 0; i < n; ++i) {
    unsigned char c = t[i];
    if (!open.empty() && t[open.back()] == '[') {
      if (c == '[') open.push_back(i);
      else if (c == ']') open.pop_back();
    } else if (is_opener(c)) {
      open.push_back(i);
    } else if (is_closer(c)) {
      if (open.empty()) {
        if (i == 0 && c == '}') return fail_way_out(text, out);
        return fail_at(out, pos, "Dangling right-", c, i);
      }
      int64_t p = open.back();
      if (closer_of(t[p]) != c) {
        str say = str_cat(text_of("'", str_of_char(t[p]), "' at ["), pos_text(p));
        say = str_cat(say, text_of("] doesn't fit '", str_of_char(c), "' at ["));
        say = str_cat(say, text_of("", pos_text(i), "]."));
        out.tip = pos_text(i);
        return fail(out, pos, "match", std::move(say), p, pos_text(p));
      }
      open.pop_back();
    }
  }
  if (!open.empty()) return fail_at(out, pos, "Dangling left-", t[open.back()], open.back());
  return true;
}

// Right to left over balanced text.  The stack holds closers and, above a
// ')', the leftmost comma met so far directly inside that group.  A group
// holding such a comma must be a call list.
bool check_commas(const str& text, report& out, int64_t& pos) {
  const unsigned char* t = str_bytes(text);
  pod_stack<int64_t> stack;
  for (int64_t i = str_len(text) - 1; i >= 0; --i) {
    unsigned char c = t[i];
    if (c == ']') {
      i = match_bracket_at(text, i);  // nothing inside bracket data counts
    } else if (c == ')' || c == '}') {
      stack.push_back(i);
    } else if (c == ',') {
      if (stack.empty() || t[stack.back()] == '}') continue;
      if (t[stack.back()] == ')') stack.push_back(i);
      else stack.back() = i;
    } else if (c == '{') {
      CHECK_B(!stack.empty());
      stack.pop_back();
    } else if (c == '(') {
      CHECK_B(!stack.empty());
      if (t[stack.back()] == ',') {
        int64_t comma = stack.back();
        if (i == 0 || !call_list_follows(t[i - 1])) {
          str say = text_of("Comma at [", pos_text(comma), "] is not part of a valid call list.");
          return fail(out, pos, "comma", std::move(say), comma, pos_text(comma));
        }
        stack.pop_back();
      }
      CHECK_B(!stack.empty());
      stack.pop_back();
    }
  }
  return true;
}

}  // namespace

str bracket_kind(unsigned char c) {
  switch (c) {
    case '(':
    case ')':
      return str_from_text("parenthesis");
    case '[':
    case ']':
      return str_from_text("bracket");
    case '{':
    case '}':
      return str_from_text("wing");
    default:
      assert_fail("b", __LINE__);
  }
}

bool source_check_brackets(str text, report& out, int64_t& pos) {
  return pair_brackets(text, out, pos) && check_commas(text, out, pos);
}
