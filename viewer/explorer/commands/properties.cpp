// The properties of the list selection: a modeless, read-only window with the name, type,
// folder, size, times, permissions and owner of one item, or the count and total size of
// several. A folder's total is summed on a worker that stops when the window closes.
#include <pwd.h>
#include <sys/stat.h>
#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/gdi.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;

namespace explorer {

namespace {

constexpr wchar_t kClass[] = L"PellavoPropertiesWindow";
constexpr UINT kTotalReady = WM_APP + 1;

// What the summing worker and the window share; the window may close before the worker ends.
struct TotalJob {
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> files{0};
  HWND window = nullptr;
};

// The data behind one window, owned by it through GWLP_USERDATA and freed in WM_NCDESTROY. job
// stays null when no folder is selected.
struct Sheet {
  std::vector<std::wstring> paths;
  std::shared_ptr<TotalJob> job;
  bool totalDone = false;
  std::uint64_t plainBytes = 0;  // the files' own sizes
  bool anyFolder = false;
};

std::string Os(const std::wstring& p) { return plat::WideToUtf8(p); }

// Adds up the sizes below a folder, depth first, straight into the shared job, so the total grows
// while it runs. A folder that cannot be opened adds nothing, and the depth limit bounds the
// recursion and the number of directories held open.
void SumFolder(const std::string& folder, TotalJob& job, int depth) {
  if (job.stop.load() || depth > 256) return;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    // Leaves by break and not by return, so that the directory is still closed below.
    if (job.stop.load()) break;
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    // lstat does not follow links: a link counts with its own small size, and one that points back
    // up the tree cannot send the walk round in circles.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      SumFolder(path, job, depth + 1);
    } else {
      job.bytes += static_cast<std::uint64_t>(st.st_size);
      job.files += 1;
    }
  }
  closedir(dir);
}

std::wstring TimeText(time_t t) {
  char buf[64];
  struct tm tmv {};
  localtime_r(&t, &tmv);
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
  return plat::Utf8ToWide(buf);
}

std::wstring ModeText(mode_t m) {
  const char* bits = "rwxrwxrwx";
  std::wstring s = S_ISDIR(m) ? L"d" : S_ISLNK(m) ? L"l" : L"-";
  // The mask starts at the owner's read bit and moves right once per letter, so a plain file with
  // mode 0644 gives "-rw-r--r--".
  for (int i = 0; i < 9; ++i) s += (m & (0400 >> i)) ? static_cast<wchar_t>(bits[i]) : L'-';
  return s;
}

std::wstring OwnerText(uid_t uid) {
  struct passwd pw {};
  struct passwd* out = nullptr;
  char buf[1024];
  // getpwuid_r returns 0 for an unknown user as well and then leaves out null, so both are tested.
  // The name points into buf and is converted before the buffer goes away; without a name, the
  // number is shown.
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &out) == 0 && out) return plat::Utf8ToWide(out->pw_name);
  return std::to_wstring(uid);
}

std::wstring Line(const char* key, const std::wstring& value) { return std::wstring(Lang(key)) + L" " + value; }

// Built anew for each paint, so it shows the folder total as far as it has been summed. Files of
// 100 and 200 bytes with a folder of 50 so far give 350, marked as still counting until totalDone
// is set.
std::wstring SheetText(const Sheet& s) {
  std::wstring text;
  const std::uint64_t total = s.plainBytes + (s.job ? s.job->bytes.load() : 0);
  std::wstring size = FormatByteSize(total);
  if (s.anyFolder && !s.totalDone) size += L" (" + std::wstring(Lang("Explorer.PropCounting")) + L")";
  if (s.paths.size() == 1) {
    const std::wstring& p = s.paths.front();
    struct stat st {};
    const bool ok = stat(Os(p).c_str(), &st) == 0;
    text += Line("Explorer.PropName", commands::FileNameOf(p)) + L"\n";
    text += Line("Explorer.PropType", Lang(ok && S_ISDIR(st.st_mode) ? "Explorer.PropTypeFolder" : "Explorer.PropTypeFile")) + L"\n";
    text += Line("Explorer.PropFolder", ParentFolderOf(p)) + L"\n";
    text += Line("Explorer.PropSize", size) + L"\n";
    // If the item can no longer be read, the lines that come from stat's answer are left out;
    // name, folder and size do not need it.
    if (ok) {
      text += Line("Explorer.PropModified", TimeText(st.st_mtime)) + L"\n";
      text += Line("Explorer.PropAccessed", TimeText(st.st_atime)) + L"\n";
      text += Line("Explorer.PropMode", ModeText(st.st_mode)) + L"\n";
      text += Line("Explorer.PropOwner", OwnerText(st.st_uid)) + L"\n";
    }
  } else {
    text += Line("Explorer.PropCount", std::to_wstring(s.paths.size())) + L"\n";
    text += Line("Explorer.PropSize", size) + L"\n";
  }
  return text;
}

LRESULT SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until OpenSheet has attached the sheet, since messages already arrive during
  // CreateWindowExW, and null again after WM_NCDESTROY. Each use below therefore tests it.
  auto* sheet = reinterpret_cast<Sheet*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r{};
      GetClientRect(hwnd, &r);
      HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
      FillRect(dc, &r, back);
      DeleteObject(back);
      if (sheet) {
        const std::wstring text = SheetText(*sheet);
        r.left += 12;
        r.top += 10;
        // DT_NOPREFIX keeps an ampersand in a file name as it is, instead of turning it into an
        // underline.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    // Posted by the worker and handled on the window's thread, which is why totalDone can be a
    // plain bool.
    case kTotalReady:
      if (sheet) sheet->totalDone = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        DestroyWindow(hwnd);
        return 0;
      }
      break;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_NCDESTROY:
      if (sheet) {
        // The worker may still be running; it is told to stop and keeps the job alive through its
        // own reference, while the sheet, which it never touches, is deleted at once.
        if (sheet->job) sheet->job->stop = true;
        delete sheet;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND OpenSheet(const std::vector<std::wstring>& paths) {
  // The static initialiser registers the window class once, at the first sheet; later calls skip
  // it.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SheetProc;
    wc.lpszClassName = kClass;
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  auto* sheet = new Sheet;
  sheet->paths = paths;
  std::vector<std::string> folders;
  for (const auto& p : paths) {
    struct stat st {};
    // Unlike the walk below a folder, stat follows links here, so a selected link to a folder is
    // summed as that folder. Items that cannot be read add nothing to the size.
    if (stat(Os(p).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) folders.push_back(Os(p));
    else sheet->plainBytes += static_cast<std::uint64_t>(st.st_size);
  }
  sheet->anyFolder = !folders.empty();
  HWND w = CreateWindowExW(0, kClass, Lang("Explorer.PropTitle"), WS_OVERLAPPEDWINDOW, 80, 80, 420, 260,
                           Pane().frameWindow, nullptr, nullptr, nullptr);
  if (!w) {
    // No window has taken the sheet over yet, so it is freed here.
    delete sheet;
    return nullptr;
  }
  SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(sheet));
  if (sheet->anyFolder) {
    // The job and its window handle are complete before the thread starts, because the worker
    // reads them without a lock.
    sheet->job = std::make_shared<TotalJob>();
    sheet->job->window = w;
    // The lambda holds its own copy of the folder list and a reference to the job, so nothing in
    // it depends on this function or on the sheet. The thread is detached, and no one waits for it
    // when the window closes.
    std::thread([job = sheet->job, folders] {
      for (const auto& f : folders) SumFolder(f, *job, 0);
      if (!job->stop.load()) PostMessageW(job->window, kTotalReady, 0, 0);
    }).detach();
  } else {
    sheet->totalDone = true;
  }
  ShowWindow(w, SW_SHOW);
  SetFocus(w);
  return w;
}

}  // namespace

// Entries inside archives are left out. In a mixed selection the remaining files still get their
// sheet; only when none remain does a toast say why.
void ShowSelectionProperties() {
  std::vector<std::wstring> kept;
  std::size_t archived = 0;
  for (const std::wstring& p : SelectedPaths()) {
    if (commands::IsArchiveEntryPath(p)) ++archived;
    else kept.push_back(p);
  }
  if (kept.empty()) {
    perf::Log("uimode", "list properties denied:%s virtual=%zu", archived ? "archive" : "nosel", archived);
    PaneToast(archived ? "Explorer.ArchiveEntryReadOnly" : "Explorer.NoFileSelected");
    return;
  }
  ShowProperties(kept);
}

void ShowProperties(const std::vector<std::wstring>& paths) {
  // A label being edited in the tree is cancelled before the new window takes the focus.
  if (AppContext* ctx = Pane().ctx) CancelTreeLabelEdit(*ctx, "modal");
  // An empty list opens no window and ends in the same toast as a window that could not be
  // created.
  const HWND w = paths.empty() ? nullptr : OpenSheet(paths);
  perf::Log("explorer", "properties n=%zu hr=0x%08lX", paths.size(), static_cast<unsigned long>(w ? 0 : 0x80004005u));
  if (!w) PaneToast("Explorer.PropertiesFailed");
}

}  // namespace explorer
