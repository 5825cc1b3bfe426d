// Opens PATH in a real main window (offscreen), runs each step through the real commands,
// waits until no enumeration or publish is pending and prints the list:
//
//   pellavo-listops PATH STEP...
//   STEP cur=I count=N path=P order=a.jpg|b.jpg|...      (the first line is "open ...")
//
// Steps: sort:N (the sort command of type N, 0..7), reverse (10037), remove:I,J,...
// (RemoveEntriesFromList), mv:OLD>NEW and rm:NAME (the disk is changed, then
// ApplyFolderChanges gets that pair or none; names are taken relative to the folder of
// PATH), reenum (ReenumerateFolderKeeping with an empty keep path, recursion as last time),
// close (10091). WatchFolder is on for the run; the settings live in a folder of their own.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <algorithm>
#include <chrono>
#include <thread>

#include "bench/support/main_window.h"
#include "bench/support/user_folders.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/window/app_window.h"

using app::AppContext;

namespace {

constexpr auto kIdleLimit = std::chrono::seconds(20);

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }
std::wstring Wide(const std::string& s) { return plat::Utf8ToWide(s); }

void PumpOnce() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// No listing, deferred re-listing or publish is outstanding: the current entry is on screen.
bool Idle(AppContext& ctx, HWND hwnd) {
  if (!IsWindow(hwnd)) return true;
  // An empty listing leaves the open's wait set: there is nothing to land on.
  const bool waiting = ctx.opening.anchorWait && ctx.fileList.Count() > 0;
  if (ctx.fileList.IsEnumerating() || waiting || ctx.opening.listOpenPending || ctx.deferred.deferredReenum.pending)
    return false;
  if (ctx.nav.currentIndex < 0) return ctx.fileList.Count() == 0;
  return ctx.shownPath == ctx.fileList.PathAt(static_cast<std::uint64_t>(ctx.nav.currentIndex));
}

bool WaitIdle(AppContext& ctx, HWND hwnd) {
  const auto end = std::chrono::steady_clock::now() + kIdleLimit;
  // Two idle looks a few messages apart: a timer may still start a deferred step.
  int quiet = 0;
  while (std::chrono::steady_clock::now() < end) {
    PumpOnce();
    quiet = Idle(ctx, hwnd) ? quiet + 1 : 0;
    if (quiet >= 25) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

std::wstring LeafOf(const std::wstring& path) {
  const std::size_t sep = path.find_last_of(L"/\\");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

void Print(AppContext& ctx, const std::string& step, bool idle) {
  const std::size_t n = ctx.fileList.Count();
  std::string order;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) order += '|';
    order += Utf8(LeafOf(ctx.fileList.PathAt(i)));
  }
  std::wstring path;
  if (ctx.nav.currentIndex >= 0) path = ctx.fileList.PathAt(static_cast<std::uint64_t>(ctx.nav.currentIndex));
  if (path.empty()) path = ctx.nav.docPath;
  std::printf("%s cur=%d count=%zu path=%s order=%s%s\n", step.c_str(), ctx.nav.currentIndex, n, Utf8(path).c_str(),
              order.c_str(), idle ? "" : " (not idle)");
  std::fflush(stdout);
}

std::string FolderOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  const std::size_t sep = path.find_last_of('/');
  return sep == std::string::npos ? std::string(".") : path.substr(0, sep);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return !name.empty() && name[0] == '/' ? name : folder + "/" + name;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return path;
  return std::string(buf) + "/" + path;
}

std::vector<int> ParseIndices(const std::string& text) {
  std::vector<int> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t comma = text.find(',', pos);
    const std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (!part.empty()) out.push_back(std::atoi(part.c_str()));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// One step; false when it is not a step this tool knows.
bool RunStep(AppContext& ctx, const std::string& step, const std::string& folder) {
  if (step.rfind("sort:", 0) == 0) {
    const int type = std::atoi(step.c_str() + 5);
    if (type < 0 || type > 7) return false;
    commands::ExecuteCommand(ctx, type == 7 ? cmdid::kSortRating : cmdid::kSortName + static_cast<unsigned>(type));
  } else if (step == "reverse") {
    commands::ExecuteCommand(ctx, cmdid::kSortReverse);
  } else if (step.rfind("remove:", 0) == 0) {
    commands::RemoveEntriesFromList(ctx, ParseIndices(step.substr(7)));
  } else if (step.rfind("mv:", 0) == 0) {
    const std::size_t gt = step.find('>');
    if (gt == std::string::npos) return false;
    const std::string from = InFolder(folder, step.substr(3, gt - 3)), to = InFolder(folder, step.substr(gt + 1));
    if (std::rename(from.c_str(), to.c_str()) != 0) std::perror(("rename " + from).c_str());
    commands::ApplyFolderChanges(ctx, std::vector<std::pair<std::wstring, std::wstring>>{{Wide(from), Wide(to)}});
  } else if (step.rfind("rm:", 0) == 0) {
    const std::string victim = InFolder(folder, step.substr(3));
    if (unlink(victim.c_str()) != 0) std::perror(("unlink " + victim).c_str());
    commands::ApplyFolderChanges(ctx, std::vector<std::pair<std::wstring, std::wstring>>{});
  } else if (step == "reenum") {
    commands::ReenumerateFolderKeeping(ctx, std::wstring(), filelist::Recurse::Keep);
  } else if (step == "close") {
    commands::ExecuteCommand(ctx, cmdid::kCloseImage);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH [sort:N|reverse|remove:I,J|mv:OLD>NEW|rm:NAME|reenum|close]...\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchsupport::IsolateUserFolders("listops");
  int qargc = 1;
  char name[] = "pellavo-listops";
  char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);

  const std::string path = Absolute(argv[1]);
  const std::string folder = FolderOf(path);
  if (!window::RegisterMainWindowClass(nullptr)) {
    std::fprintf(stderr, "window class not registered\n");
    return 1;
  }
  auto ctx = std::make_unique<AppContext>();
  ctx->settings.values.RecentFilesEnabled = false;
  ctx->settings.values.WatchFolder = true;
  HWND hwnd = window::CreateMainWindow(nullptr, ctx.get());
  if (!hwnd || !ctx->gfx.Init(hwnd)) {
    std::fprintf(stderr, "main window not created\n");
    return 1;
  }
  ShowWindow(hwnd, SW_SHOW);
  benchsupport::StartEngineAtClientSize(*ctx, hwnd);

  window::OpenFile(*ctx, Wide(path), window::OpenIntent::User);
  Print(*ctx, "open", WaitIdle(*ctx, hwnd));
  int rc = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string step = argv[i];
    if (!IsWindow(hwnd)) {
      std::printf("%s window closed\n", step.c_str());
      continue;
    }
    if (!RunStep(*ctx, step, folder)) {
      std::fprintf(stderr, "unknown step %s\n", step.c_str());
      rc = 2;
      continue;
    }
    const bool idle = WaitIdle(*ctx, hwnd);
    if (!IsWindow(hwnd)) {
      std::printf("%s window closed\n", step.c_str());
      continue;
    }
    Print(*ctx, step, idle);
  }

  ctx->fileList.JoinThreads();
  ctx->engine->Shutdown();
  if (IsWindow(hwnd)) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
  PumpOnce();
  ctx->engine.reset();
  ctx.reset();
  return rc;
}
