#pragma once
// Captures the diagnostic lines written while it is alive: the log is switched on at
// construction and off (flushed) when Text() is asked, and Has and Count read that final
// text; a wait for a line asks Sees, which reads the file as it stands. Shared by every
// suite that checks log lines.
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
      text_ = FileText();
      done_ = true;
    }
    return text_;
  }
  bool Has(const std::string& s) { return Text().find(s) != std::string::npos; }
  // True when a line written so far holds s, leaving the log on: the condition of a wait,
  // which asks again until the line comes (Has ends the capture at its first question).
  bool Sees(const std::string& s) const { return (done_ ? text_ : FileText()).find(s) != std::string::npos; }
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
  std::string FileText() const {
    std::ifstream f(path_);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  std::string path_;
  std::string text_;
  bool done_ = false;
};
