// External programs: the file shown in the file manager (40105), the external editor (40120),
// the wallpaper (40121), a new viewer window (40107) and the GPS position on a web map
// (40145-40147). Programs get their file as one argument of an argument list, never inside a
// command line.
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "core/decode/source.h"
#include "platform/fs/file_api.h"
#include "platform/sys/process.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "platform/window/window.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/external_programs.h"
#include "viewer/commands/path_utils.h"
#include "viewer/commands/safe_save.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/slideshow.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {
namespace {

// The launch calls used here answer only true or false, so the log lines print this fixed code
// where an error value is expected.
constexpr unsigned long kEFail = 0x80004005ul;

// UTF-16 units of a text (characters beyond the basic plane count twice).
std::size_t Utf16Length(const std::wstring& s) {
  std::size_t n = 0;
  // A character at or above 0x10000 becomes a surrogate pair in UTF-16, so one such character
  // after "ab" gives 4, not 3.
  for (wchar_t c : s) n += static_cast<std::uint32_t>(c) >= 0x10000 ? 2 : 1;
  return n;
}

// "/a/b.jpg" gives "/a" and a bare "b.jpg" gives ".". "/b.jpg" needs its own case, because cutting
// at position 0 would leave an empty folder instead of "/".
std::wstring FolderOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L'/');
  if (slash == std::wstring::npos) return L".";
  return slash == 0 ? L"/" : path.substr(0, slash);
}

}  // namespace

std::wstring ExtractEntryForShell(AppContext& ctx, const std::wstring& path) {
  std::wstring inner;
  if (!archivepath::SplitEntryPath(path, nullptr, &inner)) return {};
  // Only the last part of the entry's inner path names the file, with either slash as separator:
  // "sub\a.jpg" and "sub/a.jpg" both give "a.jpg". The new work folder has no subfolders to write
  // into. An inner path that ends in a separator leaves no name and is refused.
  const auto slash = inner.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? inner : inner.substr(slash + 1);
  if (name.empty()) return {};
  int index = -1;
  filelist::FileList& list = views::host::FileListOf(ctx);
  const int current = views::host::CurrentIndex(ctx);
  // The current position is compared first, which spares the search through the list when the
  // entry is the current one.
  if (current >= 0 && list.PathAt(static_cast<std::uint64_t>(current)) == path)
    index = current;
  else
    index = list.IndexOf(path);
  vrellcore::SharedBytes bytes;
  if (!vrellcore::ReadSourceBytes(path, index, bytes, nullptr, nullptr, nullptr, nullptr) || !bytes.data ||
      bytes.size == 0)
    return {};
  const std::wstring folder = MakeTempWorkFolder(L"edit");
  if (folder.empty()) return {};
  const std::wstring file = folder + L"/" + name;
  // CREATE_NEW refuses a name that already exists, so an existing file is never overwritten here.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  // After a failed write the partial file goes to DeleteOpenedFile and the result is empty, so no
  // program is handed a cut-off picture.
  if (!WriteAll(h, bytes.data.get(), bytes.size)) {
    DeleteOpenedFile(h, file);
    return {};
  }
  // The handle was opened without sharing, so it must be closed before the path goes to another
  // program.
  CloseHandle(h);
  return file;
}

void ShowInExplorer(AppContext& ctx) {
  std::wstring path = ResolveCommandTarget(ctx).path;
  if (path.empty()) return;
  std::wstring archive;
  // The file manager can't show a place inside an archive, so the archive itself stands in:
  // "/a/b.zip::c.jpg" becomes "/a/b.zip".
  if (archivepath::SplitEntryPath(path, &archive, nullptr)) path = archive;
  if (plat::ShowItemInFileManager(path)) {
    perf::Log("file", "location route=api %ls", path.c_str());
    return;
  }
  // Second choice when the item can't be shown directly: open the folder that holds it. The toast
  // appears only when this fails too.
  if (!plat::OpenWithDefaultHandler(FolderOf(path), "open")) {
    commands::Toast(ctx, "Cmd.OpenLocationFailed", 3000);
    perf::Log("file", "location route=fail hr=0x%08lX shellexec=%zd %ls", kEFail, static_cast<std::ptrdiff_t>(0),
              path.c_str());
    return;
  }
  perf::Log("file", "location route=select hr=0x%08lX %ls", kEFail, path.c_str());
}

void OpenInExternalEditor(AppContext& ctx) {
  const CommandTarget target = ResolveCommandTarget(ctx);
  std::wstring path = target.path;
  if (path.empty()) return;
  // This test comes before EnsureCommandTargetShown, so a refused archive file never gets as far
  // as that step.
  if (IsArchiveFilePath(path)) {
    RefuseContainerTarget(ctx, cmdid::kOpenExternal, path, "editor-ext");
    return;
  }
  if (EnsureCommandTargetShown(ctx, cmdid::kOpenExternal, "editor-ext")) return;
  OpenPathInExternalEditor(ctx, path);
}

// The path is taken by value because an archive entry is replaced by its extracted copy; from then
// on the editor and the log see only that copy.
void OpenPathInExternalEditor(AppContext& ctx, std::wstring path) {
  if (path.empty()) return;
  if (archivepath::IsEntryPath(path)) {
    path = ExtractEntryForShell(ctx, path);
    if (path.empty()) {
      commands::Toast(ctx, "Cmd.EditorExtractFailed", 2500);
      return;
    }
    perf::Log("file", "editor extract -> %ls", path.c_str());
  }
  const std::wstring editor = views::host::SettingsOf(ctx).values.ExternalEditorPath;
  if (!editor.empty()) {
    const DWORD attrs = GetFileAttributesW(editor.c_str());
    // A configured editor that is missing or is a folder ends the command with a message. The
    // default handler further down serves only an empty setting, so a wrong setting isn't hidden
    // by another program opening.
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
      commands::Toast(ctx, "Cmd.EditorPathInvalid", 3000);
      perf::Log("file", "editor invalid %ls", editor.c_str());
      return;
    }
    if (plat::StartDetachedProgram(editor, {path})) {
      perf::Log("file", "editor custom %ls <- %ls", editor.c_str(), path.c_str());
      commands::Toast(ctx, "Cmd.OpenExternal", 1200);
    } else {
      commands::Toast(ctx, "Cmd.EditorLaunchFailed", 3000);
      perf::Log("file", "editor launch fail rc=%zd %ls", static_cast<std::ptrdiff_t>(0), editor.c_str());
    }
    return;
  }
  perf::Log("file", "editor shell-fallback %ls", path.c_str());
  // "open" is tried only when no handler could be started for "edit".
  if (!plat::OpenWithDefaultHandler(path, "edit")) plat::OpenWithDefaultHandler(path, "open");
  commands::Toast(ctx, "Cmd.OpenExternal", 1200);
}

void SetTargetAsWallpaper(AppContext& ctx) {
  const CommandTarget target = ResolveCommandTarget(ctx);
  // An empty path from the grid means there is nothing to set. An empty path from elsewhere goes
  // on and counts as the shown picture below.
  if (target.fromGrid && target.path.empty()) return;
  const bool errorPage = window::IsErrorPageCurrent(ctx);
  const bool shownIsTarget = target.path.empty() || target.path == views::host::ShownPath(ctx);
  // The snapshot is allowed only when the target is what the window shows and that isn't an error
  // page. A grid target other than the shown picture gives false and is used through its path.
  const bool snapshot = !errorPage && shownIsTarget;
  perf::Log("wallpaper", "target snapshot=%d shown-is-target=%d errpage=%d grid=%d idx=%d cur=%d %ls", snapshot ? 1 : 0,
            shownIsTarget ? 1 : 0, errorPage ? 1 : 0, target.fromGrid ? 1 : 0, target.index,
            views::host::CurrentIndex(ctx), target.path.c_str());
  std::wstring path = target.path;
  // An entry is extracted even when the snapshot is allowed. If that fails the path is empty, and
  // the snapshot flag is all that SetAsWallpaper has left to go by.
  if (archivepath::IsEntryPath(path)) path = ExtractEntryForShell(ctx, path);
  output::wallpaper::SetAsWallpaper(ctx, path, snapshot);
}

NewWindowCommand BuildNewWindowCommand(AppContext& ctx, const std::wstring& program, const std::wstring& path) {
  NewWindowCommand c;
  c.program = program;
  // 40 pixels at 96 dpi, scaled; adding 48, half of 96, rounds to the nearest pixel. At 100 dpi
  // this is 4048 / 96 = 42, where plain division would give 41.
  const int offset = (40 * views::host::Dpi(ctx) + 48) / 96;
  // Stays all zero when there is no window, so the new one is then placed at the bare offset from
  // the origin.
  RECT rc{};
  if (HWND hwnd = views::host::Hwnd(ctx)) GetWindowRect(hwnd, &rc);
  const std::wstring pos = std::to_wstring(rc.left + offset) + L"," + std::to_wstring(rc.top + offset);
  c.arguments = {L"/newinstance", L"-pos", pos};
  if (path.empty()) return c;
  const bool entry = archivepath::IsEntryPath(path);
  // The length the parameters would have on a command line: a blank and the quoted path.
  const std::size_t params = Utf16Length(L"/newinstance -pos " + pos) + (entry ? 5 : 0) + 3 + Utf16Length(path);
  // For an entry, the 5 is " -sel" and the 3 is the blank and two quotes. With pos "140,140" and a
  // 100-unit entry path, params is 25 + 5 + 3 + 100 = 133. A path over the limit is left out
  // rather than shortened, since a cut path would name another file; the window still opens.
  if (params + Utf16Length(program) + 19 > 32767) {
    perf::Log("file", "new-window path too long len=%zu (dropped)", path.size());
    c.pathDropped = true;
    return c;
  }
  // "-sel" goes directly before the path and is added only for an archive entry.
  if (entry) c.arguments.push_back(L"-sel");
  c.arguments.push_back(path);
  return c;
}

void OpenNewWindow(AppContext& ctx) {
  const std::wstring program = plat::Utf8ToWide(plat::StartExecutable());
  // With no target the path is empty and the command carries only the position arguments, so a
  // window opens without a picture.
  const NewWindowCommand c = BuildNewWindowCommand(ctx, program, ResolveCommandTarget(ctx).path);
  plat::StartDetachedProgram(c.program, c.arguments);
}

std::wstring GpsMapUrl(int commandId, double latitude, double longitude) {
  wchar_t url[256];
  // Stays negative for a command id that matches none of the three, and swprintf also returns a
  // negative value when the text doesn't fit. Both end as an empty string, which OpenGpsMap takes
  // as nothing to open.
  int n = -1;
  if (commandId == cmdid::kGpsKakao)
    n = std::swprintf(url, 256, L"https://map.kakao.com/?q=%.6f,%.6f", latitude, longitude);
  else if (commandId == cmdid::kGpsGoogle)
    n = std::swprintf(url, 256, L"https://www.google.com/maps?q=%.6f,%.6f&z=15", latitude, longitude);
  else if (commandId == cmdid::kGpsNaver)
    n = std::swprintf(url, 256, L"https://map.naver.com/p/search/%.6f,%.6f", latitude, longitude);
  return n > 0 ? std::wstring(url, static_cast<std::size_t>(n)) : std::wstring();
}

void OpenGpsMap(AppContext& ctx, int commandId) {
  if (EnsureCommandTargetShown(ctx, commandId, "gps-map")) return;
  const int cur = views::host::CurrentIndex(ctx);
  // The list index that the stored coordinates belong to. They may be used only while it equals
  // the current index; otherwise the map would show another picture's position.
  const int& gpsIndex = commands::host::GpsIndex(ctx);
  if (cur < 0 || gpsIndex != cur) {
    const bool loading = cur >= 0;
    if (loading) {
      // With coordinates of index 4 and current index 5, this asks for a refresh and ends. The map
      // isn't opened later by itself; the command has to be given again.
      window::RefreshGpsState(ctx, cur, true);
      commands::Toast(ctx, "Common.Loading", 1000);
    } else {
      commands::Toast(ctx, "Cmd.GpsNone", 1200);
    }
    perf::Log("shell", "gps open-map refused (coords of idx=%d, current=%d) msg=%s", gpsIndex, cur,
              loading ? "loading" : "gpsnone");
    return;
  }
  // Asked only after the index check, because the flag describes the picture at gpsIndex.
  if (!commands::host::HasGps(ctx)) {
    commands::Toast(ctx, "Cmd.GpsNone", 1200);
    perf::Log("shell", "gps none idx=%d (map not opened)", cur);
    return;
  }
  const std::wstring url = GpsMapUrl(commandId, commands::host::GpsLatitude(ctx), commands::host::GpsLongitude(ctx));
  if (url.empty()) return;
  perf::Log("shell", "gps open-map %ls", url.c_str());
  plat::OpenUrlWithDefaultHandler(url);
}

}  // namespace commands
