#include "driver/banner.h"

#include <cstring>
#include <functional>
#include <string>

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

// Calls put(bytes, n) for the visible form of a text, run by run: the
// plain runs straight from the text, every other byte through a small
// buffer, with the colour changes between them.
template <class Put>
void visible_emit(const unsigned char* p, int64_t n, Put put) {
  unsigned char buf[256];
  int64_t used = 0;
  auto flush = [&] {
    if (used) put(buf, used);
    used = 0;
  };
  auto add = [&](const void* bytes, int64_t k) {
    if (used + k > static_cast<int64_t>(sizeof buf)) flush();
    std::memcpy(buf + used, bytes, static_cast<size_t>(k));
    used += k;
  };
  colour current = colour::plain;
  for (int64_t i = 0; i < n;) {
    colour c = colour_of(p[i]);
    if (c != current) {
      const char* e = escape_of(c);
      add(e, static_cast<int64_t>(std::strlen(e)));
      current = c;
    }
    if (c == colour::plain) {
      int64_t j = i;
      while (j < n && colour_of(p[j]) == colour::plain) ++j;
      flush();
      put(p + i, j - i);
      i = j;
      continue;
    }
    unsigned char g = glyph_of(p[i++]);
    add(&g, 1);
  }
  if (current != colour::plain) add(escape_of(colour::plain), static_cast<int64_t>(std::strlen(escape_of(colour::plain))));
  flush();
}

template <class Put>
void put_text(Put& put, const char* text) {
  put(reinterpret_cast<const unsigned char*>(text), static_cast<int64_t>(std::strlen(text)));
}

template <class Put>
void banner_emit(const report& r, Put put) {
  str head = banner_head(r.type);
  put(str_bytes(head), str_len(head));
  struct line {
    const char* tag;
    const str* field;
  } lines[] = {{" <way> ", &r.way}, {" <vip> ", &r.vip}, {" <tip> ", &r.tip}, {" <say> ", &r.say}};
  for (const line& l : lines) {
    if (str_len(*l.field) == 0) continue;
    put_text(put, l.tag);
    visible_emit(str_bytes(*l.field), str_len(*l.field), put);
    put_text(put, "\n");
  }
}

// Collects emitted bytes into one str.
struct collector {
  std::string text;
  void operator()(const unsigned char* p, int64_t n) { text.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n)); }
  str take() const { return str_from_bytes(text.data(), static_cast<int64_t>(text.size())); }
};

}  // namespace

str str_visible(str text) {
  collector c;
  visible_emit(str_bytes(text), str_len(text), std::ref(c));
  return c.take();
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
  collector c;
  banner_emit(r, std::ref(c));
  return c.take();
}

// The banner goes out as it is made, in chunks of the descriptor output,
// so that its memory stays a few kilobytes however long the fields are.
void report_banner_write(const fdout& out, report r) {
  unsigned char buf[fdout_chunk];
  int64_t used = 0;
  auto put = [&](const unsigned char* p, int64_t n) {
    while (n > 0) {
      if (used == fdout_chunk) {
        fdout_put_bytes(out, buf, used);
        used = 0;
      }
      int64_t k = n < fdout_chunk - used ? n : fdout_chunk - used;
      std::memcpy(buf + used, p, static_cast<size_t>(k));
      used += k;
      p += k;
      n -= k;
    }
  };
  banner_emit(r, put);
  if (used) fdout_put_bytes(out, buf, used);
}
