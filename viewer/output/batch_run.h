#pragma once
// The batch conversion run: the queue split into groups of files that share an output path
// (one worker converts a group in queue order, so two files never race for one output), a
// small pool of workers claiming groups, one log line per file, a stop flag honoured between
// files, and the summary.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "viewer/output/convert_options.h"

namespace output::convertdialog {

struct BatchItem {
  std::wstring source;
  std::wstring planned;  // empty when the output name cannot be resolved
};

using BatchGroups = std::vector<std::vector<BatchItem>>;

// Where a run reports: the log pane's entries and the progress bar's position. Called from
// the workers, one call at a time for Append (the logger's mutex).
class BatchSink {
 public:
  virtual ~BatchSink() = default;
  virtual void Append(const std::wstring& text) = 0;
  virtual void Progress(int done) = 0;
};

struct BatchJob {
  BatchGroups groups;
  output::ConvertOptions options;
  int files = 0;
  int workers = 1;
};

// Serialises the workers' lines so that they never interleave.
class BatchLogger {
 public:
  explicit BatchLogger(BatchSink& sink) : sink_(sink) {}
  void Append(const std::wstring& text);

 private:
  BatchSink& sink_;
  std::mutex mutex_;
};

// Process-wide: true from a run's start until its summary is written.
std::atomic<bool>& BatchRunning();
// Process-wide: set by the stop button or the dialog's close, cleared at each start.
std::atomic<bool>& BatchStopFlag();

// The groups, in queue order, keyed by the planned output path compared exactly (Linux names
// are case-sensitive); an entry without a planned path is a group of its own.
BatchGroups BuildBatchGroups(const std::vector<std::wstring>& queue, const output::ConvertOptions& options);

// The worker count: `env` (XQ_CONVERT_WORKERS' text, may be null) when it holds 1 or more
// (at most 16); else hardware threads − 2 within 2..8 (4 when unknown), no more than the groups.
int BatchWorkerCount(const char* env, unsigned hardwareThreads, std::size_t groups);
int BatchWorkerCount(std::size_t groups);

// The batch thread's body: runs the workers (this thread is one of them), which share one
// memory budget (a load waits for room, BatchBudget), then the stop line
// when files were left, the summary and the "batch done" diagnostic line. Returns the successes.
struct BatchCounts {
  int ok = 0;
  int fail = 0;
  int done = 0;
  int reduced = 0;              // written smaller than declared, to fit the memory budget
  std::uint64_t peakBytes = 0;  // the most the workers' loads held of the shared budget at once
};
BatchCounts BatchThreadMain(const BatchJob& job, BatchSink& sink);

// The start on the caller's side: nothing while a run is on; an empty queue logs
// "Convert.LogEmptyList". Otherwise sets the running flag, clears the stop flag, builds the job,
// logs its "batch start" diagnostic line and its first log-pane entry. False when no run starts.
bool PrepareBatch(const std::vector<std::wstring>& queue, const output::ConvertOptions& options, BatchSink& sink,
                  BatchJob& job);

}  // namespace output::convertdialog
