// explorer_fileops [DELETE] [PASTE]: in a work folder (its own Trash through XDG_DATA_HOME),
//   - DELETE files (5,000) listed in the viewer's list: the pane's submission of their delete
//     up to its applied result ("list fileop apply"), against the worker's delete alone plus
//     the removal of the same entries from the list;
//   - PASTE files (2,000) copied into the pane's folder through its submission up to the applied
//     result, against cp of the same files, both timed up to a sync;
//   - the completion's own time on the UI thread.
// Runs alternate ours and the peer, best of three each. Prints one line per measure with the
// ratio (goals: delete <= 1.2, paste <= 1.3, completion <= 50 ms).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/pane/pane_state.h"

namespace {

AppContext* g_ctx = nullptr;
bool g_viaPane = false;
double g_completionMs = 0;

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == pex::fileops::kResultMessage) {
    if (g_viaPane) {
      const auto t = std::chrono::steady_clock::now();
      pex::OnFileOpDone(*g_ctx);
      g_completionMs = std::max(g_completionMs, Ms(t));
    }
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

std::vector<std::wstring> MakeFiles(const std::string& dir, int n, const char* stem) {
  mkdir(dir.c_str(), 0700);
  std::vector<std::wstring> out;
  const char data[64] = "explorer fileops bench";
  for (int i = 0; i < n; ++i) {
    const std::string p = dir + "/" + stem + std::to_string(i) + ".jpg";
    const int fd = open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data, sizeof data) != static_cast<ssize_t>(sizeof data)) std::exit(1);
    close(fd);
    out.push_back(plat::PathFromOs(p));
  }
  return out;
}

void FillList(AppContext& ctx, const std::vector<std::wstring>& files) {
  std::lock_guard<std::mutex> lock(ctx.fileList.Mutex());
  ctx.fileList.paths = files;
  ctx.fileList.sizes.assign(files.size(), 64);
}

void Pump() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

double PaneRun(AppContext& ctx, int kind, std::vector<std::wstring> sources, const std::wstring& dest) {
  pex::fileops::Request r;
  r.kind = kind;
  r.sources = std::move(sources);
  r.targetFolder = dest;
  g_viaPane = true;
  const auto start = std::chrono::steady_clock::now();
  if (!pex::SubmitFileOperation(ctx, std::move(r), kind == 0 ? 1 : 2, false, false, std::wstring())) return -1;
  Pump();
  return Ms(start);
}

double WorkerRun(AppContext& ctx, std::vector<std::wstring> sources, bool removeFromList) {
  const std::size_t n = sources.size();
  pex::fileops::Request r;
  r.kind = 0;
  r.sources = std::move(sources);
  g_viaPane = false;
  const auto start = std::chrono::steady_clock::now();
  if (!pex::fileops::Worker::Instance().Submit(std::move(r))) return -1;
  Pump();
  pex::fileops::Worker::Instance().TakeResult();
  if (removeFromList) {
    std::vector<int> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = static_cast<int>(i);
    commands::RemoveEntriesFromList(ctx, all);
  }
  return Ms(start);
}

double Shell(const std::string& cmd) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return Ms(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int nDelete = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int nPaste = argc > 2 ? std::atoi(argv[2]) : 2000;
  plat::InitializeUi(argc, argv);
  const std::string base = plat::PathToOs(plat::PrivateRuntimeDir());
  std::string root = (base.empty() ? std::string("/tmp") : base) + "/explorer-fileops-XXXXXX";
  if (!mkdtemp(root.data())) return 1;
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  mkdir((root + "/data").c_str(), 0700);

  auto ctx = std::make_unique<AppContext>();
  g_ctx = ctx.get();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = L"ExplorerFileopsBench";
  RegisterClassExW(&wc);
  HWND frame = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  pex::fileops::Worker::Instance().SetNotifyWindow(frame);
  pex::PaneState& pane = pex::Pane();
  pane.inited = true;
  pane.ctx = ctx.get();
  pane.frameWindow = frame;

  double oursDel = 1e300, peerDel = 1e300, oursPaste = 1e300, peerPaste = 1e300;
  for (int round = 0; round < 3; ++round) {
    const std::string r = root + "/r" + std::to_string(round);
    mkdir(r.c_str(), 0700);
    // Delete, the pane's way (submission to the applied result with the list's entries removed)
    // and the peer (the worker alone, then the same removal from the list), in turns.
    for (int turn = 0; turn < 2; ++turn) {
      const bool ours = (turn == 0) == (round % 2 == 0);
      const std::vector<std::wstring> files = MakeFiles(r + (ours ? "/del" : "/del2"), nDelete, ours ? "a" : "b");
      FillList(*ctx, files);
      pane.loc = plat::PathFromOs(r + (ours ? "/del" : "/del2"));
      if (ours) oursDel = std::min(oursDel, PaneRun(*ctx, 0, files, std::wstring()));
      else peerDel = std::min(peerDel, WorkerRun(*ctx, files, true));
      deleteundo::Reset();
    }
    // Paste into the shown folder, and cp of the same files.
    const std::vector<std::wstring> src = MakeFiles(r + "/src", nPaste, "c");
    mkdir((r + "/shown").c_str(), 0700);
    pane.loc = plat::PathFromOs(r + "/shown");
    FillList(*ctx, {});
    // Both copies are timed up to a sync afterwards: the worker makes its copies durable, so
    // the kernel's write-back counts alike.
    std::system("sync");
    const auto pasteStart = std::chrono::steady_clock::now();
    if (PaneRun(*ctx, 1, src, pane.loc) >= 0) {
      std::system("sync");
      oursPaste = std::min(oursPaste, Ms(pasteStart));
    }
    mkdir((r + "/cp").c_str(), 0700);
    peerPaste = std::min(peerPaste, Shell("cp '" + r + "/src/'* '" + r + "/cp/' && sync"));
    std::system(("rm -rf '" + r + "' '" + root + "/data/Trash'").c_str());
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::printf("delete n=%d pane ms=%.1f   worker+remove ms=%.1f   ratio=%.2f (goal <= 1.2)\n", nDelete, oursDel,
              peerDel, peerDel > 0 ? oursDel / peerDel : 0);
  std::printf("paste n=%d pane ms=%.1f   cp ms=%.1f   ratio=%.2f (goal <= 1.3)\n", nPaste, oursPaste, peerPaste,
              peerPaste > 0 ? oursPaste / peerPaste : 0);
  std::printf("completion on the UI thread max ms=%.1f (goal <= 50)\n", g_completionMs);
  pex::fileops::Worker::Instance().Stop(3000);
  deleteundo::Reset();
  pex::Pane() = pex::PaneState{};
  DestroyWindow(frame);
  std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
