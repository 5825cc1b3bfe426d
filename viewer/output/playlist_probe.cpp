// The existence probe of the shown playlist's entries: one detached thread per open window
// tests each entry path (an archive entry through its archive) and posts the result with its
// generation. A newer request or the window's close abandons a pass between two paths; the
// window applies only the result of its latest request.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/shell/shell_files.h"
#include "viewer/output/playlist_manager.h"
#include "viewer/shellitems/shell_paths.h"

namespace output {

using shellitems::SplitArchivePath;

}  // namespace output

namespace output::playlistmgr {

namespace {

void ProbeThreadMain(std::shared_ptr<ProbeShared> shared) {
  ProbeShared& p = *shared;
  std::unique_lock<std::mutex> hold(p.lock);
  for (;;) {
    p.wake.wait(hold, [&p] { return p.stop || p.requestPending; });
    if (p.stop) return;
    std::vector<std::wstring> paths = std::move(p.request);
    p.request.clear();
    const std::uint32_t generation = p.requestGeneration;
    p.requestPending = false;
    hold.unlock();
    std::vector<std::uint8_t> results(paths.size(), kPresent);
    bool dropped = false;
    for (size_t i = 0; i < paths.size(); ++i) {
      hold.lock();
      dropped = p.stop || p.requestPending;
      hold.unlock();
      if (dropped) break;
      const std::wstring& entry = paths[i];
      const DWORD attributes = entry.find(L"::") == std::wstring::npos ? plat::ShellPathAttributes(entry)
                                                                       : plat::ShellPathAttributes(ProbedPath(entry));
      results[i] = attributes == INVALID_FILE_ATTRIBUTES ? kMissing : kPresent;
    }
    hold.lock();
    if (dropped) continue;
    p.resultGeneration = generation;
    p.result = std::move(results);
    HWND target = p.notify;
    hold.unlock();
    if (target) PostMessageW(target, ProbeDoneMessage(), generation, 0);
    hold.lock();
  }
}

}  // namespace

UINT ProbeDoneMessage() {
  static const UINT id = RegisterWindowMessageW(L"PellavoPlaylistMgrProbeDone");
  return id;
}

std::wstring ProbedPath(const std::wstring& entry) {
  // "::" is legal in a file name here: the entry is split only after an existing regular file.
  std::wstring container, inner;
  SplitArchivePath(entry, container, inner);
  return container;
}

void StartProbe() {
  State& s = S();
  if (s.probe) return;
  auto shared = std::make_shared<ProbeShared>();
  shared->notify = s.window;
  ProbeDoneMessage();
  try {
    std::thread(ProbeThreadMain, shared).detach();
  } catch (const std::system_error&) {
    // Without the thread the entries are shown without missing marks.
    return;
  }
  s.probe = std::move(shared);
}

void RequestProbe(const std::vector<std::wstring>& paths) {
  State& s = S();
  if (!s.probe || paths.empty()) return;
  {
    std::lock_guard<std::mutex> hold(s.probe->lock);
    ++s.probe->requestGeneration;
    s.probe->request = paths;
    s.probe->requestPending = true;
  }
  s.probe->wake.notify_all();
}

void StopProbe() {
  State& s = S();
  if (!s.probe) return;
  {
    std::lock_guard<std::mutex> hold(s.probe->lock);
    s.probe->stop = true;
    s.probe->notify = nullptr;
  }
  s.probe->wake.notify_all();
  s.probe.reset();
}

void OnProbeDone(std::uint32_t generation) {
  State& s = S();
  if (!s.probe) return;
  std::vector<std::uint8_t> result;
  {
    std::lock_guard<std::mutex> hold(s.probe->lock);
    if (generation != s.probe->resultGeneration || generation != s.probe->requestGeneration) return;
    result = std::move(s.probe->result);
    s.probe->result.clear();
  }
  if (result.size() != s.entries.size()) return;
  s.states = std::move(result);
  for (size_t i = 0; i < s.states.size(); ++i) {
    if (s.states[i] != kMissing) continue;
    std::wstring text = ItemRowText(i);
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text.data();
    SendMessageW(s.items, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
  }
  RedrawWindow(s.items, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE);
}

}  // namespace output::playlistmgr
