#pragma once
#include <sys/types.h>

#include <string>

namespace testenv {

// The private root folder of this test process: HOME and the XDG folders live below it.
const std::string& Root();

// A fresh empty folder below Root(), unique per call.
std::string MakeTempDir(const std::string& hint);

// Folder of the built programs and libraries (bin/ of the build tree).
std::string BinDir();

// Called in a child right after fork: the child is killed when `parent` (the test process,
// whose pid the caller took before forking) ends, so a server or program a test started does
// not outlive a test killed on its time limit, which never reaches its own clean-up.
void EndWithParent(pid_t parent);

// Sets (or, given nullptr, removes) one environment variable for a scope and puts back what it
// held before, so a test's switches never reach the next test of the same process.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace testenv
