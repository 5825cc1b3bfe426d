#pragma once
// A helper program this process starts and talks to over a socket: started with
// posix_spawn (the socket as the helper's descriptor 3, every other descriptor from 3 up
// closed, signals at their defaults, none blocked), fed and read without blocking so that
// the caller's stop is seen every few milliseconds, and ended with SIGKILL and reaped. And
// the memory files that carry large results between the two.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class HelperProcess {
 public:
  enum class Step { Ok, Failed, Stopped };
  // Asked between waits of at most kPollMs; true stops the exchange.
  using StopFn = bool (*)(const void* user);
  static constexpr int kSocketFd = 3;
  static constexpr int kPollMs = 5;

  struct Ending {
    int exitCode = -1;  // -1 unless it exited
    int signal = 0;     // the signal that ended it, else 0
  };

  HelperProcess() = default;
  ~HelperProcess();  // ends a helper still running
  HelperProcess(HelperProcess&& other) noexcept;
  HelperProcess& operator=(HelperProcess&& other) noexcept;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Starts `path` with `args` (argv[1..]) and the process's environment; false with errno's
  // code in `error`.
  bool Start(const std::string& path, const std::vector<std::string>& args, int& error);
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Sends all of data; a descriptor other than -1 travels with the first byte (SCM_RIGHTS).
  Step Send(const void* data, uint64_t size, int fd, StopFn stop, const void* user);
  // Fills all of data; Failed when the helper closed its end (it ended). *started (when
  // given) is set once a byte has come.
  Step Receive(void* data, uint64_t size, StopFn stop, const void* user, bool* started);
  // SIGKILL (nothing when it ended already) and the reap; how it ended.
  Ending End();
  // Closes this process's end and forgets the helper without ending it: for a copy a forked
  // process inherited, whose helper is its parent's.
  void Forget();

 private:
  pid_t pid_ = 0;
  int socket_ = -1;
};

// A memory file of exactly `bytes` bytes, sealed at that size (whoever else holds it can
// neither shrink nor grow it); -1 on failure.
int CreateSealedMemoryFile(const char* name, uint64_t bytes);
// The file mapped shared and writable as one block that unmaps itself; null on failure.
std::shared_ptr<uint8_t[]> MapMemoryFile(int fd, uint64_t bytes);

}  // namespace plat
