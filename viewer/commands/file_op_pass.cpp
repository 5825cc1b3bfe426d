// One pass of the file-operation worker over the copy and move engine and the Trash, the
// classification of its items, and the questions a pass asks the submitting thread.
//
// A taken name is asked about on the thread that submitted the request (a blocking send to a
// message-only window there, answered by the conflict question over the owner window); without
// an owner window it is skipped. A file whose device has no Trash fails unless the request
// asks to warn and the owner says yes, then it is deleted permanently. A source that does not
// exist is not touched and counts as skipped. Archive entries ("::") are never touched.
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/fs/file_transfer.h"
#include "platform/fs/trash.h"
#include "platform/sys/file_operation.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/lang.h"

namespace pex::fileops {
namespace {

constexpr UINT kAskConflict = 0x8000 + 1;
constexpr UINT kAskPermanent = 0x8000 + 2;

struct Question {
  WorkerState* state;
  HWND owner;
  std::wstring source, target;
};

bool Stopping(WorkerState* state) {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->stopRequested;
}

LRESULT AskProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kAskConflict || msg == kAskPermanent) {
    auto* q = reinterpret_cast<Question*>(lParam);
    if (!q || Stopping(q->state)) return 0;  // cancel
    if (msg == kAskConflict) return static_cast<LRESULT>(plat::AskFileConflict(q->owner, q->source, q->target)) + 1;
    const std::wstring text = L"'" + q->source + L"'\n" + Lang("Cmd.RecycleUnavail") + L"\n" + Lang("Cmd.DeletePermConfirm");
    return MessageBoxW(q->owner, text.c_str(), Lang("Cmd.DeleteTitle"), MB_YESNO | MB_ICONWARNING) == IDYES ? 1 : 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool IsArchivePath(const std::wstring& p) { return p.find(L"::") != std::wstring::npos; }

bool PathExists(const std::wstring& p) {
  struct stat st {};
  return lstat(plat::PathToOs(p).c_str(), &st) == 0;
}

ItemRecord* Find(ItemMap& map, const std::wstring& path) {
  const std::wstring key = NormalizePathKey(path);
  for (auto& entry : map)
    if (entry.first == key) return &entry.second;
  return nullptr;
}

void Record(ItemMap& map, const std::wstring& path, HRESULT hr, bool recycled, const std::wstring& newPath) {
  ItemRecord* rec = Find(map, path);
  if (!rec) return;
  rec->reported = true;
  rec->hr = hr;
  if (recycled) rec->recycled = true;
  if (!newPath.empty()) rec->newPath = newPath;
}

HRESULT FromErrno(int err) { return HRESULT_FROM_WIN32(plat::FileErrorFromErrno(err)); }

// The test hook's sharing violation: the first delete of a file of the named name in the
// process fails as if another program held the file open.
bool TestSharingViolation(const std::wstring& path) {
  static std::atomic<bool> used{false};
  if (used.load() || !plat::TestHooksOn()) return false;
  const char* name = viewerhooks::HookText(viewerhooks::Hook::FileopSharing);
  if (!name || !*name) return false;
  const size_t slash = path.find_last_of(L'/');
  const std::wstring leaf = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (leaf != plat::Utf8ToWide(name)) return false;
  return !used.exchange(true);
}

HRESULT DeletePass(const Request& request, const std::vector<std::wstring>& paths, ItemMap& map,
                   const std::shared_ptr<WorkerState>& state, HWND ask, bool* cancelled) {
  HRESULT first = S_OK;
  for (const auto& path : paths) {
    if (!ReportProgress(*state)) {
      *cancelled = true;
      break;
    }
    if (!PathExists(path)) continue;
    if (TestSharingViolation(path)) {
      const HRESULT sharing = static_cast<HRESULT>(0x80070020u);
      Record(map, path, sharing, false, {});
      if (first == S_OK) first = sharing;
      continue;
    }
    int err = 0;
    plat::TrashItem item;
    if (plat::TrashAvailability(path) != 1) {
      if (plat::DeletePath(path, plat::DeleteMode::Trash, &item, &err)) {
        Record(map, path, S_OK, true, {});
        continue;
      }
    } else if (request.warnPermanentDelete && request.ownerWindow && ask) {
      Question q{state.get(), request.ownerWindow, path, {}};
      if (SendMessageW(ask, kAskPermanent, 0, reinterpret_cast<LPARAM>(&q)) == 1) {
        if (plat::DeletePath(path, plat::DeleteMode::Permanent, nullptr, &err)) {
          Record(map, path, S_OK, false, {});
          continue;
        }
      } else {
        Record(map, path, kUserCancelled, false, {});
        continue;
      }
    } else {
      err = EXDEV;
    }
    const HRESULT hr = FromErrno(err ? err : EIO);
    Record(map, path, hr, false, {});
    if (first == S_OK) first = hr;
  }
  return first;
}

}  // namespace

HWND EnsureAskWindow() {
  thread_local HWND window = nullptr;
  if (window && IsWindow(window)) return window;
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = AskProc;
    wc.lpszClassName = L"PellavoFileOpAsk";
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  window = CreateWindowExW(0, L"PellavoFileOpAsk", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  return window;
}

std::wstring NormalizePathKey(const std::wstring& path) {
  std::wstring key = path;
  while (key.size() > 1 && key.back() == L'/') key.pop_back();
  return key;
}

HRESULT RunFileOperation(const Request& request, const std::vector<std::wstring>& paths, bool renameOnCollision,
                         ItemMap& map, bool* aborted, const std::shared_ptr<WorkerState>& state) {
  std::vector<std::wstring> usable;
  for (const auto& p : paths)
    if (!p.empty() && !IsArchivePath(p)) usable.push_back(p);
  if (usable.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  HWND ask = nullptr;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    ask = state->askWindow;
  }
  ModalScope scope("fileop");
  if (request.kind == 0) {
    const HRESULT hr = DeletePass(request, usable, map, state, ask, aborted);
    return *aborted && hr == S_OK ? kUserCancelled : hr;
  }

  std::vector<std::wstring> present;
  for (const auto& p : usable)
    if (PathExists(p)) present.push_back(p);
  if (present.empty()) return S_OK;
  plat::TransferOptions options;
  options.move = request.kind == 2;
  std::wstring lastSource;
  options.onProgress = [&](std::uint64_t, std::uint64_t, const std::wstring& source) {
    if (source == lastSource) return true;  // a cancel waits for the item in hand
    lastSource = source;
    return ReportProgress(*state);
  };
  options.onConflict = [&](const std::wstring& source, const std::wstring& target) {
    if (renameOnCollision) return plat::TransferAnswer::KeepBoth;
    if (!request.ownerWindow || !ask) return plat::TransferAnswer::Skip;
    Question q{state.get(), request.ownerWindow, source, target};
    const LRESULT answer = SendMessageW(ask, kAskConflict, 0, reinterpret_cast<LPARAM>(&q));
    if (answer <= 0) return plat::TransferAnswer::Cancel;
    return static_cast<plat::TransferAnswer>(answer - 1);
  };
  const plat::TransferResult r = plat::TransferFiles(present, request.targetFolder, options);
  if (r.aborted) *aborted = true;
  HRESULT first = S_OK;
  for (const auto& item : r.items) {
    if (item.skipped) continue;
    if (!item.target.empty()) {
      Record(map, item.source, S_OK, false, item.target);
    } else if (item.error) {
      const HRESULT hr = FromErrno(item.error);
      Record(map, item.source, hr, false, {});
      if (first == S_OK) first = hr;
    }
  }
  if (r.aborted && first == S_OK) return kUserCancelled;
  return first;
}

void ClassifyItems(Result& result, const std::vector<std::wstring>& paths, const ItemMap& map) {
  for (const auto& path : paths) {
    ItemOutcome out;
    out.path = path;
    const std::wstring key = NormalizePathKey(path);
    for (const auto& entry : map) {
      if (entry.first != key) continue;
      out.hr = entry.second.hr;
      out.reported = entry.second.reported;
      out.recycled = entry.second.recycled;
      out.newPath = entry.second.newPath;
      break;
    }
    const bool archive = IsArchivePath(path);
    if (!out.reported) {
      if (result.kind == 0 && !path.empty() && !archive && !PathExists(path)) out.gone = true;
      ++result.skip;
    } else if (out.hr == kUserCancelled) {
      ++result.skip;
    } else if (FAILED(out.hr)) {
      ++result.fail;
    } else if (result.kind != 0) {
      if (!out.newPath.empty()) ++result.ok;
      else ++result.skip;
    } else if (out.recycled || path.empty() || archive || !PathExists(path)) {
      ++result.ok;
    } else {
      out.stillPresent = true;
      ++result.skip;
    }
    result.items.push_back(std::move(out));
  }
}

}  // namespace pex::fileops
