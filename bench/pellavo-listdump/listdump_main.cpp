// pellavo-listdump PATH [--sort N] [--reverse] [--raw P] [--recursive] [--password PW]
//                       [--acquire N] [--extract-many] [--resort T] [--watch MS]
//
// Opens PATH the way the viewer does (a file: its folder, anchored at the file; a
// folder: the folder as such; an archive: its image entries through an archive pool of
// four objects), runs the file list's enumeration and prints one line per entry: path,
// size, archive item index and its companion group; then the anchor, the start index and
// the enumeration error, and for an archive its folders, solid flag, head reads and
// result. --password answers the archive's password prompts; --acquire N makes N
// threads lease the archive at once from the pool and prints how many objects it
// opened. --extract-many extracts every listed entry of an archive with one ExtractMany
// and prints each delivered entry (index, size, CRC-32, inner path) and the totals.
// FOLDER --watch MS [--recursive] runs the folder watcher for MS ms, takes its changes every
// 100 ms and prints each take that holds something, with its rename pairs. --resort T
// re-sorts the listing afterwards as the viewer does (with --reverse) and prints the order.
// With PELLAVO_PERFLOG=1 the run's log lines go to perf.log.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include <chrono>

#include <QApplication>

#include "core/archive/archive_pool.h"
#include "core/archive/password_callback.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/filelist/folder_watcher.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: pellavo-listdump PATH [--sort N] [--reverse] [--raw P] [--recursive] [--password PW] "
               "[--acquire N] [--extract-many] [--resort T] [--watch MS]\n");
  return 2;
}

bool IsArchivePath(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  const size_t sep = path.rfind(L'/');
  if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) return false;
  return vrellarc::IsArchiveExtension(std::wstring_view(path).substr(dot + 1));
}

// N threads lease the archive at once and hold their leases until all have asked.
void RunAcquire(vrellarc::ArchivePool& pool, const std::wstring& path, int threads) {
  std::mutex m;
  std::condition_variable cv;
  int asked = 0, held = 0, maxHeld = 0, failed = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      {
        std::lock_guard<std::mutex> lock(m);
        ++asked;
      }
      vrellarc::ArchiveResult rc = vrellarc::ArchiveResult::Failed;
      vrellarc::ArchivePool::Lease lease = pool.Acquire(path, &rc, nullptr);
      std::unique_lock<std::mutex> lock(m);
      if (!lease.IsValid()) {
        ++failed;
        cv.notify_all();
        return;
      }
      ++held;
      if (held > maxHeld) maxHeld = held;
      cv.notify_all();
      // Hold on until every thread has asked, or the pool has nothing more to give.
      cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return held + failed == threads; });
      --held;
      lock.unlock();
      lease.Reset();
    });
  }
  for (auto& w : workers) w.join();
  std::printf("# acquire threads=%d most-at-once=%d objects=%d failed=%d\n", threads, maxHeld,
              pool.OpenedCount(path), failed);
}

// One ExtractMany over the listed entries, as the engine's read-ahead ring asks for them.
void RunExtractMany(vrellarc::ArchivePool& pool, const std::wstring& path, const std::vector<std::int32_t>& listed) {
  vrellarc::ArchiveResult rc = vrellarc::ArchiveResult::Failed;
  vrellarc::ArchivePool::Lease lease = pool.Acquire(path, &rc, nullptr);
  if (!lease.IsValid()) {
    std::printf("extract-many open failed rc=%d\n", static_cast<int>(rc));
    return;
  }
  vrellarc::Archive& arc = *lease.Get();
  const char* why = "";
  const bool can = arc.CanBatchExtract(&why);
  std::printf("# can-batch=%d why=%s\n", can ? 1 : 0, can ? "" : why);
  std::vector<std::uint32_t> indices;
  for (std::int32_t i : listed) {
    if (i >= 0) indices.push_back(static_cast<std::uint32_t>(i));
  }
  std::vector<std::wstring> pathOf;
  for (size_t k = 0; k < arc.ItemCount(); ++k) {
    const vrellarc::ArchiveItem& it = arc.Item(k);
    if (it.index >= pathOf.size()) pathOf.resize(it.index + 1);
    pathOf[it.index] = it.path;
  }
  vrellarc::ExtractStats stats;
  size_t delivered = 0;
  double firstMs = -1;
  const auto t0 = std::chrono::steady_clock::now();
  const vrellarc::ArchiveResult r = arc.ExtractMany(
      indices,
      [&](unsigned index, vrellarc::Buffer&& bytes) {
        if (firstMs < 0)
          firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const uLong crc = crc32(0L, bytes.data.get(), static_cast<uInt>(bytes.size));
        std::printf("extracted %u %llu %08lX %s\n", index, static_cast<unsigned long long>(bytes.size), crc,
                    plat::WideToUtf8(index < pathOf.size() ? pathOf[index] : std::wstring()).c_str());
        ++delivered;
        return true;
      },
      &stats, nullptr);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("extract-many result=%d batch=%d threads=%u lead=%u delivered=%zu bytes=%llu %.1fms\n",
              static_cast<int>(r), stats.batch ? 1 : 0, static_cast<unsigned>(stats.threads),
              static_cast<unsigned>(stats.leadCount), delivered, static_cast<unsigned long long>(stats.bytes), ms);
  std::printf("# first-entry %.1fms\n", firstMs);
}

void PrintOrder(filelist::FileList& list) {
  std::lock_guard<std::mutex> lock(list.Mutex());
  for (size_t k = 0; k < list.paths.size(); ++k) {
    std::string line = "  " + plat::WideToUtf8(list.paths[k]);
    if (k < list.archiveIndices.size()) line += "\tindex=" + std::to_string(list.archiveIndices[k]);
    if (k < list.groups.size() && !list.groups[k].empty()) line += "\tgroup=" + std::to_string(list.groups[k].size());
    std::printf("%s\n", line.c_str());
  }
}

// What the viewer does when the user picks a sort: re-sort in place keeping the shown
// entry; for dates taken of an archive, start the collector and re-sort on its notice.
void RunResort(filelist::FileList& list, int type, bool reverse, const std::wstring& shown, bool archive) {
  const int keep = list.Resort(type, reverse, shown);
  std::printf("resort type=%d keepIdx=%d\n", type, keep);
  PrintOrder(list);
  if (!archive || type != 4) return;
  std::mutex m;
  std::condition_variable cv;
  bool notified = false;
  const bool started = list.StartArchiveDateTakenCollect([&] {
    std::lock_guard<std::mutex> lock(m);
    notified = true;
    cv.notify_all();
  });
  std::printf("# collector started=%d\n", started ? 1 : 0);
  if (!started) return;
  {
    std::unique_lock<std::mutex> lock(m);
    // The collector ends on its own; without a notice it found no date.
    while (!notified && list.dateCollecting.load()) cv.wait_for(lock, std::chrono::milliseconds(20));
  }
  std::printf("# collector notice=%d\n", notified ? 1 : 0);
  if (!notified) return;
  const int again = list.Resort(type, reverse, shown);
  std::printf("resort type=%d keepIdx=%d\n", type, again);
  PrintOrder(list);
}

int g_notices = 0;

LRESULT WatchWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == filelist::FolderWatcher::kNoticeMessage) {
    ++g_notices;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The watcher over `folder` for `ms` ms; changes are taken every 100 ms as the viewer's
// timer would, whether or not a notice came.
void RunWatch(const std::wstring& folder, int ms, bool recursive) {
  static int argc = 1;
  static char name[] = "pellavo-listdump";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WatchWindowProc;
  wc.lpszClassName = L"PellavoListdumpWatch";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  filelist::FolderWatcher watcher;
  watcher.Start(hwnd, folder, recursive);
  std::printf("# watch folder=%s recursive=%d running=%d\n", plat::WideToUtf8(folder).c_str(), recursive ? 1 : 0,
              watcher.IsRunning() ? 1 : 0);
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int takes = 0;
  while (std::chrono::steady_clock::now() < end) {
    const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    MSG msg{};
    while (std::chrono::steady_clock::now() < next) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    filelist::FolderChanges c = watcher.TakeChanges();
    ++takes;
    if (!c.changed && c.renames.empty()) continue;
    std::printf("changes changed=%d renames=%zu\n", c.changed ? 1 : 0, c.renames.size());
    for (const filelist::PathChange& r : c.renames)
      std::printf("rename %s -> %s\n", plat::WideToUtf8(r.oldPath).c_str(), plat::WideToUtf8(r.newPath).c_str());
    std::fflush(stdout);
  }
  watcher.Stop();
  std::printf("# watch notices=%d takes=%d failed=%s\n", g_notices, takes,
              plat::WideToUtf8(watcher.FailedFolder()).c_str());
  DestroyWindow(hwnd);
}

bool ParseInt(const char* text, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!text[0] || *end) return false;
  *out = static_cast<int>(v);
  return true;
}

std::string AbsolutePath(const char* arg) {
  std::string p = arg;
  if (p.empty() || p[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
  }
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const char* pathArg = nullptr;
  int sortType = 0, rawPolicy = 0;
  bool reverse = false, recursive = false;
  const char* password = nullptr;
  int acquireThreads = 0;
  bool extractMany = false;
  int watchMs = -1;
  int resortType = -1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--sort") && i + 1 < argc) {
      if (!ParseInt(argv[++i], &sortType)) return Usage();
    } else if (!std::strcmp(argv[i], "--raw") && i + 1 < argc) {
      if (!ParseInt(argv[++i], &rawPolicy)) return Usage();
    } else if (!std::strcmp(argv[i], "--password") && i + 1 < argc) {
      password = argv[++i];
    } else if (!std::strcmp(argv[i], "--acquire") && i + 1 < argc) {
      if (!ParseInt(argv[++i], &acquireThreads) || acquireThreads < 1 || acquireThreads > 64) return Usage();
    } else if (!std::strcmp(argv[i], "--watch") && i + 1 < argc) {
      if (!ParseInt(argv[++i], &watchMs) || watchMs < 0) return Usage();
    } else if (!std::strcmp(argv[i], "--resort") && i + 1 < argc) {
      if (!ParseInt(argv[++i], &resortType) || resortType < 0) return Usage();
    } else if (!std::strcmp(argv[i], "--extract-many")) {
      extractMany = true;
    } else if (!std::strcmp(argv[i], "--reverse")) {
      reverse = true;
    } else if (!std::strcmp(argv[i], "--recursive")) {
      recursive = true;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return Usage();
    } else if (!pathArg) {
      pathArg = argv[i];
    } else {
      return Usage();
    }
  }
  if (!pathArg) return Usage();

  perf::BeginSession();
  const std::string osPath = AbsolutePath(pathArg);
  const std::wstring path = plat::PathFromOs(osPath);
  struct stat st;
  const bool isFolder = ::stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);

  if (watchMs >= 0) {
    RunWatch(path, watchMs, recursive);
    perf::EndSession();
    return 0;
  }
  const bool isArchive = !isFolder && IsArchivePath(path);
  if (isArchive) {
    const std::wstring answer = password ? plat::Utf8ToWide(password) : std::wstring();
    vrellarc::SetPasswordCallback([answer, hasAnswer = password != nullptr](const std::wstring& arc, int attempt,
                                                                            std::wstring& out) {
      std::fprintf(stderr, "# password asked attempt=%d %s\n", attempt, plat::WideToUtf8(arc).c_str());
      if (!hasAnswer || attempt > 0) return false;  // one try: a wrong password is not retyped
      out = answer;
      return true;
    });
  }
  vrellarc::ArchivePool pool(4);

  int startIndex = -1;
  std::vector<std::int32_t> listedIndices;
  {
    filelist::FileList list;
    list.SetSort(sortType, reverse);
    list.SetRawPolicy(rawPolicy);
    list.SetIncludeSubfolders(recursive);
    if (isArchive) {
      list.SetArchiveSource(path, &pool);
    } else if (isFolder) {
      list.SetFolderSource(path == L"/" ? L"/." : path + L"/.", filelist::Recurse::UseSetting);
    } else {
      list.SetFolderSource(path, recursive ? filelist::Recurse::UseSetting : filelist::Recurse::Off);
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    list.StartEnumeration([&] {
      // What the engine does when a list is published: read the start index under the list mutex.
      int start;
      {
        std::lock_guard<std::mutex> lock(list.Mutex());
        start = list.StartIndexLocked();
      }
      std::lock_guard<std::mutex> lock(doneMutex);
      startIndex = start;
      done = true;
      doneCv.notify_all();
    });
    {
      std::unique_lock<std::mutex> lock(doneMutex);
      doneCv.wait(lock, [&] { return done; });
    }
    std::unique_lock<std::mutex> lock(list.Mutex());
    listedIndices = list.archiveIndices;
    for (size_t k = 0; k < list.paths.size(); ++k) {
      std::string line = plat::WideToUtf8(list.paths[k]);
      line += '\t';
      line += std::to_string(k < list.sizes.size() ? list.sizes[k] : 0);
      if (k < list.archiveIndices.size()) line += "\tindex=" + std::to_string(list.archiveIndices[k]);
      if (k < list.groups.size() && !list.groups[k].empty()) {
        line += "\tgroup=";
        for (size_t m = 0; m < list.groups[k].size(); ++m) {
          if (m) line += '|';
          line += plat::WideToUtf8(list.groups[k][m].path);
          line += '(' + std::to_string(list.groups[k][m].size) + ')';
        }
      }
      std::printf("%s\n", line.c_str());
    }
    std::printf("# count=%zu anchor=%d found=%d start=%d recursive=%d sort=%d reverse=%d raw=%d\n",
                list.paths.size(), list.anchorIndex, list.anchorFound ? 1 : 0, startIndex, list.recursive ? 1 : 0,
                list.sortType, list.sortReverse ? 1 : 0, list.rawPolicy);
    std::printf("# error kind=%u (%s) code=%u%s%s\n", static_cast<unsigned>(list.enumError),
                filelist::FolderEnumErrorName(list.enumError),
                list.enumErrorCode, list.enumErrorCode ? " " : "",
                list.enumErrorCode ? std::strerror(static_cast<int>(list.enumErrorCode)) : "");
    if (isArchive) {
      std::string folders;
      for (const std::wstring& f : list.archiveFolders) folders += (folders.empty() ? "" : "|") + plat::WideToUtf8(f);
      std::printf("# archive folders=%zu [%s] solid=%d heads=%d result=%d\n", list.archiveFolders.size(),
                  folders.c_str(), list.archiveSolid ? 1 : 0, list.archiveHeadsReadable ? 1 : 0,
                  static_cast<int>(list.archiveResult));
    }
    const std::wstring shown =
        startIndex >= 0 && static_cast<size_t>(startIndex) < list.paths.size() ? list.paths[startIndex] : std::wstring();
    lock.unlock();
    if (resortType >= 0) RunResort(list, resortType, reverse, shown, isArchive);
    list.JoinThreads();
  }
  if (isArchive && acquireThreads > 0) RunAcquire(pool, path, acquireThreads);
  if (isArchive && extractMany) RunExtractMany(pool, path, listedIndices);
  pool.DrainAll();
  vrellarc::SetPasswordCallback({});
  perf::EndSession();
  return 0;
}
