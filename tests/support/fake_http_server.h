/*
 * Runs a single thread that accepts loopback connections and serves them one after another: it
 * reads one request, records it, sends the current reply and closes. The test's thread sets the
 * reply and reads the records under the same mutex, while the counters and the stop flag are
 * atomic. Waits for input last at most 50 ms at a time, so the destructor's stop flag is soon
 * seen. While a connection is held, further clients wait in the listen queue.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 in the test process, on a port of its own: it records
// every request (request line, header lines, body) and answers each with the reply set last,
// or holds the connection open without answering until the client goes or the server stops.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testhttp {

struct Reply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  bool hold = false;  // never answer
};

struct Request {
  std::string requestLine;
  std::vector<std::string> headers;
  std::string body;
  // The whole line has to match, including letter case and the spacing after the colon.
  bool HasHeader(const std::string& line) const {
    for (const std::string& h : headers)
      if (h == line) return true;
    return false;
  }
};

class FakeHttpServer {
 public:
  // Binding to port 0 lets the system pick a free port, which getsockname then reads back. If bind
  // or listen fails, no thread starts and Port() stays 0.
  FakeHttpServer() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_, 8) != 0) return;
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  // The thread is joined before the listening socket is closed, since Run still polls and accepts
  // on it until it sees the flag.
  ~FakeHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
  }
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void SetReply(const Reply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = reply;
  }
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  int Connections() const { return connections_.load(); }
  // A held connection was closed by its client.
  int ClientClosed() const { return clientClosed_.load(); }

 private:
  // A closed or failed connection also counts as readable; the recv that follows then returns 0 or
  // less and ends the wait.
  static bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }

  void Run() {
    while (!stop_) {
      if (!WaitReadable(listen_, 50)) continue;
      const int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      Serve(fd);
      close(fd);
    }
  }

  void Serve(int fd) {
    std::string data;
    char buf[65536];
    std::size_t headerEnd = std::string::npos;
    // A request may arrive in pieces, so the data is gathered until the blank line that ends the
    // headers.
    while (!stop_ && headerEnd == std::string::npos) {
      if (!WaitReadable(fd, 50)) continue;
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      data.append(buf, static_cast<std::size_t>(n));
      headerEnd = data.find("\r\n\r\n");
    }
    if (headerEnd == std::string::npos) return;
    Request req;
    std::size_t pos = 0, length = 0;
    bool first = true;
    while (pos < headerEnd) {
      const std::size_t eol = data.find("\r\n", pos);
      const std::string line = data.substr(pos, eol - pos);
      if (first) req.requestLine = line;
      else req.headers.push_back(line);
      first = false;
      // Header names are case-blind in HTTP; 15 is the length of "Content-Length:". Without this
      // header the length stays 0 and no more body is waited for.
      if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) length = std::strtoul(line.c_str() + 15, nullptr, 10);
      pos = eol + 2;
    }
    // The last recv may have brought part of the body along with the headers; the loop below
    // fetches only the rest.
    req.body = data.substr(headerEnd + 4);
    while (!stop_ && req.body.size() < length) {
      if (!WaitReadable(fd, 50)) continue;
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.body.append(buf, static_cast<std::size_t>(n));
    }
    Reply reply;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The request is recorded before anything is sent, so a client that has its answer will find
      // its request in Requests(). The reply is copied, so a later SetReply affects only later
      // requests.
      requests_.push_back(req);
      reply = reply_;
    }
    if (reply.hold) {
      // Bytes that still arrive are read and dropped. Only the client's close or a connection
      // error is counted, not a stop of the server.
      while (!stop_) {
        if (!WaitReadable(fd, 50)) continue;
        if (recv(fd, buf, sizeof buf, 0) <= 0) {
          ++clientClosed_;
          return;
        }
      }
      return;
    }
    char head[256];
    std::snprintf(head, sizeof head,
                  "HTTP/1.1 %d Status\r\nContent-Type: %s\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n",
                  reply.status, reply.contentType.c_str(), reply.body.size());
    std::string out = head + reply.body;
    std::size_t sent = 0;
    while (!stop_ && sent < out.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
      // closed connection into an error instead of a SIGPIPE that would end the test process.
      const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> clientClosed_{0};
  std::mutex mutex_;
  Reply reply_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace testhttp
