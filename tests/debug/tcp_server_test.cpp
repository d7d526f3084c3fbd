// The debug server's connections with real sockets on 127.0.0.1: line
// framing across and within packets, CR LF, the line limit, quit, the next
// client, and stop() from another thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "debug/tcp_server.hpp"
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

  platform::SocketHandle connect() {
    const platform::SocketHandle s = platform::connect_loopback(server_.port());
    EXPECT_NE(s, platform::kNoSocket);
    return s;
  }

  // Reads until `lines` line ends arrived or the server closed.
  static std::string read_lines(platform::SocketHandle s, int lines) {
    std::string text;
    char chunk[4096];
    while (std::count(text.begin(), text.end(), '\n') < lines) {
      const long n = platform::receive_some(s, chunk, sizeof chunk);
      if (n <= 0) {
        break;
      }
      text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
  }

  TcpDebugServer server_;
  std::thread server_thread_;
  bool served_ = false;
};

constexpr const char* kPong = R"({"ok":true,"who":"velmora_native"})";
constexpr const char* kUnknown = R"({"ok":false,"error":"unknown command"})";

TEST_F(TcpServerTest, AnswersEachLineInOrder) {
  const platform::SocketHandle s = connect();
  ASSERT_TRUE(platform::send_all(s, "{\"cmd\":\"pi"));
  ASSERT_TRUE(platform::send_all(s, "ng\"}\r\nping\n{\"cmd\":\"fly\"}\n"));
  EXPECT_EQ(read_lines(s, 3), std::string(kPong) + "\n" + kPong + "\n" + kUnknown + "\n");
  platform::close_socket(s);
  // The next client is served once the first has gone.
  const platform::SocketHandle t = connect();
  ASSERT_TRUE(platform::send_all(t, "ping\n"));
  EXPECT_EQ(read_lines(t, 1), std::string(kPong) + "\n");
  platform::close_socket(t);
}

TEST_F(TcpServerTest, AnOverlongLineClosesTheClient) {
  const platform::SocketHandle s = connect();
  ASSERT_TRUE(platform::send_all(s, std::string(300000, 'x')));
  EXPECT_EQ(read_lines(s, 2), R"({"ok":false,"error":"line too long"})"
                              "\n"); // and then closed
  platform::close_socket(s);
}

TEST_F(TcpServerTest, QuitEndsTheServer) {
  const platform::SocketHandle s = connect();
  ASSERT_TRUE(platform::send_all(s, "{\"cmd\":\"quit\"}\nping\n"));
  EXPECT_EQ(read_lines(s, 2), R"({"ok":true,"bye":true})"
                              "\n"); // nothing after quit
  platform::close_socket(s);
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

#ifndef _WIN32 // Windows lets SO_REUSEADDR take a port another socket listens on
TEST(TcpServer, APortInUseFailsWithItsLine) {
  platform::ListenFailure failure;
  const platform::SocketHandle taken = platform::listen_loopback(0, failure);
  ASSERT_NE(taken, platform::kNoSocket);
  TcpDebugServer server;
  EXPECT_FALSE(server.serve(platform::bound_port(taken), basic_response));
  platform::close_socket(taken);
}
#endif

} // namespace
} // namespace velmora
