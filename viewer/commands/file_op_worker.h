#pragma once
// The process-wide shell file-operation worker and the OLE state, as the process entry
// tears them down.
#include <atomic>

namespace pex::fileops {

class Worker {
 public:
  static Worker& Instance() {
    static Worker worker;
    return worker;
  }
  // Asks the worker to stop and returns within about timeoutMs.
  void Stop(unsigned timeoutMs);
};

// 0 untried, positive after a successful initialisation, negative after a failure.
inline std::atomic<int>& OleState() {
  static std::atomic<int> state{0};
  return state;
}

}  // namespace pex::fileops
