// List maintenance against plain baselines, in one run, in a real offscreen main window:
//
//  remove   RemoveEntriesFromList of 1,000 scattered indices on a 100,000-entry list: the UI
//           thread's time until the shown entry is current again; the baseline is one
//           erase-remove of the same indices over a copy of the paths.
//  changes  ApplyFolderChanges with 100,000 pairs (the shown file's rename the last one):
//           the UI thread's time of the call; the baseline is one hash-map pass over the
//           pairs and the look-up of the shown path.
//
// usage: list_maint_bench [runs]   (median of runs, 15 by default; goal: each at most 2x)
#include <QApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/support/user_folders.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/window/app_window.h"

using app::AppContext;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEntries = 100000;
constexpr int kRemoved = 1000;
constexpr int kPairs = 100000;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Pump(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  MSG msg{};
  do {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (Clock::now() < end);
}

void PumpUntilListIdle(AppContext& ctx) {
  for (int i = 0; i < 5000 && (ctx.fileList.IsEnumerating() || ctx.deferred.deferredReenum.pending); ++i) Pump(1);
  Pump(5);
}

std::string MakeRoot() {
  const std::string r = benchsupport::IsolateUserFolders("list-maint");
  if (!r.empty()) mkdir((r + "/folder").c_str(), 0700);
  return r;
}

std::wstring EntryPath(const std::wstring& folder, int i) {
  wchar_t name[32];
  std::swprintf(name, 32, L"/f%06d.jpg", i);
  return folder + name;
}

// A published folder listing of kEntries entries with `current` shown.
void FillList(AppContext& ctx, const std::wstring& folder, int current) {
  filelist::FileList& list = ctx.fileList;
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.paths.clear();
    list.paths.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) list.paths.push_back(EntryPath(folder, i));
    list.sizes.assign(kEntries, 1000);
    list.groups.assign(kEntries, {});
    list.source = folder + L"/.";
    list.anchorIndex = current;
    list.anchorFound = true;
  }
  ctx.nav.currentIndex = current;
  ctx.opening.anchorWait = false;
}

std::vector<int> ScatteredIndices(int current) {
  std::vector<int> out;
  for (int k = 0; k < kRemoved; ++k) {
    const int i = k * (kEntries / kRemoved) + 37;
    if (i != current) out.push_back(i);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string root = MakeRoot();
  if (root.empty()) return 1;
  int qargc = 1;
  char name[] = "list_maint_bench";
  char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  if (!window::RegisterMainWindowClass(nullptr)) return 1;
  auto ctx = std::make_unique<AppContext>();
  ctx->settings.values.RecentFilesEnabled = false;
  ctx->settings.values.WatchFolder = true;
  HWND hwnd = window::CreateMainWindow(nullptr, ctx.get());
  if (!hwnd || !ctx->gfx.Init(hwnd)) return 1;
  ShowWindow(hwnd, SW_SHOW);
  ctx->engine = std::make_unique<engine::Engine>(window::PostEngineWake, hwnd);
  ctx->engine->Start(&ctx->fileList);
  const std::wstring folder = plat::Utf8ToWide(root + "/folder");

  // remove
  std::vector<double> ours, plain;
  for (int r = 0; r < runs; ++r) {
    const int current = 50050;
    FillList(*ctx, folder, current);
    const std::vector<int> indices = ScatteredIndices(current);
    const std::wstring keep = ctx->fileList.PathAt(current);
    // The copy reads every path of the list, so both sides start from memory touched alike.
    std::vector<std::wstring> copy = ctx->fileList.paths;
    const auto b0 = Clock::now();
    commands::RemoveEntriesFromList(*ctx, indices);
    const auto b1 = Clock::now();
    {
      std::vector<char> drop(copy.size(), 0);
      for (int i : indices) drop[static_cast<size_t>(i)] = 1;
      std::size_t k = 0;
      copy.erase(std::remove_if(copy.begin(), copy.end(), [&](const std::wstring&) { return drop[k++] != 0; }),
                 copy.end());
    }
    const auto b2 = Clock::now();
    if (ctx->fileList.PathAt(static_cast<std::uint64_t>(ctx->nav.currentIndex)) != keep ||
        copy.size() != ctx->fileList.Count()) {
      std::fprintf(stderr, "remove: the shown entry was not kept\n");
      return 1;
    }
    ours.push_back(Ms(b0, b1));
    plain.push_back(Ms(b1, b2));
    Pump(200);  // the engine settles its requests for the new list before the next run
  }
  const double removeOurs = Median(ours), removePlain = Median(plain);

  // changes
  ours.clear();
  plain.clear();
  const std::string a = root + "/folder/a.jpg", b = root + "/folder/b.jpg";
  for (const std::string& path : {a, root + "/folder/m.jpg"}) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
  }
  std::wstring shown = plat::Utf8ToWide(a), other = plat::Utf8ToWide(b);
  for (int r = 0; r < runs; ++r) {
    FillList(*ctx, folder, 0);
    ctx->fileList.ReplacePath(0, shown);
    std::vector<filelist::PathChange> batch;
    batch.reserve(kPairs);
    for (int i = 0; i < kPairs - 1; ++i) batch.push_back({EntryPath(folder, i + 1), EntryPath(folder, i + 1) + L".x"});
    batch.push_back({shown, other});
    std::rename(plat::WideToUtf8(shown).c_str(), plat::WideToUtf8(other).c_str());
    const auto b0 = Clock::now();
    std::size_t hit = 0;
    {
      std::unordered_map<std::wstring, std::size_t> byOld;
      byOld.reserve(batch.size());
      for (std::size_t k = 0; k < batch.size(); ++k) byOld.emplace(batch[k].oldPath, k);
      const auto it = byOld.find(shown);
      hit = it == byOld.end() ? 0 : it->second;
    }
    const auto b1 = Clock::now();
    commands::ApplyFolderChanges(*ctx, batch);
    const auto b2 = Clock::now();
    if (hit != batch.size() - 1 || ctx->fileList.PathAt(0) != other) {
      std::fprintf(stderr, "changes: the rename was not followed\n");
      return 1;
    }
    plain.push_back(Ms(b0, b1));
    ours.push_back(Ms(b1, b2));
    PumpUntilListIdle(*ctx);
    std::swap(shown, other);
  }
  const double changesOurs = Median(ours), changesPlain = Median(plain);

  auto line = [](const char* what, double o, double p) {
    const double ratio = p > 0 ? o / p : 0;
    std::printf("%-8s ours %8.2f ms  plain %8.2f ms  ratio %.2fx  goal <=2x: %s\n", what, o, p, ratio,
                ratio <= 2.0 ? "ok" : "MISSED");
  };
  std::printf("list_maint: %d runs, median; %d entries, %d removed; %d pairs\n", runs, kEntries, kRemoved, kPairs);
  line("remove", removeOurs, removePlain);
  line("changes", changesOurs, changesPlain);

  ctx->fileList.JoinThreads();
  ctx->engine->Shutdown();
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
  ctx->engine.reset();
  ctx.reset();
  return 0;
}
