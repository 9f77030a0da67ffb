#include "core/reader/prelude.h"

#include <string>
#include <vector>

#include "core/reader/parser.h"
#include "core/terms/registry.h"
#include "core/reader/source.h"
#include "core/terms/definitions.h"
#include "core/terms/intern.h"
#include "core/terms/names.h"
#include "core/terms/shapes.h"
#include "support/fields.h"

namespace {

// The prelude: the 26 combinators named by capital letters, the three
// syntax characters, the boolean operators and the operator bindings.  The
// text is a comma before each piece.
const char* const prelude_pieces[] = {
    "A\\a\\aS BKK",
    "B\\a\\b\\c\\a b(c)",
    "C\\a\\b\\c\\a c b",
    "D\\a\\b\\c\\d\\a b c(d)",
    "E\\a\\b\\c\\d\\e\\a b c(d)e",
    "F\\a\\b\\Vb a",
    "G\\a\\b\\Lb VKZ VH(V(Va(Qb),Va(Rb)))",
    "H\\a\\I",
    "I\\a\\a",
    "J\\a\\b\\c\\Va b",
    "K\\a\\b\\a",
    "L\\a\\aK K(KH)",
    "M\\a\\a a",
    "N\\a\\K",
    "O\\a\\b\\b a(b)",
    "P\\a\\a XS I",
    "Q\\a\\aZK",
    "R\\a\\aZH",
    "U\\a\\b\\c\\d\\e\\e(Va b,Vc d)",
    "S\\a\\b\\c\\a c b(c)",
    "T\\a\\b\\b a",
    "V\\a\\b\\c\\c a b",
    "W\\a\\b\\a b b",
    "Z\\a\\Z",
    "X\\a\\b\\c\\d\\Vb a(d)c",
    "Y\\a\\b\\a Ya b",
    "[\\]\\a\\b\\c\\Z",
    "[{]\\a\\b\\c\\Z",
    "[`]\\a\\Z",
    "[!]\\p\\   p H K",
    "[&]\\q\\r\\q r H",
    "[|]\\q\\r\\q K r",
    "[+]\\plus",
    "[-]\\dash",
    "[*]\\mult",
    "[/]\\over",
    "[%]\\cent",
    "[^]\\powa",
    "[<]\\less",
    "[>]\\gteq",
    "[=]\\same",
    "[#]\\diff",
    "[$]\\buck",
    "[~]\\wave",
    "[.]\\T",
    "[@]\\T",
    "[:]\\I",
    "[?]\\I",
    "[;]\\I",
    "[']\\I",
    "[\"]\\I",
    "[,]\\I",
};

const std::string& prelude_string() {
  static const std::string text = [] {
    std::string t;
    for (const char* p : prelude_pieces) {
      t += ',';
      t += p;
    }
    return t;
  }();
  return text;
}

// The placeholder definition of a built-in of the given arity: a chain of
// as many one-letter lambdas, a outermost, around the body Z, so that the
// annotation knows when a call of the built-in is saturated.
value builtin_placeholder(int arity) {
  value body = leaf_of_tag(tags::fail);
  for (int i = arity - 1; i >= 0; --i) {
    char letter[2] = {static_cast<char>('a' + i), 0};
    body = apply2(leaf_of_tag(tags::lambda), leaf_from_cstr(letter), std::move(body));
  }
  return body;
}

// Gives every built-in name its placeholder; an entry of the same name is
// replaced.  The placeholders of one arity are equal terms and share their
// cells, as the linker's interning would make them share anyway: a few
// chains instead of one per built-in.
void define_builtin_placeholders() {
  cellmap& defs = definitions_get();
  std::vector<value> by_arity;
  for (builtinmap_node* it = builtins_get().begin(); it;) {
    builtinmap_node* n = tree_next(it);
    size_t arity = n->val.arity;
    if (arity >= by_arity.size()) by_arity.resize(arity + 1);
    if (!by_arity[arity].c) by_arity[arity] = builtin_placeholder(static_cast<int>(arity));
    defs.at(n->key) = by_arity[arity];
  }
}

}  // namespace

const char* prelude_text() { return prelude_string().c_str(); }
int64_t prelude_length() { return static_cast<int64_t>(prelude_string().size()); }

void program_tables_release() {
  intern_clear();
  program_state_reset();
}

void program_load_prelude() {
  program_state_reset();
  cellmap& defs = definitions_get();
  builtins_get();
  str text = source_squeeze(str_from_bytes(prelude_text(), prelude_length()));
  poslist commas = source_separators(text, ",");
  while (!commas.empty()) {
    value term = parse_text(field_next(commas, text));
    value binder = value_right(value_left(term));
    str key = name_unbracket(leaf_text(binder));
    defs.at(std::move(key)) = value_right(term);
  }
  define_builtin_placeholders();
  cellmap& snap = prelude_snapshot_get();
  snap = defs.clone();
}
