// pellavo-fileop copy|move|delete [--rename] [--to DIR] PATH...
//   Runs one request through the file-operation worker (--rename: a copy that keeps both names
//   on a collision), prints "hr=0x%08X aborted=%d ok=%d fail=%d skip=%d" and one line per item.
// pellavo-fileop clip-copy|clip-cut PATH...
//   Puts the file list on the clipboard and serves it until another program replaces it, at
//   most 30 s.
// pellavo-fileop clip-paths
//   Prints "effect=copy|move" and the paths of the clipboard's file list.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

#include "bench/support/file_op_notify.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/file_lists.h"
#include "viewer/commands/file_op_worker.h"

namespace {

// Returns 2 so that a caller can print the usage and leave in one statement; status 1 is used for
// runs that fail.
int Usage() {
  std::fprintf(stderr,
               "usage: pellavo-fileop copy|move|delete [--rename] [--to DIR] PATH...\n"
               "       pellavo-fileop clip-copy|clip-cut PATH...\n"
               "       pellavo-fileop clip-paths\n");
  return 2;
}

// A relative name is joined to the current directory without being normalised: "../a.jpg" in
// /tmp/x becomes "/tmp/x/../a.jpg". If getcwd fails, the name goes on as it was given.
std::wstring Absolute(const std::string& p) {
  if (!p.empty() && p[0] == '/') return plat::PathFromOs(p);
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return plat::PathFromOs(p);
  return plat::PathFromOs(std::string(cwd) + "/" + p);
}

int RunRequest(int kind, int argc, char** argv, int i) {
  commands::Request request;
  request.kind = kind;
  bool rename = false;
  // Position matters: --rename acts only on the paths after it. "copy a --rename b" puts a in
  // sources and b in renameSources, and both travel in the same request.
  for (; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rename")) rename = true;
    else if (!std::strcmp(argv[i], "--to") && i + 1 < argc) request.targetFolder = Absolute(argv[++i]);
    else (rename ? request.renameSources : request.sources).push_back(Absolute(argv[i]));
  }
  if (request.sources.empty() && request.renameSources.empty()) return Usage();
  // Kind 0 is delete, 1 copy and 2 move, as main passes them, so delete alone can do without a
  // target folder.
  if (kind != 0 && request.targetFolder.empty()) return Usage();
  if (rename && kind != 1) return Usage();
  benchsupport::CreateFileOpNotifyWindow(L"PellavoFileOpTool");
  auto& worker = commands::Worker::Instance();
  if (!worker.Submit(std::move(request))) {
    std::fprintf(stderr, "request refused\n");
    return 1;
  }
  // The loop ends on WM_QUIT (0) or an error (-1), and the result is taken only after that. A loop
  // that ends with no result to take leaves r null, which gives status 1.
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  const std::unique_ptr<commands::Result> r = worker.TakeResult();
  worker.Stop(3000);
  if (!r) return 1;
  std::printf("hr=0x%08X aborted=%d ok=%d fail=%d skip=%d\n", static_cast<unsigned>(r->hr), r->aborted ? 1 : 0, r->ok,
              r->fail, r->skip);
  for (const auto& item : r->items) {
    // An item's hr decides between "ok" and "fail" only if the item was reported; otherwise it
    // prints "skip" whatever hr holds. stillPresent overrides all three words.
    const char* what = item.reported ? (FAILED(item.hr) ? "fail" : "ok") : "skip";
    if (item.stillPresent) what = "still-present";
    std::printf("%s hr=0x%08X %s%s%s%s\n", what, static_cast<unsigned>(item.hr), plat::WideToUtf8(item.path).c_str(),
                item.newPath.empty() ? "" : " -> ", plat::WideToUtf8(item.newPath).c_str(),
                item.recycled ? " (trash)" : (item.gone ? " (gone)" : ""));
  }
  return r->fail ? 1 : 0;
}

// Kept at file scope because the timer callback has no parameter for user data.
std::vector<std::wstring> g_served;
std::chrono::steady_clock::time_point g_since;

// Ends the message loop in ServeClipboard through PostQuitMessage. The lists are compared in
// order, so the same paths in another order also count as a replacement.
void CheckServed(HWND, UINT, UINT_PTR, DWORD) {
  std::vector<std::wstring> now;
  unsigned effect = 0;
  commands::ReadClipboardFiles(now, effect);
  if (now != g_served || std::chrono::steady_clock::now() - g_since > std::chrono::seconds(30)) PostQuitMessage(0);
}

int ServeClipboard(bool cut, int argc, char** argv, int i) {
  for (; i < argc; ++i) g_served.push_back(Absolute(argv[i]));
  if (!commands::SetClipboardFiles(g_served, cut)) {
    std::fprintf(stderr, "nothing put on the clipboard\n");
    return 1;
  }
  std::vector<std::wstring> back;
  unsigned effect = 0;
  commands::ReadClipboardFiles(back, effect);
  // The list read back becomes the baseline, not the arguments. If the clipboard returned the
  // paths in a different form, comparing with the arguments would end the serving at the first
  // tick.
  g_served = back;
  std::printf("served=%zu effect=%s\n", back.size(), effect == 2 ? "move" : "copy");
  // Piped output is fully buffered, so without the flush a waiting reader would not see this line
  // until the program exits.
  std::fflush(stdout);
  g_since = std::chrono::steady_clock::now();
  // With no window, the timer's messages go to this thread's queue, and CheckServed runs from
  // DispatchMessageW in the loop below. The 30 s limit is therefore noticed at a tick, about 200
  // ms late at most while the loop keeps up.
  SetTimer(nullptr, 1, 200, CheckServed);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  plat::InitializeUi(argc, argv);
  const std::string verb = argv[1];
  if (verb == "copy") return RunRequest(1, argc, argv, 2);
  if (verb == "move") return RunRequest(2, argc, argv, 2);
  if (verb == "delete") return RunRequest(0, argc, argv, 2);
  if (verb == "clip-copy" || verb == "clip-cut") return ServeClipboard(verb == "clip-cut", argc, argv, 2);
  if (verb == "clip-paths") {
    std::vector<std::wstring> paths;
    unsigned effect = 0;
    if (!commands::ReadClipboardFiles(paths, effect)) {
      std::printf("effect=none\n");
      return 1;
    }
    // Only effect 2 prints as "move"; every other value prints as "copy".
    std::printf("effect=%s\n", effect == 2 ? "move" : "copy");
    for (const auto& p : paths) std::printf("%s\n", plat::WideToUtf8(p).c_str());
    return 0;
  }
  return Usage();
}
