// Path and file-name helpers of the command layer.
#include "viewer/commands/path_utils.h"

#include <mutex>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/commands_host.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/slideshow.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using views::Notification;

namespace {

// The root folder "/" keeps its separator; every other folder loses its trailing ones (a
// short name such as "/t/" included).
std::wstring TrimTrailingSeparators(std::wstring text) {
  while (text.size() > 1 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  // "/tmp//" becomes "/tmp", while "/" and an empty text come back unchanged because the loop
  // stops at one character.
  return text;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Paths compare exactly on Linux: a case-blind match would name another file.
void AddRoot(std::vector<std::wstring>& roots, const std::wstring& path, const wchar_t* suffix) {
  // An empty folder adds no root. Without this test the suffix alone would become one, and an
  // empty suffix would give an empty root.
  if (path.empty()) return;
  // Linux has neither short (8.3) names nor a separate long form; the given form is the only one.
  const std::wstring candidate = TrimTrailingSeparators(path) + suffix;
  for (const auto& root : roots)
    if (root == candidate) return;
  roots.push_back(candidate);
}

}  // namespace

// The table is built on the first call and lives until the process ends, so callers may keep the
// reference. Each row pairs a language key with a command id; 0 stands for no action.
const std::vector<MouseAction>& MouseActionTable() {
  static const std::vector<MouseAction> table{
      {L"Options.Mouse.ActNone", 0},
      {L"Options.Mouse.ActPrev", cmdid::kNavPrev},
      {L"Options.Mouse.ActNext", cmdid::kNavNext},
      {L"Options.Mouse.ActFullscreen", cmdid::kFullscreen},
      {L"Options.Mouse.ActFitWindow", cmdid::kViewFit1},
      {L"Options.Mouse.ActOriginal", cmdid::kViewOriginal},
      {L"Options.Mouse.ActOpenFile", cmdid::kFileOpen},
      {L"Options.Mouse.ActDelete", cmdid::kFileDelete},
      {L"Options.Mouse.ActSlideshow", cmdid::kSlideshow},
      {L"Options.Mouse.ActExifPanel", cmdid::kViewExif},
      {L"Options.Mouse.ActMetaInfo", cmdid::kMetaInfo},
      {L"Options.Mouse.ActAdjust", cmdid::kAdjustPanel},
      {L"Options.Mouse.ActBrowser", cmdid::kListView},
      {L"Options.Mouse.ActBookmark", cmdid::kBookmarkAdd},
  };
  return table;
}

// Decides by name alone and never opens the file. Archive entries are refused whatever their
// extension.
bool SupportsMetadataEdit(const std::wstring& path) {
  if (path.empty() || IsArchiveEntryPath(path)) return false;
  // The last dot of the whole path is used, so a dot in a folder name does no harm:
  // "/pics.jpg/readme" yields "jpg/readme", which matches no listed extension.
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  std::wstring ext = path.substr(dot + 1);
  // Only A to Z are lowered, independent of the locale: "JPG" becomes "jpg" and other letters stay
  // as they are.
  for (auto& c : ext)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  static const wchar_t* const kEditable[] = {L"jpg", L"jpeg", L"jpe", L"jfif", L"png", L"webp", L"tif",
                                             L"tiff", L"dng", L"heic", L"heif", L"hif", L"avif"};
  for (const wchar_t* e : kEditable)
    if (ext == e) return true;
  return false;
}

// The cache folder counts as a root itself, but of the temporary folder only its WPDNSE subfolder
// does, so ordinary files in the temporary folder are not taken for shell copies.
std::vector<std::wstring> BuildShellTempRoots(const std::wstring& internetCache, const std::wstring& tempFolder) {
  std::vector<std::wstring> roots;
  AddRoot(roots, internetCache, L"");
  AddRoot(roots, tempFolder, L"/WPDNSE");
  return roots;
}

const std::vector<std::wstring>& ShellTempRoots() {
  static std::once_flag once;
  static std::vector<std::wstring> roots;
  // Concurrent first callers wait here until the list is complete. It is never changed afterwards,
  // so the returned reference can be read without a lock, and a later change of TMPDIR has no
  // effect.
  std::call_once(once, [] {
    // No internet-cache folder exists on Linux; the temporary folder is $TMPDIR, else /tmp.
    std::wstring temp;
    // A TMPDIR that is set but empty counts as unset; otherwise no root would be built at all.
    if (!plat::GetEnv("TMPDIR", temp) || temp.empty()) temp = L"/tmp";
    roots = BuildShellTempRoots(L"", temp);
    for (const auto& root : roots) perf::Log("open", "shell-temp root %s", plat::WideToUtf8(root).c_str());
  });
  return roots;
}

bool IsShellTempPathUnder(const std::wstring& path, const std::vector<std::wstring>& roots) {
  if (path.empty() || IsArchiveEntryPath(path)) return false;
  std::wstring_view p(path);
  // Drops the four-character long-path prefix, since the roots are stored without it.
  if (p.substr(0, 4) == L"\\\\?\\") p.remove_prefix(4);
  for (const auto& root : roots) {
    const size_t n = root.size();
    // The separator test stops a match on a longer folder name. With the 11-character root
    // "/tmp/WPDNSE", "/tmp/WPDNSE/a.jpg" matches at position 11, but "/tmp/WPDNSE2/a.jpg" does
    // not. The length test rejects the root itself, with or without a trailing separator, and
    // keeps p[n] in range.
    if (p.size() > n + 1 && IsSeparator(p[n]) && p.substr(0, n) == root) return true;
  }
  return false;
}

bool IsShellTempPath(const std::wstring& path) { return IsShellTempPathUnder(path, ShellTempRoots()); }

// True means the move was refused and the user told, so the caller must not navigate. A shown
// playlist or a running slideshow is never refused here.
bool RefuseBrowseFromTempCopy(AppContext& ctx, int dir) {
  filelist::FileList& list = views::host::FileListOf(ctx);
  if (commands::host::PlaylistActive(ctx) || commands::host::SlideshowOf(ctx).running) return false;
  std::wstring only;
  {
    // The lock covers only the check and the copy of the path; the path test, the notification and
    // the log work on the copy after it is released.
    std::lock_guard<std::mutex> lock(list.Mutex());
    if (!list.isExplicit || list.paths.size() != 1) return false;
    only = list.paths[0];
  }
  if (!IsShellTempPath(only)) return false;
  Notification::Show(views::host::Hwnd(ctx), Lang("Cmd.TempCopyNoBrowse"), 2500, Notification::Transient);
  // A reference into the navigation state, so the assignment below is remembered for the next
  // call.
  double& lastLogMs = commands::host::TempCopyNoticeLogMs(ctx);
  const double now = perf::NowMs();
  // The notification appears on each refusal, but the log gets at most one line per second, so a
  // held key does not flood it.
  if (now - lastLogMs >= 1000) {
    lastLogMs = now;
    perf::Log("nav", "temp-copy notice dir=%d", dir);
  }
  return true;
}

// A path that ends in a separator gives an empty name, and one without any separator is returned
// whole.
std::wstring FileNameOf(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

// The entry is split first because an entry at the archive's top level has no separator of its
// own: for "/a/b.zip::c.jpg" FileNameOf alone would return "b.zip::c.jpg".
std::wstring EntryLeafName(const std::wstring& path) {
  std::wstring inner;
  if (archivepath::SplitEntryPath(path, nullptr, &inner)) return FileNameOf(inner);
  return FileNameOf(path);
}

std::wstring ShortenFileName(const std::wstring& name) {
  if (name.size() <= 60) return name;
  // wchar_t is UTF-32 here, but a name may still carry UTF-16 halves (escaped input): never
  // split such a pair.
  auto isHigh = [](wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; };
  auto isLow = [](wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  // 36 leading characters, three dots and 21 trailing ones make 60, the longest name returned.
  // Longer input has at least 61 characters, so the two pieces cannot overlap.
  size_t head = 36;
  // A high half at position 35 would lose its partner to the cut, so the head shrinks to 35
  // characters.
  if (isHigh(name[head - 1])) --head;
  size_t tail = 21;
  // Likewise a tail that begins with a low half drops it and keeps 20 characters.
  if (isLow(name[name.size() - tail])) --tail;
  return name.substr(0, head) + L"..." + name.substr(name.size() - tail);
}

std::wstring FormatFileNameList(const std::vector<std::wstring>& paths) {
  std::wstring text;
  // Ten paths give eight quoted lines and then "... (+2)"; an empty list gives an empty text.
  const size_t shown = paths.size() < 8 ? paths.size() : 8;
  for (size_t i = 0; i < shown; ++i) text += L"'" + ShortenFileName(FileNameOf(paths[i])) + L"'\n";
  if (paths.size() > 8) text += L"... (+" + std::to_wstring(paths.size() - 8) + L")\n";
  return text;
}

std::wstring CurrentPath(AppContext& ctx) {
  if (views::host::CurrentIndex(ctx) >= 0) {
    // An index the list no longer covers may yield an empty path; the open document's path then
    // answers instead.
    std::wstring path = views::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(views::host::CurrentIndex(ctx)));
    if (!path.empty()) return path;
  }
  return commands::host::DocPath(ctx);
}

std::wstring ContainingFolder(const std::wstring& path) { return archivepath::ContainingFolder(path); }

bool IsArchiveEntryPath(const std::wstring& path) {
  // "::" is legal in a Linux file name: only a path whose part before it is an existing
  // file names an entry inside an archive.
  return archivepath::IsEntryPath(path);
}

}  // namespace commands
