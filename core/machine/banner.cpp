#include "core/machine/banner.h"

#include "support/rope.h"

namespace {

enum class colour { plain, green, red };

colour colour_of(unsigned b) {
  if (b >= 33 && b <= 126) return colour::plain;
  if (b >= 161 && b <= 254) return colour::red;
  return colour::green;
}

const char* escape_of(colour c) {
  switch (c) {
    case colour::plain: return "\x1b[m";
    case colour::green: return "\x1b[32m";
    case colour::red: return "\x1b[31m";
  }
  return "";
}

// One printable glyph for every byte; with its colour no two bytes look
// alike.
unsigned char glyph_of(unsigned b) {
  static const char high[] = "~!@#$%^&*<>-|+/=\\.`'\":;?0123456789";    // 127 .. 160
  static const char low[] = "]JABCDEFGHI,KLMNOPQRSTUVWXYZ(){}[";        // 255, 0 .. 31
  if (b >= 33 && b <= 126) return static_cast<unsigned char>(b);
  if (b >= 161 && b <= 254) return static_cast<unsigned char>(b - 128);
  if (b == 32) return ' ';
  if (b >= 127 && b <= 160) return static_cast<unsigned char>(high[b - 127]);
  return static_cast<unsigned char>(low[(b + 1) & 0xff]);
}

}  // namespace

str str_visible(str text) {
  rope_builder b;
  colour current = colour::plain;
  for (int64_t i = 0; i < str_len(text); ++i) {
    unsigned byte = str_bytes(text)[i];
    colour c = colour_of(byte);
    if (c != current) {
      b.add_text(escape_of(c));
      current = c;
    }
    b.add_char(glyph_of(byte));
  }
  if (current != colour::plain) b.add_text(escape_of(colour::plain));
  return b.take();
}

str banner_head(const str& word) {
  rope_builder b;
  b.add_text("                        /\\\n");
  b.add_text("\\/\\oh [");
  b.add(word);
  b.add_text("]     /\\   /  \\\n");
  b.add_text("/\\uck_________/\\_/  \\_/    \\_\n");
  return b.take();
}

str report_banner(report r) {
  rope_builder b;
  b.add(banner_head(r.type));
  struct line {
    const char* tag;
    const str* field;
  } lines[] = {{" <way> ", &r.way}, {" <vip> ", &r.vip}, {" <tip> ", &r.tip}, {" <say> ", &r.say}};
  for (const line& l : lines) {
    if (str_len(*l.field) == 0) continue;
    b.add_text(l.tag);
    b.add(str_visible(*l.field));
    b.add_text("\n");
  }
  return b.take();
}
