/*
 * Answers HTTP requests on a background thread so that client code can be tested over a real
 * socket. The constructor binds and listens before it starts the thread, so the port is valid once
 * construction ends. For each connection the thread reads the request head, records it, asks the
 * handler for a response, sends that and closes. The request list is shared with the test thread
 * under a mutex.
 */
#include "tests/foundation/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace testhttp {
namespace {

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return "Other";
  }
}

void SendAll(int fd, const char* data, size_t size) {
  while (size) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end
    // the test process.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

Server::Server(std::function<Response(const std::string&)> handler) : handler_(std::move(handler)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  listen(listenFd_, 8);
  socklen_t len = sizeof(addr);
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Run(); });
}

Server::~Server() {
  // The flag must be set before the join, and Run sees it after a poll of at most 50 ms when idle.
  // The socket is closed last because the thread uses it until then.
  stop_ = true;
  thread_.join();
  close(listenFd_);
}

std::vector<std::string> Server::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void Server::Run() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 2000) <= 0) break;
      const ssize_t n = recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    // Runs outside the lock, so a handler may call Requests itself.
    const Response r = handler_(request);
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + Reason(r.status) + "\r\nConnection: close\r\n";
    for (const std::string& h : r.headers) head += h + "\r\n";
    if (r.sendLength) head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    head += "\r\n";
    SendAll(fd, head.data(), head.size());
    // Content-Length above still gives the full size: a 100-byte body with dropAfter 10 announces
    // 100 and sends 10.
    const size_t n = r.dropAfter >= 0 ? std::min(r.body.size(), static_cast<size_t>(r.dropAfter)) : r.body.size();
    SendAll(fd, r.body.data(), n);
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }
}

std::string HeaderOf(const std::string& request, const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string req = lower(request);
  // The leading line break and the colon force a whole-name match, so Range does not find
  // If-Range.
  const std::string key = "\r\n" + lower(name) + ":";
  const size_t at = req.find(key);
  if (at == std::string::npos) return {};
  size_t start = at + key.size();
  while (start < request.size() && request[start] == ' ') ++start;
  return request.substr(start, request.find("\r\n", start) - start);
}

}  // namespace testhttp
