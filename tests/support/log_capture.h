#pragma once
// Captures the diagnostic lines written while it is alive: the log is switched on at
// construction and off (flushed) when Text() is asked. Shared by every suite that checks
// log lines.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base/perf_log.h"
#include "platform/text/text.h"

class LogCapture {
 public:
  LogCapture() {
    unsetenv("PELLAVO_PERFLOG");
    perf::BeginSession();
    path_ = plat::WideToUtf8(perf::LogFolder()) + "/perf.log";
    std::remove(path_.c_str());
    perf::SetDiagLogEnabled(true, false);
  }
  ~LogCapture() { Text(); }
  const std::string& Text() {
    if (!done_) {
      perf::SetDiagLogEnabled(false, false);
      std::ifstream f(path_);
      std::stringstream ss;
      ss << f.rdbuf();
      text_ = ss.str();
      done_ = true;
    }
    return text_;
  }
  bool Has(const std::string& s) { return Text().find(s) != std::string::npos; }
  size_t Count(const std::string& s) {
    size_t n = 0, p = 0;
    const std::string& t = Text();
    while ((p = t.find(s, p)) != std::string::npos) {
      ++n;
      p += s.size();
    }
    return n;
  }

 private:
  std::string path_;
  std::string text_;
  bool done_ = false;
};
