#pragma once
// A one-connection-at-a-time HTTP/1.1 server on 127.0.0.1 for the HTTP helper tests.
// Each request is answered by the handler; the raw request text is kept for checks.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testhttp {

struct Response {
  int status = 200;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  bool sendLength = true;
  // Close the connection after this many body bytes (-1: send all).
  long long dropAfter = -1;
};

class Server {
 public:
  explicit Server(std::function<Response(const std::string& request)> handler);
  ~Server();
  unsigned port() const { return port_; }
  std::vector<std::string> Requests();

 private:
  void Run();
  std::function<Response(const std::string&)> handler_;
  int listenFd_ = -1;
  unsigned port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// The value of a request header (case-blind name), empty when absent.
std::string HeaderOf(const std::string& request, const std::string& name);

}  // namespace testhttp
