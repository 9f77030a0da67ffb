// The frame of the C bindings: argument classes and their conversions,
// result classes, Z before anything is called; and the registry's rows for
// the C library, byte access and socket built-ins.
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "builtins/binding.h"
#include "builtins/families.h"
#include "core/numbers/hint.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class Binding : public BuiltinTest {};

// What the probe bindings below received, and how often they ran.
int calls = 0;
int64_t got_int = 0;
uint64_t got_nat = 0;
double got_real = 0;
std::string got_text;
int64_t got_size = 0;
const void* got_pointer = nullptr;

value run(handler fn, std::vector<value> args) {
  value app = leaf_from_cstr("probe");
  for (value& a : args) app = app_make(std::move(app), std::move(a));
  value out;
  fn(&out, &app);
  EXPECT_EQ(app.c, nullptr);
  return out;
}

c_int take_int(c_int a) {
  ++calls;
  got_int = a.v;
  return a;
}
c_int take_int32(c_int a) {
  ++calls;
  return c_int{a.i32()};
}
c_uint take_u32(c_int a) {
  ++calls;
  return c_uint{a.u32()};
}
c_uint take_size(c_int a) {
  ++calls;
  return c_uint{static_cast<uint64_t>(a.v)};
}
c_uint take_nat(c_nat a) {
  ++calls;
  got_nat = a.v;
  return c_uint{a.v};
}
c_real take_real(c_real a) {
  ++calls;
  got_real = a.v;
  return a;
}
void take_text(c_text t) {
  ++calls;
  got_pointer = t.p;
  got_size = t.size;
  got_text = t.size >= 0 ? std::string(t.p, static_cast<size_t>(t.size)) : "";
  // Text storage ends with a NUL.
  if (t.size >= 0) {
    EXPECT_EQ(t.p[t.size], '\0');
  }
}
c_bool take_text_or_null(c_text_or_null t) {
  ++calls;
  return c_bool{t.p == nullptr};
}
c_int take_three(c_int a, c_text b, c_real c) {
  ++calls;
  return c_int{a.v + static_cast<int64_t>(b.size) + static_cast<int64_t>(c.v)};
}
c_int nothing() {
  ++calls;
  return c_int{7};
}

std::string shown(handler fn, value arg) { return show(run(fn, {std::move(arg)})); }

TEST_F(Binding, IntegersArriveModulo2To64AndNarrowTo32Bits) {
  handler h = c_binding<take_int>;
  EXPECT_EQ(shown(h, num("18446744073709551617")), "1");
  EXPECT_EQ(shown(h, num(-1)), "01");
  EXPECT_EQ(shown(h, num("9223372036854775808")), "09223372036854775808");
  EXPECT_EQ(shown(h, leaf("K")), "0");
  EXPECT_EQ(shown(h, bit_list("K")), shown(h, num(0)));
  EXPECT_EQ(shown(c_binding<take_int32>, num("4294967303")), "7");
  EXPECT_EQ(shown(c_binding<take_int32>, num("2147483648")), "02147483648");
  EXPECT_EQ(shown(c_binding<take_u32>, num(-1)), "4294967295");
}

TEST_F(Binding, NaturalsRefuseNegativeIntegers) {
  EXPECT_EQ(shown(c_binding<take_nat>, num(-1)), "Z");
  EXPECT_EQ(shown(c_binding<take_nat>, leaf("K")), "0");
  EXPECT_EQ(shown(c_binding<take_nat>, num("18446744073709551615")), "18446744073709551615");
  // -1 given to an integer class that C reads as size_t is the largest one.
  EXPECT_EQ(shown(c_binding<take_size>, num(-1)), "18446744073709551615");
}

TEST_F(Binding, RealsAreNotPromotedAndIntegersNotDemoted) {
  EXPECT_EQ(shown(c_binding<take_real>, real(2.5)), "r2.5");
  EXPECT_EQ(got_real, 2.5);
  EXPECT_EQ(shown(c_binding<take_real>, num(2)), "Z");
  EXPECT_EQ(shown(c_binding<take_int>, real(2.0)), "Z");
}

TEST_F(Binding, WrongKindsGiveZWithNothingCalled) {
  // Every kind that each class refuses, with errno kept.
  struct refusal {
    handler fn;
    std::vector<std::string> texts;
  };
  const refusal table[] = {
      {c_binding<take_int>, {"002", "00", "0abc", "[a]", "I"}},
      {c_binding<take_nat>, {"002", "05", "[a]", "I"}},
      {c_binding<take_text>, {"002", "K", "I", "5", "0"}},
      {c_binding<take_real>, {"002", "5", "[a]", "K"}},
  };
  for (const refusal& r : table)
    for (const std::string& t : r.texts) {
      calls = 0;
      errno = 4321;
      EXPECT_EQ(shown(r.fn, t[0] == '[' ? term(t) : leaf(t)), "Z") << t;
      EXPECT_EQ(calls, 0) << t;
      EXPECT_EQ(errno, 4321) << t;
    }
  for (value v : {post("x"), real(1.0), array({})}) {
    calls = 0;
    EXPECT_EQ(shown(c_binding<take_int>, std::move(v)), "Z");
    EXPECT_EQ(calls, 0);
  }
}

TEST_F(Binding, SeveralWrongArgumentsGiveOneZ) {
  calls = 0;
  EXPECT_EQ(show(run(c_binding<take_three>, {post("a"), num(5), num(1)})), "Z");
  EXPECT_EQ(show(run(c_binding<take_three>, {num(1), num(5), real(1)})), "Z");  // 5 is in the null page
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(show(run(c_binding<take_three>, {num(1), post("abc"), real(2)})), "6");
  EXPECT_EQ(calls, 1);
}

TEST_F(Binding, TextsPassTheValuesOwnBytes) {
  value p = post(std::string("ab\0c", 4));
  EXPECT_EQ(shown(c_binding<take_text>, p), "I");
  EXPECT_EQ(got_text, std::string("ab\0c", 4));
  EXPECT_EQ(got_pointer, static_cast<const void*>(post_payload(p)));
  EXPECT_EQ(static_cast<const char*>(got_pointer)[4], '\0');
  value empty = post("");
  shown(c_binding<take_text>, empty);
  EXPECT_EQ(got_size, 0);
  EXPECT_STREQ(static_cast<const char*>(got_pointer), "");
  shown(c_binding<take_text>, term("[a[b]]"));
  EXPECT_EQ(got_text, "[a[b]]");
  // Bracket data held as an application is made one leaf first.
  shown(c_binding<take_text>, app_make(app_make(term("[ab]"), term("[[c]]")), term("[d]")));
  EXPECT_EQ(got_text, "[ab[[c]][d]]");
  // An integer is an address, with no size.
  static const char held[] = "held";
  shown(c_binding<take_text>, num(static_cast<int64_t>(reinterpret_cast<uintptr_t>(held))));
  EXPECT_EQ(got_pointer, static_cast<const void*>(held));
  EXPECT_EQ(got_size, -1);
}

TEST_F(Binding, TheNullPageIsRefusedOrMeansNull) {
  for (int64_t a : {0, 1, 4095}) {
    EXPECT_EQ(shown(c_binding<take_text>, num(a)), "Z") << a;
    EXPECT_EQ(shown(c_binding<take_text_or_null>, num(a)), "K") << a;
  }
  EXPECT_EQ(shown(c_binding<take_text_or_null>, num(4096)), "H");
  EXPECT_EQ(shown(c_binding<take_text_or_null>, post("")), "H");
}

TEST_F(Binding, ClipBoundsALengthByTheValue) {
  c_text t{"abc", 3};
  EXPECT_EQ(t.clip(2), 2u);
  EXPECT_EQ(t.clip(10), 3u);
  c_text a{"abc", -1};
  EXPECT_EQ(a.clip(10), 10u);
}

TEST_F(Binding, AnArityZeroBindingReleasesItsNameLeaf) {
  value name = leaf_from_cstr("probe");
  cell* c = name.c;
  value app = name;
  value out;
  c_binding<nothing>(&out, &app);
  EXPECT_EQ(show(out), "7");
  EXPECT_EQ(cell_count(c), 1u);
  EXPECT_EQ(c_row<nothing>("probe").arity, 0);
  EXPECT_EQ(c_row<take_three>("probe").arity, 3);
}

TEST_F(Binding, ResultsWidenByTheirCType) {
  EXPECT_EQ(show(c_wrap(c_int{int32_t(-1)})), "01");
  EXPECT_EQ(show(c_wrap(c_int{uint32_t(4294967295u)})), "4294967295");
  EXPECT_EQ(show(c_wrap(c_uint{static_cast<uint64_t>(-1)})), "18446744073709551615");
  EXPECT_EQ(show(c_wrap(c_bool{true})), "K");
  EXPECT_EQ(show(c_wrap(c_bool{false})), "H");
}

// The built-ins of the C library, byte access and sockets, with their
// arities, family by family.
const char* const outer_builtins =
    "fopen/2 fdopen/2 tmpfile/0 tmpnam/1 stdout/0 stderr/0 fclose/1 setbuf/2 fflush/1 feof/1 ferror/1 "
    "clearerr/1 fileno/1 rewind/1 fseek/3 ftell/1 fgetpos/2 fsetpos/2 "
    "fgetc/1 getc/1 getchar/0 ungetc/2 fgets/3 fputc/2 putc/2 putchar/1 fputs/2 puts/1 fread/4 fwrite/4 perror/1 "
    "strlen/1 strnlen/2 strcmp/2 strncmp/3 strcasecmp/2 strncasecmp/3 strcpy/2 strncpy/3 strcat/2 strncat/3 strdup/1 "
    "strchr/2 strrchr/2 strstr/2 strpbrk/2 strspn/2 strtok/2 strtok_r/3 "
    "atoi/1 atol/1 strtol/3 strtoul/3 atof/1 strtod/2 "
    "malloc/1 calloc/2 realloc/2 free/1 memchr/3 memcmp/3 memcpy/3 memmove/3 memset/3 bzero/2 "
    "copy/2 post/2 leak/1 bond/1 "
    "remove/1 rename/2 read/3 write/3 "
    "opendir/1 readdir/1 closedir/1 dirent/0 "
    "isalnum/1 isalpha/1 isblank/1 isdigit/1 isgraph/1 islower/1 isprint/1 ispunct/1 isspace/1 isupper/1 "
    "isascii/1 toascii/1 tolower/1 toupper/1 "
    "acos/1 asin/1 atan/1 ceil/1 cos/1 cosh/1 erf/1 erfc/1 exp/1 fabs/1 floor/1 log/1 sin/1 sinh/1 sqrt/1 tan/1 "
    "tanh/1 fmod/2 hypot/2 nextafter/2 pow/2 ldexp/2 frexp/2 modf/2 abs/1 labs/1 "
    "time/1 difftime/2 gmtime/1 localtime/1 mktime/1 asctime/1 ctime/1 strftime/4 time_t/0 "
    "abort/0 assert/1 exit/1 getenv/1 system/1 raise/1 rand/0 rand_max/0 srand/1 errno/0 strerror/1 "
    "eintr/0 eio/0 enxio/0 ebadf/0 enomem/0 eacces/0 efault/0 enodev/0 einval/0 enfile/0 emfile/0 "
    "econnaborted/0 enotsock/0 eopnotsupp/0 eoverflow/0 ewouldblock/0 "
    "rech/2 reci/2 recj/2 reck/2 recl/3 recm/3 recn/3 reco/3 redh/2 redi/2 redj/2 redk/2 redl/3 redm/3 redn/3 redo/3 "
    "refh/1 refi/1 refj/1 refk/1 refl/2 refm/2 refn/2 refo/2 relh/2 reli/2 relj/2 relk/2 rell/3 relm/3 reln/3 relo/3 "
    "remh/2 remi/2 remj/2 remk/2 reml/3 remm/3 remn/3 remo/3 "
    "socket/3 bind/3 connect/3 listen/2 accept/3 shutdown/2 closesocket/1 af_unspec/0 ai_passive/0 sock_stream/0 "
    "getaddrinfo/4 freeaddrinfo/1 getnameinfo/7 gethostname/2 inet_ntop/4 inet_pton/3 gai_strerror/1 addrinfo/0 "
    "send/4 sendto/6 recv/4 recvfrom/6 setsockopt/5 getpeername/3 htonl/1 htons/1 ntohl/1 ntohs/1 fd_set/2";

const builtin* row_of(const std::string& name) {
  builtinmap_node* n = builtins_get().find(str_from_text(name.c_str()));
  return n ? &n->val : nullptr;
}

TEST_F(Binding, TheRegistryHoldsEveryBuiltInWithItsArity) {
  std::istringstream in(outer_builtins);
  int seen = 0;
  for (std::string word; in >> word; ++seen) {
    std::string name = word.substr(0, word.find('/'));
    const builtin* r = row_of(name);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(r->arity, std::stoi(word.substr(word.find('/') + 1))) << name;
    EXPECT_NE(r->fn, nullptr) << name;
  }
  EXPECT_EQ(seen, 222);
  int rows = 0;
  for (builtinmap_node* it = builtins_get().begin(); it; tree_next(it)) ++rows;
  EXPECT_EQ(rows, 256);
  for (auto pair : {std::pair{"atoi", "atol"}, {"memcpy", "memmove"}, {"ai_passive", "sock_stream"}})
    EXPECT_EQ(row_of(pair.first)->fn, row_of(pair.second)->fn) << pair.first;
}

// Whatever a binding of the C library or of sockets does, a numb in any
// argument gives Z with errno kept (leak takes any value, copy any value to
// write; bytes have their own frame).
TEST_F(Binding, EveryCBindingRefusesANumb) {
  for (const builtin_row* family : {stream_rows, stdio_rows, string_rows, search_rows, conversion_rows, memory_rows,
                                    raw_value_rows, file_rows, directory_rows, ctype_rows, math_rows, time_rows,
                                    process_rows, connection_rows, resolve_rows, transfer_rows, option_rows})
    for (const builtin_row* r = family; r->name; ++r) {
      if (r->arity == 0 || std::strcmp(r->name, "leak") == 0) continue;
      for (int wrong = 0; wrong < r->arity; ++wrong) {
        if (std::strcmp(r->name, "copy") == 0 && wrong == 1) continue;
        value app = leaf_from_cstr(r->name);
        for (int i = 0; i < r->arity; ++i) app = app_make(std::move(app), i == wrong ? num("002") : num(0));
        errno = 4321;
        value out;
        r->fn(&out, &app);
        EXPECT_EQ(show(out), "Z") << r->name << " argument " << wrong + 1;
        EXPECT_EQ(errno, 4321) << r->name;
      }
    }
}

}  // namespace
