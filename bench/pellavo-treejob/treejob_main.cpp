// pellavo-treejob [--archives] [--list] [--stop-after MS] [--cancel-after MS] [--cancel-after-partial MS] JOB…
//
// Posts each JOB to a tree worker with the tokens 1, 2, … and prints every result it takes:
//   root                      the desktop node
//   resolve PATH              a path to its item ID list
//   children PATH             the path resolved on the worker, then its children
//   arcprobe PATH             whether the folder has anything to expand
//   tiles PATH                the folder's subfolders and archives as tiles
//   probe PATH                a tile's thumbnail, or its icon and whether it exists
//   check FILE                which paths of FILE (one a line) are gone
//   items PARSING [SORT [REV]] a shell folder's tiles and sorted image files
// A result line reads "result token= kind= ok= done= count= items= files= denied= probe= missing=
// image=WxH rgb=R,G,B icon= ms="; --list adds "item NAME|PATH|archive=A|children=C", "file SIZE
// PATH" and "gone PATH" lines. --archives starts the worker with archive tree nodes;
// --cancel-after cancels the shell-items listing and the queued probes after MS ms, and
// --cancel-after-partial MS ms after the first partial result (one with done=0) came;
// --stop-after stops the worker after MS ms. The tool ends when every job that was neither
// replaced nor cancelled is done, printing "announce n= results=" and "stop ms=".
// With PELLAVO_PERFLOG=1 the run's log lines go to perf.log, as the program writes them.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/log/layer_log.h"
#include "platform/text/text.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "viewer/shellitems/tree_worker.h"

using shellitems::BrowserTreeWorker;
using shellitems::kTreeWorkerResultsMessage;
using shellitems::ShellTreeItem;
using shellitems::TreeWorkerResult;

namespace {

struct Job {
  std::string verb;
  std::wstring path;
  int sort = 0;
  bool reverse = false;
  bool done = false;
  bool waitingForResolve = false;
};

struct Run {
  BrowserTreeWorker worker;
  std::map<std::uint64_t, Job> jobs;
  bool list = false;
  int announcements = 0;
  std::size_t results = 0;
  double startMs = 0;
  HWND window = nullptr;
  bool stopped = false;
  bool cancelled = false;
  long cancelAfterPartial = -1;  // armed by the first partial result
};

Run* g_run = nullptr;
constexpr UINT_PTR kStopTimer = 1, kCancelTimer = 2, kGraceTimer = 3;

int Usage() {
  std::fprintf(stderr,
               "usage: pellavo-treejob [--archives] [--list] [--stop-after MS] [--cancel-after MS]\n"
               "                      [--cancel-after-partial MS] JOB...\n"
               "  JOB: root | resolve PATH | children PATH | arcprobe PATH | tiles PATH | probe PATH |\n"
               "       check FILE | items PARSING [SORT [REV]]\n");
  return 2;
}

void LayerLineToPerfLog(const char* tag, const char* line) { perf::Log(tag, "%s", line); }

bool AllDone(const Run& run) {
  for (const auto& [token, job] : run.jobs)
    if (!job.done) return false;
  return true;
}

void PrintResult(Run& run, TreeWorkerResult& r) {
  unsigned rr = 0, gg = 0, bb = 0;
  if (r.image.IsValid()) {
    const std::uint8_t* p = r.image.pixels.get() + static_cast<std::size_t>(r.image.height / 2) * r.image.stride +
                            static_cast<std::size_t>(r.image.width / 2) * 4;
    bb = p[0];
    gg = p[1];
    rr = p[2];
  }
  std::printf(
      "result token=%llu kind=%d ok=%d done=%d count=%d items=%zu files=%zu denied=%d probe=%d missing=%d "
      "image=%ux%u rgb=%u,%u,%u icon=%d ms=%.1f\n",
      static_cast<unsigned long long>(r.token), r.kind, r.ok ? 1 : 0, r.done ? 1 : 0, r.count, r.items.size(),
      r.filePaths.size(), r.denied, r.probeHit, r.missing ? 1 : 0, r.image.width, r.image.height, rr, gg, bb,
      r.iconIndex, perf::NowMs() - run.startMs);
  if (!run.list) return;
  for (const ShellTreeItem& it : r.items)
    std::printf("item %s|%s|archive=%d|children=%d\n", plat::WideToUtf8(it.name).c_str(),
                plat::WideToUtf8(it.path.empty() ? it.parsingName : it.path).c_str(), it.isArchive ? 1 : 0,
                it.hasChildren ? 1 : 0);
  for (std::size_t i = 0; i < r.filePaths.size(); ++i)
    std::printf("file %llu %s\n", static_cast<unsigned long long>(i < r.fileSizes.size() ? r.fileSizes[i] : 0),
                plat::WideToUtf8(r.filePaths[i]).c_str());
  for (const std::wstring& p : r.missingPaths) std::printf("gone %s\n", plat::WideToUtf8(p).c_str());
}

void TakeResults(Run& run) {
  for (TreeWorkerResult& r : run.worker.TakeResults()) {
    ++run.results;
    PrintResult(run, r);
    const auto it = run.jobs.find(r.token);
    if (it == run.jobs.end()) continue;
    Job& job = it->second;
    if (job.waitingForResolve && r.kind == shellitems::TreeJobKind::ResolvePath) {
      job.waitingForResolve = false;
      if (r.ok && r.pidl) {
        PIDLIST_ABSOLUTE pidl = r.pidl;
        r.pidl = nullptr;
        run.worker.Post(r.token, shellitems::TreeJobKind::Children, pidl, job.path);
        continue;
      }
      job.done = true;
      continue;
    }
    if (r.done) job.done = true;
    if (!r.done && run.cancelAfterPartial >= 0 && !run.cancelled) {
      SetTimer(run.window, kCancelTimer, static_cast<UINT>(run.cancelAfterPartial), nullptr);
      run.cancelAfterPartial = -1;
    }
  }
  std::fflush(stdout);
}

void Finish(Run& run) {
  if (run.stopped) return;
  run.stopped = true;
  const double start = perf::NowMs();
  run.worker.Stop();
  const double stopMs = perf::NowMs() - start;
  std::printf("announce n=%d results=%zu\n", run.announcements, run.results);
  std::printf("stop ms=%.2f\n", stopMs);
  std::fflush(stdout);
  PostQuitMessage(0);
}

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Run& run = *g_run;
  if (msg == kTreeWorkerResultsMessage) {
    ++run.announcements;
    TakeResults(run);
    if (AllDone(run) && !run.cancelled) Finish(run);
    return 0;
  }
  if (msg == WM_TIMER && wParam == kStopTimer) {
    KillTimer(hwnd, kStopTimer);
    Finish(run);
    return 0;
  }
  if (msg == WM_TIMER && wParam == kCancelTimer) {
    KillTimer(hwnd, kCancelTimer);
    run.cancelled = true;
    run.worker.CancelShellItems();
    run.worker.CancelTileProbes();
    for (auto& [token, job] : run.jobs)
      if (job.verb == "items" || job.verb == "probe") job.done = true;
    // The cancelled listing notes its end at its next look at its token; give it that long.
    if (AllDone(run)) SetTimer(hwnd, kGraceTimer, 300, nullptr);
    return 0;
  }
  if (msg == WM_TIMER && wParam == kGraceTimer) {
    KillTimer(hwnd, kGraceTimer);
    Finish(run);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool IsNumber(const char* s) {
  if (!s || !*s) return false;
  for (const char* p = s; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool archives = false;
  long stopAfter = -1, cancelAfter = -1;
  Run run;
  g_run = &run;
  std::vector<std::pair<std::uint64_t, Job>> jobs;
  std::uint64_t token = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--archives") {
      archives = true;
    } else if (a == "--list") {
      run.list = true;
    } else if ((a == "--stop-after" || a == "--cancel-after") && i + 1 < argc && IsNumber(argv[i + 1])) {
      (a == "--stop-after" ? stopAfter : cancelAfter) = std::atol(argv[++i]);
    } else if (a == "--cancel-after-partial" && i + 1 < argc && IsNumber(argv[i + 1])) {
      run.cancelAfterPartial = std::atol(argv[++i]);
    } else if (a == "root") {
      jobs.push_back({++token, Job{a}});
    } else if ((a == "resolve" || a == "children" || a == "arcprobe" || a == "tiles" || a == "probe" ||
                a == "check" || a == "items") &&
               i + 1 < argc) {
      Job job{a, plat::Utf8ToWide(argv[++i])};
      if (a == "items" && i + 1 < argc && IsNumber(argv[i + 1])) {
        job.sort = std::atoi(argv[++i]);
        if (i + 1 < argc && IsNumber(argv[i + 1])) job.reverse = std::atoi(argv[++i]) != 0;
      }
      jobs.push_back({++token, job});
    } else {
      return Usage();
    }
  }
  if (jobs.empty()) return Usage();

  perf::BeginSession();
  plat::SetLayerLogSink(LayerLineToPerfLog);
  plat::InitializeUi(argc, argv);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = L"PellavoTreeJob";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, L"PellavoTreeJob", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  run.window = window;
  if (!window || !run.worker.Start(window, archives)) {
    std::fprintf(stderr, "pellavo-treejob: the worker could not start\n");
    return 1;
  }
  run.startMs = perf::NowMs();
  for (auto& [t, job] : jobs) {
    run.jobs[t] = job;
    Job& j = run.jobs[t];
    if (j.verb == "items") {
      for (auto& [other, earlier] : run.jobs)
        if (other != t && earlier.verb == "items") earlier.done = true;  // replaced by this request
      run.worker.RequestShellItems(t, j.path, j.sort, j.reverse);
    } else if (j.verb == "check") {
      std::ifstream in(plat::WideToUtf8(j.path));
      std::vector<std::wstring> paths;
      std::string line;
      while (std::getline(in, line))
        if (!line.empty()) paths.push_back(plat::Utf8ToWide(line));
      run.worker.PostPathCheck(t, j.path, std::move(paths));
    } else if (j.verb == "children") {
      j.waitingForResolve = true;
      run.worker.Post(t, shellitems::TreeJobKind::ResolvePath, nullptr, j.path);
    } else {
      const int kind = j.verb == "root"       ? shellitems::TreeJobKind::Root
                       : j.verb == "resolve"  ? shellitems::TreeJobKind::ResolvePath
                       : j.verb == "arcprobe" ? shellitems::TreeJobKind::ArchiveProbe
                       : j.verb == "tiles"    ? shellitems::TreeJobKind::FolderTiles
                                              : shellitems::TreeJobKind::TileProbe;
      run.worker.Post(t, kind, nullptr, j.path);
    }
  }
  if (stopAfter >= 0) SetTimer(window, kStopTimer, static_cast<UINT>(stopAfter), nullptr);
  if (cancelAfter >= 0) SetTimer(window, kCancelTimer, static_cast<UINT>(cancelAfter), nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  plat::SetLayerLogSink(nullptr);
  perf::EndSession();
  std::fflush(stdout);
  // A worker left in a file call that never returns is detached; the process ends around it.
  std::_Exit(0);
}
