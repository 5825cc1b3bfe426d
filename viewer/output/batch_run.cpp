// The batch conversion run: groups, workers, log lines, stop and summary.
#include "viewer/output/batch_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <exception>
#include <future>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "platform/sys/processors.h"
#include "platform/text/text.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/batch_budget.h"
#include "viewer/output/convert_file.h"
#include "viewer/output/slideshow.h"

namespace output {

using foundation::Lang;

}  // namespace output

namespace output::convertdialog {
namespace {

constexpr int kMaxWorkers = 16;

std::wstring LastComponent(const std::wstring& path) {
  std::size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

struct WorkerShared {
  const BatchJob* job;
  std::atomic<std::uint64_t> nextGroup{0};
  std::atomic<int> done{0}, ok{0}, fail{0}, reduced{0};
  BatchLogger* logger;
  BatchSink* sink;
  BatchBudget* budget;
};

// A picture at most this large in hand lets the next group's first file load beside its write;
// beyond it the worker loads the next file itself, so a worker holds at most one large picture.
constexpr std::uint64_t kLoadAheadPixels = 32ull << 20;

std::wstring ExceptionText(const std::exception& e) {
  std::wstring what = plat::Utf8ToWide(e.what());
  if (what.size() > 255) what.resize(255);
  return std::wstring(Lang("Convert.ErrException")) + L": " + what;
}

// One file's load, or the text of its failure.
struct Loaded {
  bool ok = false;
  output::PreparedConversion prepared;
  std::wstring error;
  BudgetHold room;  // what the picture may take of the shared budget until it is written
};

Loaded Load(const WorkerShared& shared, const BatchItem& item) {
  Loaded loaded;
  loaded.room = shared.budget->Hold(ConversionBytesOf(item.source, shared.budget->Total()));
  try {
    loaded.ok = output::LoadForConversion(item.source, shared.job->options, loaded.prepared, loaded.error);
  } catch (const std::exception& e) {
    loaded.ok = false;
    loaded.error = ExceptionText(e);
  } catch (...) {
    loaded.ok = false;
    loaded.error = Lang("Convert.ErrUnknownException");
  }
  if (!loaded.ok) {
    loaded.prepared = output::PreparedConversion{};
    loaded.room.Release();
  }
  return loaded;
}

// The rest of the file's conversion, its log line and its count.
void Finish(WorkerShared& shared, const BatchItem& item, Loaded& loaded) {
  std::wstring output, error = loaded.error, backup, from, to;
  bool success = loaded.ok;
  const bool reduced = success && ReducedToFit(loaded.prepared.image,
                                               shared.job->options.resizeMode != output::kResizeNone, from, to);
  if (success) {
    try {
      success = output::WriteConversion(item.source, shared.job->options, loaded.prepared, output, error, &backup,
                                        item.planned.empty() ? nullptr : &item.planned);
    } catch (const std::exception& e) {
      error = ExceptionText(e);
      success = false;
    } catch (...) {
      error = Lang("Convert.ErrUnknownException");
      success = false;
    }
  }
  loaded.prepared = output::PreparedConversion{};
  loaded.room.Release();
  std::wstring line;
  if (success) {
    line = L"  ✓ " + item.source + L"\r\n   → " + output;
    // A picture the decoder kept to the memory budget is not the size the file declares.
    if (reduced) {
      line += L"\r\n   (" + std::wstring(Lang("Convert.LogReducedToFit")) + L": " + from + L" → " + to + L")";
      shared.reduced.fetch_add(1);
      perf::Log("convert", "reduced to fit %ls -> %ls %ls", from.c_str(), to.c_str(), output.c_str());
    }
    if (!backup.empty())
      line += L"\r\n   (" + std::wstring(Lang("Convert.LogBackupLabel")) + L": " + LastComponent(backup) + L")";
  } else {
    line = L"  ✗ " + item.source + L" : " + error;
  }
  shared.logger->Append(line);
  shared.sink->Progress(shared.done.fetch_add(1) + 1);
  (success ? shared.ok : shared.fail).fetch_add(1);
}

// The next group's index, none when stopped or when every group is taken.
std::optional<std::uint64_t> Claim(WorkerShared& shared) {
  if (BatchStopFlag().load()) return std::nullopt;
  const std::uint64_t index = shared.nextGroup.fetch_add(1);
  if (index >= shared.job->groups.size()) return std::nullopt;
  return index;
}

// Groups are claimed one at a time and their files converted in queue order. While the last
// file of a group is encoded and written, the first file of the worker's next group is loaded
// on a second thread: the encode is most of a file's time, and the two never touch one output
// (a group holds every file of its output path). The next file of the same group is loaded
// only after the one before it was written, since it may be that file's output. A stop between
// files drops a load made ahead without writing or counting it.
void BatchWorker(WorkerShared& shared) {
  std::atomic<bool>& stop = BatchStopFlag();
  const BatchGroups& groups = shared.job->groups;
  std::optional<std::uint64_t> index = Claim(shared);
  std::future<Loaded> ahead;
  while (index) {
    const std::vector<BatchItem>& group = groups[*index];
    std::optional<std::uint64_t> next;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i > 0 && stop.load()) break;
      Loaded loaded = i == 0 && ahead.valid() ? ahead.get() : Load(shared, group[i]);
      if (i + 1 == group.size()) {
        next = Claim(shared);
        const vrellcore::ImageData& image = loaded.prepared.image;
        if (next && !groups[*next].empty() && std::uint64_t(image.width) * image.height <= kLoadAheadPixels) {
          const BatchItem& first = groups[*next].front();
          try {
            ahead = std::async(std::launch::async, [&shared, &first] { return Load(shared, first); });
          } catch (const std::system_error&) {
            // No second thread: the worker loads the file itself when its turn comes.
          }
        }
      }
      Finish(shared, group[i], loaded);
    }
    if (stop.load()) {
      if (ahead.valid()) ahead.get();
      break;
    }
    index = next;
  }
}

}  // namespace

void BatchLogger::Append(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_.Append(text);
}

std::atomic<bool>& BatchRunning() {
  static std::atomic<bool> flag{false};
  return flag;
}

bool IsRunning() { return BatchRunning().load(); }

std::atomic<bool>& BatchStopFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

BatchGroups BuildBatchGroups(const std::vector<std::wstring>& queue, const output::ConvertOptions& options) {
  BatchGroups groups;
  std::vector<std::wstring> planned;
  std::map<std::wstring, std::size_t> byKey;
  for (const std::wstring& source : queue) {
    std::wstring output;
    if (!output::BuildOutputPath(source, options, output, &planned)) output.clear();
    if (output.empty()) {
      groups.push_back({{source, {}}});
      continue;
    }
    planned.push_back(output);
    auto [it, fresh] = byKey.emplace(output, groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back({source, output});
  }
  return groups;
}

int BatchWorkerCount(const char* env, unsigned hardwareThreads, std::size_t groups) {
  if (env && std::char_traits<char>::length(env) < 16) {
    const char* p = env;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    long long value = 0;
    while (*p >= '0' && *p <= '9' && value <= kMaxWorkers) value = value * 10 + (*p++ - '0');
    if (!negative && value >= 1) return static_cast<int>(std::min<long long>(value, kMaxWorkers));
  }
  int base = hardwareThreads == 0 ? 4 : std::clamp(static_cast<int>(hardwareThreads) - 2, 2, 8);
  return std::max(1, static_cast<int>(std::min<std::size_t>(base, groups)));
}

int BatchWorkerCount(std::size_t groups) {
  return BatchWorkerCount(foundation::HookText(foundation::Hook::ConvertWorkers), plat::HardwareThreads(),
                          groups);
}

bool PrepareBatch(const std::vector<std::wstring>& queue, const output::ConvertOptions& options, BatchSink& sink,
                  BatchJob& job) {
  if (BatchRunning().load()) return false;
  if (queue.empty()) {
    sink.Append(Lang("Convert.LogEmptyList"));
    return false;
  }
  BatchRunning().exchange(true);
  BatchStopFlag().exchange(false);
  job.groups = BuildBatchGroups(queue, options);
  job.options = options;
  job.files = static_cast<int>(queue.size());
  job.workers = BatchWorkerCount(job.groups.size());
  perf::Log("convert", "batch start files=%d groups=%zu workers=%d", job.files, job.groups.size(), job.workers);
  sink.Append(std::wstring(Lang("Convert.LogStart")) + L" (" + Lang("Convert.LogWorkers") + L" " +
              std::to_wstring(job.workers) + L")");
  return true;
}

BatchCounts BatchThreadMain(const BatchJob& job, BatchSink& sink) {
  const auto started = std::chrono::steady_clock::now();
  BatchLogger logger(sink);
  // One budget for all the workers: the one a single decode keeps to.
  BatchBudget budget(vrellcore::ImageMemoryBudget());
  WorkerShared shared;
  shared.job = &job;
  shared.logger = &logger;
  shared.sink = &sink;
  shared.budget = &budget;
  std::vector<std::thread> extra;
  for (int i = 1; i < job.workers; ++i) {
    try {
      extra.emplace_back([&shared] { BatchWorker(shared); });
    } catch (const std::system_error&) {
      break;  // fewer workers; the ones running share the groups
    }
  }
  BatchWorker(shared);
  for (std::thread& t : extra) t.join();
  BatchCounts counts{shared.ok.load(), shared.fail.load(), shared.done.load(), shared.reduced.load(), budget.Peak()};
  if (BatchStopFlag().load() && counts.done < job.files) sink.Append(Lang("Convert.LogUserStopped"));
  wchar_t summary[256];
  std::swprintf(summary, 256, L"-- %ls: %ls %d / %ls %d --", Lang("Convert.LogDone"), Lang("Convert.LogSuccessCount"),
                counts.ok, Lang("Convert.LogFailCount"), counts.fail);
  sink.Append(summary);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  perf::Log("convert", "batch done ok=%d fail=%d of %d %.0fms workers=%d", counts.ok, counts.fail, job.files, ms,
            job.workers);
  perf::Log("convert", "batch budget total=%llu peak=%llu reduced=%d", static_cast<unsigned long long>(budget.Total()),
            static_cast<unsigned long long>(counts.peakBytes), counts.reduced);
  BatchRunning().store(false);
  return counts;
}

}  // namespace output::convertdialog
