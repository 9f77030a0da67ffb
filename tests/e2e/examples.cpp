// The programs of examples/ do what their comments say, with compiled code
// and on the term machine alone.  The servers are driven by a client here,
// on the loopback address: it connects once the server has written the
// line that names its port, and the server ends by itself after the number
// of connections it was told to serve.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "tests/e2e/vorn_process.h"

namespace {

using namespace e2e;

std::string example(const std::string& name) { return std::string(VORN_SOURCE_DIR) + "/examples/" + name; }

struct example_case {
  const char* name;                // the test's name
  const char* program;             // in examples/
  std::vector<std::string> args;   // after the program; files are made in a scratch directory
  std::vector<std::pair<std::string, std::string>> files;  // name, content
  std::string input, out, err;
  int status;
};

class Example : public ::testing::TestWithParam<example_case> {};

void PrintTo(const example_case& c, std::ostream* os) { *os << c.name; }

TEST_P(Example, DoesWhatItsCommentSays) {
  const example_case& c = GetParam();
  std::vector<std::string> args{example(c.program)};
  args.insert(args.end(), c.args.begin(), c.args.end());
  run_options o;
  o.input = c.input;
  o.safety_seconds = 300;
  on_both_machines(o, [&](run_options m) {
    scratch_dir dir;  // each run starts from the case's files alone
    for (const auto& [name, content] : c.files) dir.write(name, content);
    m.directory = dir.path();
    run_result r = run_vorn(args, m);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  });
}

const std::string text = "The cat and the hat.\nThe end, the END!\n  A cat?\ttwo\n";

// Bytes of every value, as a binary file holds them: 6000 bytes of the
// generator x = x * 1103515245 + 12345 (mod 2^32) from x = 1, bits 16 to 23.
std::string binary_bytes() {
  std::string b;
  uint32_t x = 1;
  for (int i = 0; i < 6000; ++i) {
    x = x * 1103515245u + 12345u;
    b.push_back(static_cast<char>(x >> 16 & 255));
  }
  return b;
}

// Control bytes inside words and between them, white space of every kind,
// a terminal's escape sequences and UTF-8 letters (bytes above 127).
const std::string control = std::string("a\x01" "b c\x7f\x80 \x01 d\te\x0b\x0c" "f\r\n", 18) +
                            std::string("\0x y\n\x1b[1mbold\x1b[0m \xc3\xa9t\xc3\xa9\n", 24);

INSTANTIATE_TEST_SUITE_P(
    Examples, Example,
    ::testing::Values(
        example_case{"hello", "hello.vorn", {}, {}, "", "Hello, world!\n", "", 0},
        example_case{"echo", "echo.vorn", {"hello", "two words", "", "é"}, {}, "", "hello two words  é\n", "", 0},
        example_case{"echo_nothing", "echo.vorn", {}, {}, "", "\n", "", 0},
        example_case{"cat_files", "cat.vorn", {"a.txt", "b.bin"}, {{"a.txt", "one\ntwo"}, {"b.bin", std::string("\0x\xff\n", 4)}}, "",
                     std::string("one\ntwo\0x\xff\n", 11), "", 0},
        example_case{"cat_missing", "cat.vorn", {"a.txt", "missing", "a.txt"}, {{"a.txt", "a\n"}}, "", "a\na\n",
                     "missing: No such file or directory\n", 1},
        example_case{"cat_stdin", "cat.vorn", {}, {}, std::string(10000, 'z'), std::string(10000, 'z'), "", 0},
        // wc's expected lines are those of GNU wc 9.1 with LC_ALL=C, written
        // out here so that the test does not depend on the wc installed:
        // the columns are as wide as a file's size, 7 for the pipe that
        // the standard input is here.
        example_case{"wc_file", "wc.vorn", {"t.txt"}, {{"t.txt", text}}, "", " 3 12 52 t.txt\n", "", 0},
        example_case{"wc_stdin", "wc.vorn", {}, {}, "no newline at the end", "      0       5      21\n", "", 0},
        example_case{"wc_binary", "wc.vorn", {"b.bin"}, {{"b.bin", binary_bytes()}}, "", "  21  140 6000 b.bin\n", "", 0},
        example_case{"wc_binary_stdin", "wc.vorn", {}, {}, binary_bytes(), "     21     140    6000\n", "", 0},
        example_case{"wc_control", "wc.vorn", {"c.txt"}, {{"c.txt", control}}, "", " 3  9 42 c.txt\n", "", 0},
        example_case{"wc_control_stdin", "wc.vorn", {}, {}, control, "      3       9      42\n", "", 0},
        example_case{"wc_missing", "wc.vorn", {"missing"}, {}, "", "", "wc: missing: No such file or directory\n", 1},
        // A directory opens but cannot be read: reported, counted as empty,
        // status 1 (GNU wc pads these columns to 7).
        example_case{"wc_directory", "wc.vorn", {"."}, {}, "", "0 0 0 .\n", "wc: .: Is a directory\n", 1},
        example_case{"wordfreq", "wordfreq.vorn", {}, {}, text, "4 the\n2 cat\n2 end\n1 a\n1 and\n1 hat\n1 two\n", "", 0},
        example_case{"wordfreq_empty", "wordfreq.vorn", {}, {}, "", "", "", 0},
        example_case{"pi", "pi.vorn", {}, {}, "", "3.14159265358979323846264338327950288419716939937510\n", "", 0},
        example_case{"pi_10", "pi.vorn", {"10"}, {}, "", "3.1415926535\n", "", 0}),
    [](const ::testing::TestParamInfo<example_case>& info) { return std::string(info.param.name); });

// 1000 decimals: the last ten, which a rounding slip would change first.
TEST(Examples, PiToAThousandDecimals) {
  on_both_machines({}, [](const run_options& m) {
    run_result r = run_vorn({example("pi.vorn"), "1000"}, m);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), 1003u);
    EXPECT_EQ(r.out.substr(992), "2164201989\n");
  });
}

// ---- servers ------------------------------------------------------------------------

// A connection to 127.0.0.1:port whose sends and receives give up after the
// safety time, or -1.
int connect_loopback(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  timeval limit{300, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Sends the request, closes the sending side when asked, and answers all
// that comes back until the server closes.
std::string exchange(int port, const std::string& request, bool close_sending) {
  int s = connect_loopback(port);
  if (s < 0) return "(no connection)";
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  if (close_sending) shutdown(s, SHUT_WR);
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = recv(s, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
  close(s);
  return reply;
}

// The port of the line "listening on 127.0.0.1:PORT\n", once it is whole.
int announced_port(const std::string& out) {
  const std::string head = "listening on 127.0.0.1:";
  size_t at = out.find(head);
  if (at == std::string::npos) return 0;
  size_t end = out.find('\n', at);
  if (end == std::string::npos) return 0;
  return std::atoi(out.c_str() + at + head.size());
}

// Runs the server with both machines; once it names its port, talk(port)
// plays the client, and its answers are handed to check.
void serve_and_talk(const std::string& program, int first_port, int connections,
                    const std::function<std::vector<std::string>(int)>& talk,
                    const std::function<void(const std::vector<std::string>&)>& check) {
  for (bool term_machine : {false, true}) {
    SCOPED_TRACE(term_machine ? "term machine only" : "compiled code");
    std::vector<std::string> replies;
    bool talked = false;
    run_options o;
    o.safety_seconds = 300;
    if (term_machine) o.environment.push_back("VORN_COMPILE=0");
    o.watch = [&](pid_t, const run_result& sofar) {
      if (talked) return;
      int port = announced_port(sofar.out);
      if (port == 0) return;
      talked = true;
      replies = talk(port);
    };
    run_result r = run_vorn({example(program), std::to_string(first_port), std::to_string(connections)}, o);
    ASSERT_TRUE(talked) << "the server never named its port; it wrote: " << r.out << r.err;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    check(replies);
  }
}

TEST(Examples, EchoServerSendsBackWhatItGets) {
  const std::string big(100000, 'x');
  serve_and_talk(
      "echo_server.vorn", 23400, 3,
      [&](int port) {
        return std::vector<std::string>{exchange(port, "hello\n", true), exchange(port, big, true),
                                        exchange(port, "", true)};
      },
      [&](const std::vector<std::string>& replies) {
        ASSERT_EQ(replies.size(), 3u);
        EXPECT_EQ(replies[0], "hello\n");
        EXPECT_EQ(replies[1], big);
        EXPECT_EQ(replies[2], "");
      });
}

std::string http_reply(const std::string& status, const std::string& body) {
  return "HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

TEST(Examples, HttpServerAnswersRequests) {
  serve_and_talk(
      "http_server.vorn", 23500, 4,
      [](int port) {
        return std::vector<std::string>{
            exchange(port, "GET / HTTP/1.0\r\nHost: localhost\r\nUser-Agent: test\r\n\r\n", false),
            exchange(port, "GET /count HTTP/1.0\r\n\r\n", false),
            exchange(port, "GET /nowhere HTTP/1.0\r\n\r\n", false),
            exchange(port, "POST / HTTP/1.0\r\n\r\n", false)};
      },
      [](const std::vector<std::string>& replies) {
        ASSERT_EQ(replies.size(), 4u);
        EXPECT_EQ(replies[0], http_reply("200 OK", "Hello from vorn!\n"));
        EXPECT_EQ(replies[1], http_reply("200 OK", "1\n"));
        EXPECT_EQ(replies[2], http_reply("404 Not Found", "no page at /nowhere\n"));
        EXPECT_EQ(replies[3], http_reply("400 Bad Request", "only GET is understood\n"));
      });
}

}  // namespace
