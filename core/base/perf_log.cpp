#include "core/base/perf_log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/regsettings.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"

namespace perf {
namespace {

constexpr std::int64_t kRotateBytes = 0x1400000;   // 20 MiB
constexpr std::int64_t kRetryAfterBytes = 0x100000;  // 1 MiB more after a failed move
constexpr size_t kMessageBytes = 2048;
constexpr size_t kCutAt = 2037;
constexpr char kTruncMarker[] = "\xE2\x80\xA6[trunc]";  // "…[trunc]", 10 bytes

struct LogState {
  std::mutex queueMutex;
  std::mutex sessionMutex;
  std::condition_variable cv;
  std::vector<std::string> queue;
  std::thread writer;
  FILE* file = nullptr;
  bool open = false;
  std::atomic<bool> active{false};
  double sessionStart = 0.0;
  std::wstring component;
  std::wstring logPath;
  std::wstring rotatedPath;
  bool begun = false;
  bool ended = false;
  bool openedBefore = false;
  std::int64_t bytesWritten = 0;
  std::int64_t threshold = kRotateBytes;
};

LogState& State() {
  static LogState* state = new LogState();  // outlives every thread that may still log at exit
  return *state;
}

FILE* OpenLog(const std::wstring& path, bool truncate) {
  return std::fopen(plat::WideToUtf8(path).c_str(), truncate ? "w" : "a");
}

void Queue(LogState& s, std::string line) {
  std::lock_guard<std::mutex> lock(s.queueMutex);
  if (!s.open) return;
  s.queue.push_back(std::move(line));
  s.cv.notify_one();
}

void Rotate(LogState& s) {
  std::fclose(s.file);
  s.file = nullptr;
  const bool moved =
      std::rename(plat::WideToUtf8(s.logPath).c_str(), plat::WideToUtf8(s.rotatedPath).c_str()) == 0;
  s.file = OpenLog(s.logPath, moved);
  if (moved) {
    s.bytesWritten = 0;
    s.threshold = kRotateBytes;
  } else {
    s.threshold = s.bytesWritten + kRetryAfterBytes;
  }
  if (s.file) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, "t=%.3f [startup] log rotated moved=%d\n", SessionElapsedMs(),
                                moved ? 1 : 0);
    if (n > 0) {
      const size_t len = std::min(static_cast<size_t>(n), sizeof line - 1);
      s.bytesWritten += static_cast<std::int64_t>(std::fwrite(line, 1, len, s.file));
      std::fflush(s.file);
    }
  }
}

void WriterMain() {
  LogState& s = State();
  {
    char line[96];
    const int n = std::snprintf(line, sizeof line, "t=%.3f [startup] perf writer tid=%llu\n", SessionElapsedMs(),
                                static_cast<unsigned long long>(syscall(SYS_gettid)));
    if (n > 0) Queue(s, std::string(line, std::min(static_cast<size_t>(n), sizeof line - 1)));
  }
  for (;;) {
    std::vector<std::string> batch;
    {
      std::unique_lock<std::mutex> lock(s.queueMutex);
      s.cv.wait(lock, [&] { return !s.open || !s.queue.empty(); });
      batch.swap(s.queue);
      if (!s.open && batch.empty()) return;
    }
    if (!s.file) continue;  // a failed reopen: lines are dropped until the log restarts
    for (const std::string& line : batch) {
      s.bytesWritten += static_cast<std::int64_t>(std::fwrite(line.data(), 1, line.size(), s.file));
    }
    std::fflush(s.file);
    if (s.bytesWritten >= s.threshold) Rotate(s);
  }
}

// Callers hold the session mutex.
void Start(const char* firstLine) {
  LogState& s = State();
  if (s.logPath.empty()) return;
  const auto slash = s.logPath.rfind(L'/');
  if (slash != std::wstring::npos) plat::CreateFolders(s.logPath.substr(0, slash));
  s.file = OpenLog(s.logPath, !s.openedBefore);
  if (!s.file) return;
  std::fseek(s.file, 0, SEEK_END);
  const long pos = std::ftell(s.file);
  s.bytesWritten = pos > 0 ? pos : 0;
  s.threshold = kRotateBytes;
  s.openedBefore = true;
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    s.open = true;
    if (firstLine) s.queue.emplace_back(firstLine);
  }
  s.writer = std::thread(WriterMain);
  s.active.store(true, std::memory_order_release);
  s.cv.notify_one();
}

void Stop() {
  LogState& s = State();
  s.active.store(false, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    if (!s.open) return;
    s.open = false;
  }
  s.cv.notify_all();
  if (s.writer.joinable()) s.writer.join();
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
}

// Replaces each run of CR/LF by one blank unless a blank is already there, then drops trailing blanks.
void FoldLineBreaks(std::string& msg) {
  if (msg.find_first_of("\r\n") == std::string::npos) return;
  std::string out;
  out.reserve(msg.size());
  size_t i = 0;
  while (i < msg.size()) {
    const char c = msg[i];
    if (c != '\r' && c != '\n') {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t end = i;
    while (end < msg.size() && (msg[end] == '\r' || msg[end] == '\n')) ++end;
    const bool nothingBefore = out.empty();
    const bool blankBefore = !out.empty() && (out.back() == ' ' || out.back() == '\t');
    const bool endsMessage = end == msg.size();
    const bool blankAfter = !endsMessage && (msg[end] == ' ' || msg[end] == '\t');
    if (!nothingBefore && !blankBefore && !endsMessage && !blankAfter) out.push_back(' ');
    i = end;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  msg.swap(out);
}

std::string FormatSessionLine(const char* format) {
  char line[256];
  const int n = std::snprintf(line, sizeof line, format, SessionElapsedMs(),
                              plat::WideToUtf8(State().component).c_str());
  if (n <= 0) return {};
  return std::string(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

}  // namespace

std::int64_t QpcNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double QpcToMs(std::int64_t ticks) {
  // The counter runs in nanoseconds; the frequency is fixed, so there is nothing to read lazily.
  static const double frequency = 1e9;
  return static_cast<double>(ticks) * 1000.0 / frequency;
}

double NowMs() { return QpcToMs(QpcNow()); }

double SessionElapsedMs() { return NowMs() - State().sessionStart; }

bool IsActive() { return State().active.load(std::memory_order_acquire); }

std::wstring LogFolder() {
  const std::wstring base = plat::LocalAppDataBase();
  if (base.empty()) return {};
  return base + L"/Pellavo";
}

bool ReadPerfLogEnv(bool* on) {
  const char* v = std::getenv("PELLAVO_PERFLOG");
  if (!v || std::strlen(v) >= 8) return false;
  if (std::strcmp(v, "1") == 0) {
    *on = true;
    return true;
  }
  if (std::strcmp(v, "0") == 0) {
    *on = false;
    return true;
  }
  return false;
}

bool ReadDiagLogSetting() {
  DWORD value = 0;
  return regsettings::ReadDword(L"DiagLog", value) && value != 0;
}

void BeginSession() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.sessionMutex);
  if (s.begun) return;
  s.begun = true;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  s.component = L"Pellavo";
  const std::wstring folder = LogFolder();
  if (!folder.empty()) {
    s.logPath = folder + L"/perf.log";
    s.rotatedPath = s.logPath.substr(0, s.logPath.rfind(L'.')) + L".old";
  }
  s.sessionStart = NowMs();
  bool on = false;
  if (!ReadPerfLogEnv(&on)) on = ReadDiagLogSetting();
  if (on) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, "t=0.000 [startup] session component=%s\n",
                                plat::WideToUtf8(s.component).c_str());
    Start(n > 0 && static_cast<size_t>(n) < sizeof line ? line : nullptr);
  }
}

void EndSession() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.sessionMutex);
  s.ended = true;
  Stop();
}

void SetDiagLogEnabled(bool on, bool persist) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.sessionMutex);
  if (persist) regsettings::WriteDword(L"DiagLog", on ? 1 : 0);
  bool envOn = false;
  if (ReadPerfLogEnv(&envOn)) return;
  if (!s.begun || s.ended) return;
  bool open;
  {
    std::lock_guard<std::mutex> q(s.queueMutex);
    open = s.open;
  }
  if (on && !open) {
    const std::string line = FormatSessionLine("t=%.3f [startup] session component=%s (diag log on)\n");
    Start(line.empty() ? nullptr : line.c_str());
  } else if (!on && open) {
    Log("startup", "diag log off (user)");
    Stop();
  }
}

void LogV(const char* tag, const char* format, va_list args) {
  LogState& s = State();
  if (!s.active.load(std::memory_order_acquire)) return;

  char buf[kMessageBytes];
  buf[0] = '\0';
  const int needed = std::vsnprintf(buf, sizeof buf, format ? format : "", args);
  size_t length = std::strlen(buf);
  if (needed >= static_cast<int>(kMessageBytes)) {
    size_t cut = std::min(length, kCutAt);
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(buf[cut]) & 0xC0) == 0x80; ++back) --cut;
    std::memcpy(buf + cut, kTruncMarker, sizeof kTruncMarker);  // copies the terminating NUL too
    length = cut + sizeof kTruncMarker - 1;
  }
  std::string message(buf, length);
  FoldLineBreaks(message);

  char prefix[128];
  const int p = std::snprintf(prefix, sizeof prefix, "t=%.3f [%s] ", NowMs() - s.sessionStart, tag ? tag : "?");
  if (p <= 0) return;
  std::string line;
  line.reserve(static_cast<size_t>(p) + message.size() + 1);
  line.append(prefix, std::min(static_cast<size_t>(p), sizeof prefix - 1));
  line += message;
  line += '\n';
  Queue(s, std::move(line));
}

void Log(const char* tag, const char* format, ...) {
  if (!State().active.load(std::memory_order_acquire)) return;
  va_list args;
  va_start(args, format);
  LogV(tag, format, args);
  va_end(args);
}

ScopeTimer::~ScopeTimer() { Log(tag, "%s %.3fms", label ? label : "", NowMs() - startMs); }

}  // namespace perf
