// A PostgreSQL server that accepts the connection but never answers: opening
// the dataset ends with a timeout error instead of waiting for ever.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "korvanta/PGDataSet.h"

using namespace kvt;

namespace {

// A socket on a free loopback port that listens and never accepts: the
// kernel completes the connection, and the startup message gets no reply.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "cannot listen on the loopback";
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Opens Conninfo with ConnectTimeout and answers the error and the seconds taken.
std::pair<std::string, double> Open(const std::string& conninfo, int timeout) {
  TPGQuery q(nullptr);
  q.SetConnectionString(conninfo);
  q.SetConnectTimeout(timeout);
  q.SQL()->Add("SELECT 1");
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  try {
    q.Open();
  } catch (const EDatabaseError& e) {
    error = e.what();
  }
  return {error, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

}  // namespace

TEST(PGConnectTimeout, AServerThatNeverAnswersEndsWithATimeout) {
  ::unsetenv("PGCONNECT_TIMEOUT");
  SilentServer server;
  const std::string where =
      "host=127.0.0.1 port=" + std::to_string(server.Port()) + " dbname=x user=x sslmode=disable";
  EXPECT_EQ(TPGQuery(nullptr).ConnectTimeout(), 15);
  // The dataset's own limit, then the connection string's in its place.
  for (const auto& [conninfo, timeout] :
       {std::pair{where, 1}, std::pair{where + " connect_timeout=1", 600}}) {
    SCOPED_TRACE(conninfo);
    auto [error, seconds] = Open(conninfo, timeout);
    EXPECT_NE(error.find("Cannot connect to the server: "), std::string::npos) << error;
    EXPECT_NE(error.find("timeout"), std::string::npos) << error;
    EXPECT_LT(seconds, 10.0);
  }
  EXPECT_THROW(TPGQuery(nullptr).SetConnectTimeout(-1), EDatabaseError);
}
