// One pass of the file-operation worker over the copy and move engine and the Trash, the
// classification of its items, and the questions a pass asks the submitting thread.
//
// A taken name is asked about on the thread that submitted the request (a blocking send to a
// message-only window there, answered by the conflict question over the owner window); without
// an owner window it is skipped. A file whose device has no Trash fails unless the request
// asks to warn and the owner says yes, then it is deleted permanently. A source that does not
// exist is not touched and counts as skipped. Archive entries ("::") are never touched.
#include <sys/stat.h>

#include <cerrno>

#include <atomic>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

namespace commands {

using foundation::Lang;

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

// The map's records by key, made once per pass (the first record of a key wins).
using ItemIndex = std::unordered_map<std::wstring, ItemRecord*>;

ItemIndex IndexOf(ItemMap& map) {
  ItemIndex index;
  index.reserve(map.size());
  for (auto& entry : map) index.emplace(entry.first, &entry.second);
  return index;
}

void Record(const ItemIndex& map, const std::wstring& path, HRESULT hr, bool recycled, const std::wstring& newPath) {
  const auto it = map.find(NormalizePathKey(path));
  if (it == map.end()) return;
  ItemRecord* rec = it->second;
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
  const char* name = foundation::HookText(foundation::Hook::FileopSharing);
  if (!name || !*name) return false;
  const size_t slash = path.find_last_of(L'/');
  const std::wstring leaf = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (leaf != plat::Utf8ToWide(name)) return false;
  return !used.exchange(true);
}

// Files go to the Trash in batches: one journal commit makes the records of a whole batch
// durable before its files move, instead of one per file. A batch is the item in hand for a
// cancel; files whose device has no Trash are settled one by one, in order, after the batch
// before them.
constexpr std::size_t kTrashBatch = 256;

HRESULT DeletePass(const Request& request, const std::vector<std::wstring>& paths, const ItemIndex& map,
                   const std::shared_ptr<WorkerState>& state, HWND ask, bool* cancelled) {
  // The pass's HRESULT is that of the first path that failed, in the order of the paths.
  HRESULT first = S_OK;
  std::size_t firstAt = paths.size();
  auto note = [&](std::size_t at, const std::wstring& path, HRESULT hr, bool recycled) {
    Record(map, path, hr, recycled, {});
    if (FAILED(hr) && hr != kUserCancelled && at < firstAt) {
      first = hr;
      firstAt = at;
    }
  };
  std::vector<std::wstring> batch;
  std::vector<std::size_t> batchAt;
  auto flush = [&] {
    if (batch.empty()) return;
    std::vector<plat::TrashItem> items;
    std::vector<int> errors;
    const std::vector<bool> ok = plat::TrashFiles(batch, &items, &errors);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (i < ok.size() && ok[i]) note(batchAt[i], batch[i], S_OK, true);
      else note(batchAt[i], batch[i], FromErrno(i < errors.size() && errors[i] ? errors[i] : EIO), false);
    }
    batch.clear();
    batchAt.clear();
  };
  // Whether the Trash takes a file is asked once per folder and device: a file that is a mount
  // point has a device of its own.
  std::map<std::pair<std::wstring, dev_t>, bool> trashable;
  // A path given twice is settled once: its second batch entry would fail for the first.
  std::unordered_set<std::wstring> seen;
  for (std::size_t at = 0; at < paths.size(); ++at) {
    const std::wstring& path = paths[at];
    if (!ReportProgress(*state)) {
      *cancelled = true;
      break;
    }
    struct stat st {};
    if (lstat(plat::PathToOs(path).c_str(), &st) != 0) continue;
    if (!seen.insert(NormalizePathKey(path)).second) continue;
    if (TestSharingViolation(path)) {
      note(at, path, static_cast<HRESULT>(0x80070020u), false);
      continue;
    }
    const size_t slash = path.find_last_of(L'/');
    const auto key = std::make_pair(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash), st.st_dev);
    auto known = trashable.find(key);
    if (known == trashable.end()) known = trashable.emplace(key, plat::TrashAvailability(path) != 1).first;
    if (known->second) {
      batch.push_back(path);
      batchAt.push_back(at);
      if (batch.size() >= kTrashBatch) flush();
      continue;
    }
    flush();
    int err = EXDEV;
    if (request.warnPermanentDelete && request.ownerWindow && ask) {
      Question q{state.get(), request.ownerWindow, path, {}};
      if (SendMessageW(ask, kAskPermanent, 0, reinterpret_cast<LPARAM>(&q)) != 1) {
        note(at, path, kUserCancelled, false);
        continue;
      }
      err = 0;
      if (plat::DeletePath(path, plat::DeleteMode::Permanent, nullptr, &err)) {
        note(at, path, S_OK, false);
        continue;
      }
    }
    note(at, path, FromErrno(err ? err : EIO), false);
  }
  // A cancel leaves the batch not yet begun untouched.
  if (*cancelled) {
    batch.clear();
    batchAt.clear();
  }
  flush();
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
  const ItemIndex index = IndexOf(map);
  if (request.kind == 0) {
    const HRESULT hr = DeletePass(request, usable, index, state, ask, aborted);
    return *aborted && hr == S_OK ? kUserCancelled : hr;
  }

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
  // The engine reads every source's status before it copies: a source found missing there (or
  // when its turn comes) fails with ENOENT and is told apart from a missing destination here.
  const plat::TransferResult r = plat::TransferFiles(usable, request.targetFolder, options);
  if (r.aborted) *aborted = true;
  HRESULT first = S_OK;
  for (const auto& item : r.items) {
    if (item.skipped) continue;
    if (!item.target.empty()) {
      Record(index, item.source, S_OK, false, item.target);
    } else if (item.error) {
      if (item.error == ENOENT && !PathExists(item.source)) continue;  // not there: not touched
      const HRESULT hr = FromErrno(item.error);
      Record(index, item.source, hr, false, {});
      if (first == S_OK) first = hr;
    }
  }
  if (r.aborted && first == S_OK) return kUserCancelled;
  return first;
}

void ClassifyItems(Result& result, const std::vector<std::wstring>& paths, const ItemMap& map) {
  std::unordered_map<std::wstring, const ItemRecord*> index;
  index.reserve(map.size());
  for (const auto& entry : map) index.emplace(entry.first, &entry.second);
  result.items.reserve(result.items.size() + paths.size());
  for (const auto& path : paths) {
    ItemOutcome out;
    out.path = path;
    const auto found = index.find(NormalizePathKey(path));
    if (found != index.end()) {
      out.hr = found->second->hr;
      out.reported = found->second->reported;
      out.recycled = found->second->recycled;
      out.newPath = found->second->newPath;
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

}  // namespace commands
