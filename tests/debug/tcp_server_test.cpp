// The debug server's connections with real sockets on 127.0.0.1: line
// framing across and within packets, CR LF, the line limit, quit, the next
// client, clients served side by side, connections that speak HTTP, stop()
// from another thread, and why a port cannot be listened on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "captured_output.hpp"
#include "debug/http_guard.hpp"
#include "debug/json_reader.hpp"
#include "debug/tcp_server.hpp"
#include "line_client.hpp"
#include "platform/tcp_socket.hpp"

namespace velmora {
namespace {

class TcpServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    server_thread_ = std::thread([this] { served_ = server_.serve(0, basic_response); });
    while (server_.port() == 0) {
      std::this_thread::yield();
    }
  }
  void TearDown() override {
    server_.stop();
    server_thread_.join();
  }

  TcpDebugServer server_;
  std::thread server_thread_;
  bool served_ = false;
};

constexpr const char* kPong = R"({"ok":true,"who":"velmora_native"})";
constexpr const char* kUnknown = R"({"ok":false,"error":"unknown command"})";

TEST_F(TcpServerTest, AnswersEachLineInOrder) {
  test::LineClient client;
  ASSERT_TRUE(client.connect(server_.port()));
  ASSERT_TRUE(client.send("{\"cmd\":\"pi"));
  ASSERT_TRUE(client.send("ng\"}\r\nping\n{\"cmd\":\"fly\"}\n"));
  EXPECT_EQ(client.read_line(), kPong);
  EXPECT_EQ(client.read_line(), kPong);
  EXPECT_EQ(client.read_line(), kUnknown);
  client.close();
  // The next client is served once the first has gone.
  ASSERT_TRUE(client.connect(server_.port()));
  EXPECT_EQ(client.ask("ping"), kPong);
}

TEST_F(TcpServerTest, AnOverlongLineClosesTheClient) {
  test::LineClient client;
  ASSERT_TRUE(client.connect(server_.port()));
  ASSERT_TRUE(client.send(std::string(300000, 'x')));
  EXPECT_EQ(client.read_line(), R"({"ok":false,"error":"line too long"})");
  EXPECT_EQ(client.read_line(), std::nullopt); // and then closed
}

TEST_F(TcpServerTest, QuitEndsTheServer) {
  test::LineClient client;
  ASSERT_TRUE(client.connect(server_.port()));
  ASSERT_TRUE(client.send("{\"cmd\":\"quit\"}\nping\n"));
  EXPECT_EQ(client.read_line(), R"({"ok":true,"bye":true})");
  EXPECT_EQ(client.read_line(), std::nullopt); // nothing after quit
  client.close();
  server_thread_.join();
  EXPECT_TRUE(served_);
  server_thread_ = std::thread([] {}); // for TearDown
}

TEST(TcpServer, StopEndsAServerWaitingForAClientOrAnswer) {
  TcpDebugServer server;
  std::thread thread([&server] { server.serve(0, basic_response); });
  while (server.port() == 0) {
    std::this_thread::yield();
  }
  const platform::SocketHandle idle = platform::connect_loopback(server.port()); // says nothing
  ASSERT_NE(idle, platform::kNoSocket);
  server.stop();
  thread.join(); // returns although the client never sent a line
  platform::close_socket(idle);
}

// A server on its own thread with the given responder.
class ServerThread {
public:
  explicit ServerThread(TcpDebugServer::Responder respond) {
    thread_ = std::thread([this, respond] { server_.serve(0, respond); });
    while (server_.port() == 0) {
      std::this_thread::yield();
    }
  }
  ~ServerThread() {
    server_.stop();
    thread_.join();
  }
  int port() const { return server_.port(); }

private:
  TcpDebugServer server_;
  std::thread thread_;
};

// Answers {"cmd":"big"} with the line and 64 KiB of padding, so a few
// unread answers fill the socket buffers; anything else as ping and quit.
std::string big_or_basic(std::string_view line, bool& quit) {
  if (line.rfind(R"({"cmd":"big")", 0) == 0) {
    return R"({"ok":true,"line":)" + json_quote(line) + R"(,"pad":")" + std::string(65536, 'x') + "\"}";
  }
  return basic_response(line, quit);
}

// However the first client idles, a second one is answered at once, and
// the first is still served in order afterwards.
TEST(TcpServer, AnIdleClientHoldsUpNoOther) {
  constexpr int kUnread = 300; // about 20 MB of answers
  struct Case {
    const char* name;
    std::function<void(test::LineClient&)> idle;
    std::function<void(test::LineClient&)> finish;
  };
  const Case cases[] = {
      {"half a line", [](test::LineClient& c) { ASSERT_TRUE(c.send(R"({"cmd":"pi)")); },
       [](test::LineClient& c) {
         ASSERT_TRUE(c.send("ng\"}\n"));
         EXPECT_EQ(c.read_line(), kPong);
       }},
      {"nothing", [](test::LineClient&) {}, [](test::LineClient& c) { EXPECT_EQ(c.ask("ping"), kPong); }},
      {"requests without reading the answers",
       [](test::LineClient& c) {
         std::string lines;
         for (int i = 0; i < kUnread; ++i) {
           lines += R"({"cmd":"big","seq":)" + std::to_string(i) + "}\n";
         }
         ASSERT_TRUE(c.send(lines));
       },
       [](test::LineClient& c) {
         for (int i = 0; i < kUnread; ++i) {
           const auto answer = c.read_line();
           ASSERT_TRUE(answer.has_value()) << "answer " << i;
           JsonValue v;
           std::string error;
           ASSERT_TRUE(parse_json(*answer, v, error)) << error;
           ASSERT_EQ(v.find("line")->text, R"({"cmd":"big","seq":)" + std::to_string(i) + "}");
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerThread server(big_or_basic);
    test::LineClient idle;
    ASSERT_TRUE(idle.connect(server.port()));
    c.idle(idle);
    test::LineClient other;
    ASSERT_TRUE(other.connect(server.port()));
    ASSERT_TRUE(other.send("ping\n"));
    EXPECT_EQ(other.read_line(std::chrono::seconds(10)), kPong);
    c.finish(idle);
    EXPECT_EQ(other.ask(R"({"cmd":"ping"})"), kPong);
  }
}

// A connection whose first line is an HTTP request, or that sends a
// header a browser sends, is closed without an answer, and no line of it
// reaches the commands, not even a quit in its body; the server goes on.
TEST(TcpServer, AConnectionThatSpeaksHttpIsClosedUnanswered) {
  const char* sends[] = {
      "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n\r\n{\"cmd\":\"quit\"}\n",
      "GET /?{\"cmd\":\"quit\"} HTTP/1.1\r\nHost: 127.0.0.1:7777\r\n\r\n",
      "OPTIONS * HTTP/1.1\r\n{\"cmd\":\"quit\"}\n",
      "Host: 127.0.0.1\r\n{\"cmd\":\"quit\"}\n",
      "GET /\n{\"cmd\":\"quit\"}\n",
  };
  std::atomic<int> answered{0};
  ServerThread server([&answered](std::string_view line, bool& quit) {
    ++answered;
    return basic_response(line, quit);
  });
  for (const char* send : sends) {
    test::LineClient client;
    ASSERT_TRUE(client.connect(server.port()));
    ASSERT_TRUE(client.send(send));
    EXPECT_EQ(client.read_line(std::chrono::seconds(10)), std::nullopt) << send;
    EXPECT_EQ(answered, 0) << send;
  }
  test::LineClient client;
  ASSERT_TRUE(client.connect(server.port()));
  EXPECT_EQ(client.ask("ping"), kPong);
}

TEST(HttpGuard, TellsHttpLinesFromRequests) {
  struct Case {
    const char* line;
    bool http;
  };
  const Case cases[] = {
      {"POST / HTTP/1.1", true},
      {"GET /?{\"cmd\":\"quit\"} HTTP/1.1", true},
      {"PROPFIND /x HTTP/1.0", true},
      {"GET /", true},
      {"Host: 127.0.0.1:7777", true},
      {"origin: http://example.invalid", true},
      {"Sec-Fetch-Mode: no-cors", true},
      {"Accept-Language: en", true},
      {"ping", false},
      {"{\"cmd\":\"savestate_save\",\"path\":\"GET / HTTP/1.1\"}", false},
      {" {\"cmd\":\"ping\",\"host\":\"Host: x\"}", false},
      {"get / http/1.1", false},
      {"GET", false},
      {"abc:def", false},
      {"hostname: x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_http_line(c.line), c.http) << c.line;
  }
}

#ifndef _WIN32 // Windows lets SO_REUSEADDR take a port another socket listens on
// The refusal names the port and says why, in the system's words.
TEST(TcpServer, APortInUseFailsWithItsLineAndReason) {
  platform::ListenError error;
  const platform::SocketHandle taken = platform::listen_loopback(0, error);
  ASSERT_NE(taken, platform::kNoSocket);
  EXPECT_EQ(error.stage, platform::ListenFailure::None);
  const int port = platform::bound_port(taken);

  EXPECT_EQ(platform::listen_loopback(port, error), platform::kNoSocket);
  EXPECT_EQ(error.stage, platform::ListenFailure::Bind);
  EXPECT_EQ(error.reason, "Address already in use");

  TcpDebugServer server;
  const test::Captured run = test::capture_output([&] { return server.serve(port, basic_response) ? 1 : 0; });
  platform::close_socket(taken);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.err,
            "tcp_debug_server: bind 127.0.0.1:" + std::to_string(port) + " failed: Address already in use\n");
}
#endif

} // namespace
} // namespace velmora
