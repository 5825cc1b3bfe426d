// The pickers: the dialog's job runs on a thread of its own while this thread pumps its queue
// (a quit taken from it is held back and posted again afterwards); and the open commands
// (40001, recent files, bookmarks).
#include "viewer/commands/file_dialogs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/base/extensions.h"
#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/fs/file_api.h"
#include "platform/sys/com.h"
#include "platform/sys/file_dialog.h"
#include "platform/sys/message_box.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher_state.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using views::Notification;

namespace {

// One picker of each kind at a time in the process: the options, convert and playlist windows
// open them with only their own window in hand, and the pickers run on threads of their own.
std::atomic<bool> g_folderPickerOpen{false};
std::atomic<bool> g_filePickerOpen{false};

BOOL CloseDialogWindow(HWND hwnd, LPARAM) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  // "#32770" is the window class of standard dialogs, so the worker thread's other windows are
  // left alone. The message is posted, not sent, so the pumping thread never waits for the worker
  // here.
  if (std::wstring(cls) == L"#32770") PostMessageW(hwnd, WM_CLOSE, 0, 0);
  return TRUE;
}

// Reads name and pattern in turn, each ended by a zero character: "A\0*.a\0B\0*.b\0" gives (A,
// *.a) and (B, *.b). A last name without a pattern is kept with an empty one.
std::vector<std::pair<std::wstring, std::wstring>> ParseFilterSpec(const std::wstring& spec) {
  std::vector<std::pair<std::wstring, std::wstring>> types;
  std::size_t at = 0;
  while (at < spec.size()) {
    std::size_t end = spec.find(L'\0', at);
    if (end == std::wstring::npos) end = spec.size();
    std::wstring name = spec.substr(at, end - at);
    // An empty name marks the end of the list, so a doubled zero stops the reading and whatever
    // follows is ignored.
    if (name.empty()) break;
    at = end + 1;
    std::wstring pattern;
    if (at < spec.size()) {
      std::size_t pend = spec.find(L'\0', at);
      if (pend == std::wstring::npos) pend = spec.size();
      pattern = spec.substr(at, pend - at);
      at = pend + 1;
    }
    types.emplace_back(std::move(name), std::move(pattern));
  }
  return types;
}

}  // namespace

bool StaWorker::Run(HWND owner, const std::function<void()>& job) {
  std::atomic<bool> done{false};
  std::atomic<DWORD> workerId{0};
  const DWORD caller = GetCurrentThreadId();
  // The thread works on this function's locals by reference, so no path may leave Run before the
  // join below.
  std::thread worker([&] {
    workerId.store(GetCurrentThreadId());
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(hr)) {
      perf::Log("cmd", "sta-worker CoInitializeEx FAILED hr=0x%08lX", static_cast<unsigned long>(hr));
      // The job runs even when the apartment can't be set up, because the caller waits for its
      // result. CoUninitialize belongs only to a successful CoInitializeEx, so it is left out
      // here.
      job();
    } else {
      job();
      CoUninitialize();
    }
    done.store(true);
    PostThreadMessageW(caller, WM_NULL, 0, 0);
  });
  bool closing = false, quit = false;
  int quitCode = 0;
  // The owner and quit test runs once more after the job ended, so a picker that closed
  // because its owner went is reported like one this loop closed.
  for (;;) {
    if (!closing && (quit || (owner && !IsWindow(owner)))) {
      perf::Log("cmd", "sta-worker owner lost (quit=%d) — closing dialog", quit ? 1 : 0);
      closing = true;
    }
    // Repeated on each pass, since the dialog may not exist yet when the owner is lost. Until the
    // thread has started, workerId is still 0 and there are no windows to go through.
    if (closing) {
      if (const DWORD id = workerId.load()) EnumThreadWindows(id, CloseDialogWindow, 0);
      plat::CloseOpenDialogs();
    }
    if (done.load()) break;
    MSG msg{};
    bool any = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      // The quit must not end this loop at once, because the worker still uses the locals. It is
      // remembered and makes the next pass start closing the dialog.
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Goes back to the top instead of leaving, so the owner test also sees what the messages just
    // dispatched have done.
    if (done.load()) continue;
    // Waits 10 ms between attempts to close and 2 ms when the queue was empty. After a pass that
    // handled messages it goes on at once, which keeps the window responsive.
    if (closing || !any) std::this_thread::sleep_for(std::chrono::milliseconds(closing ? 10 : 2));
  }
  worker.join();
  // PM_REMOVE took the quit out of the queue, so without this the outer message loop would never
  // end.
  if (quit) PostQuitMessage(quitCode);
  // A quit while the owner still exists also gives true, so a caller must check the dialog's
  // answer as well.
  return !owner || IsWindow(owner);
}

std::uint32_t GalleryFallbackType(const std::vector<std::pair<std::wstring, std::wstring>>& types,
                                  std::vector<std::size_t>* patternsPerType) {
  std::vector<std::size_t> counts;
  for (const auto& t : types) {
    std::size_t n = 0, start = 0;
    const std::wstring& p = t.second;
    // "<=" lets an empty pattern text pass through once and count 0. Blank parts aren't counted:
    // "*.jpg; ;*.png" gives 2.
    while (start <= p.size()) {
      const std::size_t semi = p.find(L';', start);
      const std::wstring part = p.substr(start, semi == std::wstring::npos ? std::wstring::npos : semi - start);
      if (part.find_first_not_of(L" \t") != std::wstring::npos) ++n;
      if (semi == std::wstring::npos) break;
      start = semi + 1;
    }
    counts.push_back(n);
  }
  // Filled in before the search, so the caller has the counts even when "*.*" returns early.
  if (patternsPerType) *patternsPerType = counts;
  for (std::size_t i = 0; i < types.size(); ++i) {
    std::wstring p = types[i].second;
    const auto b = p.find_first_not_of(L" \t"), e = p.find_last_not_of(L" \t");
    p = b == std::wstring::npos ? L"" : p.substr(b, e - b + 1);
    // Only a type that is exactly "*.*" apart from outer blanks wins outright; "*.*;*.jpg" doesn't
    // match and competes by its count.
    if (p == L"*.*") return static_cast<std::uint32_t>(i + 1);
  }
  std::uint32_t best = 0;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] <= 80 && (best == 0 || counts[i] < counts[best - 1])) best = static_cast<std::uint32_t>(i + 1);
  return best;
}

// The shell's Gallery folder has no counterpart: no file-system folder ever is it.
bool IsGalleryItem(const std::wstring& parsingName) {
  std::wstring name = parsingName;
  // The name is accepted with or without the "shell:" prefix.
  if (name.rfind(L"shell:", 0) == 0) name.erase(0, 6);
  return name == L"::{E88865EA-0E1C-4E20-9AA6-EDCD0212C87C}";
}

bool PickFolder(HWND owner, const wchar_t* title, std::wstring& out) {
  out.clear();
  // exchange tests and claims the flag in one step, so of two threads asking at once only one gets
  // the picker. The loser returns false without waiting.
  if (g_folderPickerOpen.exchange(true)) return false;
  plat::OpenDialogAnswer answer;
  plat::OpenDialogRequest request;
  request.pickFolders = true;
  request.title = title ? title : L"";
  request.owner = owner;
  // The worker fills answer through the reference, and Run returns only after joining it, so
  // reading it afterwards needs no lock.
  const bool ownerAlive = StaWorker::Run(owner, [&] { answer = plat::ShowOpenDialog(request); });
  g_folderPickerOpen.store(false);
  if (!ownerAlive || !answer.accepted || answer.paths.empty() || answer.paths[0].empty()) return false;
  out = answer.paths[0];
  return true;
}

bool PickFiles(HWND owner, const wchar_t* title, const std::wstring& filterSpec, int multi, std::uint32_t* typeIndex,
               std::vector<std::wstring>& out, const std::wstring& initialFolder) {
  // From here on each way out has to release the flag, including the early one for an empty
  // filter; otherwise no file picker could open again in this process.
  if (g_filePickerOpen.exchange(true)) return false;
  const auto types = ParseFilterSpec(filterSpec);
  if (types.empty()) {
    g_filePickerOpen.store(false);
    return false;
  }
  std::vector<std::size_t> counts;
  const std::uint32_t fallback = GalleryFallbackType(types, &counts);
  std::uint32_t initial = typeIndex ? *typeIndex : 0;
  // Types are 1-based. A missing, zero or too large index starts at the first type.
  if (initial == 0 || initial > types.size()) initial = 1;
  perf::Log("cmd", "pick-files types=%zu initial=%u fallback=%u multi=%d", types.size(), initial, fallback, multi);
  plat::OpenDialogRequest request;
  request.filters = types;
  request.typeIndex = initial;
  request.multiSelect = multi != 0;
  request.title = title ? title : L"";
  request.owner = owner;
  request.initialFolder = initialFolder;
  plat::OpenDialogAnswer answer;
  std::vector<std::wstring> picked;
  std::uint32_t chosen = initial;
  const bool ownerAlive = StaWorker::Run(owner, [&] {
    answer = plat::ShowOpenDialog(request);
    if (!answer.accepted) return;
    for (const auto& p : answer.paths) {
      if (p.empty()) {
        perf::Log("cmd", "pick-files item dropped (no filesystem path)");
        continue;
      }
      picked.push_back(p);
      // A single pick takes the first item that has a path, which need not be the first item
      // returned.
      if (!multi) break;
    }
    chosen = answer.typeIndex;
    if (chosen == 0 || chosen > types.size()) chosen = initial;
  });
  g_filePickerOpen.store(false);
  // What was picked is dropped when the owner is gone, even if the dialog was accepted. Unlike
  // PickFolder, which clears its result first, a failure here leaves out and typeIndex as they
  // were.
  if (!ownerAlive) {
    perf::Log("cmd", "pick-files discarded (owner destroyed, picked=%zu)", picked.size());
    return false;
  }
  if (picked.empty()) return false;
  out = std::move(picked);
  if (typeIndex) *typeIndex = chosen;
  return true;
}

std::wstring BuildOpenFilter() {
  const std::wstring images = vrellcore::BuildExtensionFilter(vrellcore::BuildImageExtensionList());
  std::vector<std::wstring> arc = {L"zip", L"zipx", L"7z",  L"rar", L"tar", L"gz",  L"tgz", L"bz2",  L"tbz",
                                   L"tbz2", L"xz",  L"txz", L"zst", L"zstd", L"tzst", L"lz4", L"lzma", L"lzh",
                                   L"lha", L"arj",  L"cab", L"iso", L"wim", L"z",   L"cbz", L"cbr",  L"cb7",
                                   L"cbt", L"cbgz", L"apk", L"jar", L"pak", L"pk3", L"pk4", L"alz",  L"egg"};
  std::sort(arc.begin(), arc.end());
  // unique removes only neighbouring duplicates, so the sort has to come first.
  arc.erase(std::unique(arc.begin(), arc.end()), arc.end());
  const std::wstring archives = vrellcore::BuildExtensionFilter(arc);
  std::wstring f;
  // Writes the form ParseFilterSpec reads. The zeros are pushed as single characters because
  // appending a literal L"\0" would add nothing.
  auto add = [&](const wchar_t* text, const std::wstring& patterns) {
    f += text;
    f.push_back(L'\0');
    f += patterns;
    f.push_back(L'\0');
  };
  // The order of these four matters: ShowOpenFileDialog stores the chosen position, 1 to 4, and
  // uses it again the next time.
  add(Lang("Cmd.FilterAllSupported"), images + L";" + archives);
  add(Lang("Cmd.FilterImages"), images);
  add(Lang("Cmd.FilterArchives"), archives);
  add(Lang("Cmd.FilterAllFiles"), L"*.*");
  perf::Log("cmd", "open-filter img=%zu arc=%zu chars=%zu", images.size(), archives.size(), f.size());
  return f;
}

void ShowOpenFileDialog(AppContext& ctx) {
  // A reference to the stored flag, set for as long as the picker is open. Messages are still
  // pumped meanwhile, so the open command can arrive again, and the flag turns it away.
  bool& openDialog = commands::host::DispatchOf(ctx).running.openDialog;
  if (openDialog) return;
  openDialog = true;
  const std::wstring filter = BuildOpenFilter();
  DWORD last = 1;
  // A missing or out-of-range stored value falls back to the first filter; 7, for instance,
  // becomes 1.
  if (!regsettings::ReadDword(L"LastImageFilter", last) || last < 1 || last > 4) last = 1;
  std::uint32_t index = last;
  explorer::CancelTreeLabelEdit(ctx, "modal");
  std::vector<std::wstring> files;
  // The picker starts beside the shown picture, where the next one is most likely to be.
  const std::wstring folder = ContainingFolder(CurrentPath(ctx));
  const bool ok = PickFiles(views::host::Hwnd(ctx), Lang("Cmd.OpenFileTitle"), filter, 0, &index, files, folder);
  openDialog = false;
  if (!ok) return;
  // Reached only after a successful pick, so a cancelled dialog doesn't change the remembered
  // filter.
  regsettings::WriteDword(L"LastImageFilter", index >= 1 && index <= 4 ? index : 1);
  if (!files.empty() && IsWindow(views::host::Hwnd(ctx))) window::OpenFile(ctx, files[0], window::OpenIntent::User);
}

void OpenRecent(AppContext& ctx, const std::wstring& path) {
  if (path.empty()) return;
  const DWORD attr = GetFileAttributesW(path.c_str());
  // A path that can't be found is reported in a message box and goes no further. Attributes are
  // read first because they also tell a folder from a file.
  if (attr == INVALID_FILE_ATTRIBUTES) {
    explorer::CancelTreeLabelEdit(ctx, "modal");
    MessageBoxW(views::host::Hwnd(ctx), Lang("Cmd.FileNotFound"), Lang("Cmd.RecentTitle"), MB_OK | MB_ICONWARNING);
    return;
  }
  if (attr & FILE_ATTRIBUTE_DIRECTORY)
    window::OpenFolder(ctx, path, filelist::Recurse::Off, window::OpenIntent::User);
  else
    window::OpenFile(ctx, path, window::OpenIntent::User);
}

void OpenBookmark(AppContext& ctx, int n) {
  const std::vector<std::wstring> bookmarks = foundation::bookmarkdb::List();
  // The list is read afresh on each call, so a number from an older menu may lie past its end and
  // is then ignored.
  if (n < 0 || static_cast<std::size_t>(n) >= bookmarks.size()) return;
  const std::wstring& path = bookmarks[static_cast<std::size_t>(n)];
  auto missing = [&] {
    explorer::CancelTreeLabelEdit(ctx, "modal");
    MessageBoxW(views::host::Hwnd(ctx), Lang("Cmd.BookmarkFileNotFound"), Lang("Cmd.BookmarkTitle"),
                MB_OK | MB_ICONWARNING);
  };
  const std::size_t sep = path.find(L"::");
  // Both sides of the "::" must hold text: "/a/b.zip::c.jpg" is an entry of "/a/b.zip", while
  // "/a/b.zip::" is handled below as a plain path.
  if (sep != std::wstring::npos && sep > 0 && sep + 2 < path.size()) {
    const std::wstring archive = path.substr(0, sep);
    // Only the archive is a file on disk, so its presence is tested here, not that of the whole
    // path.
    if (GetFileAttributesW(archive.c_str()) == INVALID_FILE_ATTRIBUTES) return missing();
    // Paths are compared exactly: another case names another archive and another entry.
    filelist::FileList& list = views::host::FileListOf(ctx);
    // If this archive is already the one listed, moving to the entry is enough and it isn't opened
    // again. An entry no longer in the list gets a short notice.
    if (list.ArchivePath() == archive) {
      const int found = list.IndexOf(path);
      if (found >= 0) NavigateTo(ctx, found);
      else
        Notification::Show(views::host::Hwnd(ctx), Lang("Cmd.ArchiveEntryNotFound"), 2000, Notification::Ordinary);
      return;
    }
    window::OpenFile(ctx, path, window::OpenIntent::User);
    perf::Log("bookmark", "open virtual -> %ls", path.c_str());
    return;
  }
  const DWORD attr = GetFileAttributesW(path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return missing();
  if (attr & FILE_ATTRIBUTE_DIRECTORY)
    window::OpenFolder(ctx, path, filelist::Recurse::Off, window::OpenIntent::User);
  else
    window::OpenFile(ctx, path, window::OpenIntent::User);
  perf::Log("bookmark", "open %ls", path.c_str());
}

}  // namespace commands
