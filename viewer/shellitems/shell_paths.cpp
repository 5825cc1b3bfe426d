// Shell namespace and path functions of the browser.
#include "viewer/shellitems/shell_paths.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <cwctype>
#include <mutex>

#include "core/base/archive_path.h"
#include "core/base/fnv1a.h"
#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"

namespace shellitems {

namespace {

// Answers questions about paths, item ID lists and archive entries for the rest of the browser,
// mostly as functions that keep nothing between calls. The lookups that go through the shell
// report failure as an empty string, an empty image or -1, so callers test the value instead of an
// error code. Archive paths are split and joined by archivepath, which keeps one rule for where an
// entry begins. State outlives a call in two places: the once flag behind the system icon list,
// and UniquePathSet, whose index refers to positions in a vector that its caller owns.
const wchar_t* const kAllowedFolders[] = {
    L"::{E88865EA-0E1C-4E20-9AA6-EDCD0212C87C}",  // Gallery
    L"::{031E4825-7B94-4DC3-B131-E946B44C8DD5}",  // Libraries
    L"::{F874310E-B6B7-47DC-BC84-B9E6B38F5903}",  // Home
    L"::{679F85CB-0220-4080-B29B-5540CC05AAB6}",  // Quick access
    L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}",  // This PC
};

// Writes `length` only on a match, so callers read it only after a true result. The size test
// comes first because the loop indexes `text` up to the prefix's length.
bool LeadsNoCase(const std::wstring& text, const wchar_t* prefix, std::size_t* length) {
  const std::size_t n = std::wcslen(prefix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  *length = n;
  return true;
}

// Whether `path` is `folder` or lies below it (exact comparison).
bool AtOrBelow(const std::wstring& path, const std::wstring& folder) {
  // An empty folder is refused here, since it would otherwise count as a prefix of every path.
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  // The character after the prefix must be a separator: with folder "/d/Trash", "/d/Trash/files"
  // is below it but "/d/Trash2" is not.
  return path.size() == folder.size() || path[folder.size()] == L'/';
}

}  // namespace

std::wstring ShellPathFromParsingName(const std::wstring& parsingName) {
  // "::{20D04FE0-...}" becomes "shell:{20D04FE0-...}"; a name without the leading colons is
  // appended whole.
  if (parsingName.size() >= 2 && parsingName.compare(0, 2, L"::") == 0) return L"shell:" + parsingName.substr(2);
  return L"shell:" + parsingName;
}

bool IsVirtualShellFolder(const std::wstring& parsingName) {
  for (const wchar_t* allowed : kAllowedFolders) {
    std::size_t n = 0;
    // The match must end at the end of the name or at a backslash, so a longer name that merely
    // starts with an allowed one is refused. The length test runs first and keeps parsingName[n]
    // inside the text.
    if (LeadsNoCase(parsingName, allowed, &n) && (parsingName.size() == n || parsingName[n] == L'\\')) return true;
  }
  return false;
}

bool IsRecycleBinPath(const std::wstring& path) {
  std::wstring copy = path;
  // The copy has its separators and case folded for the Recycle Bin test alone; the Trash tests
  // below use the untouched path, because they compare exactly.
  for (wchar_t& c : copy) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  if (copy.size() >= 13) {
    const std::size_t at = copy.find(L"\\$recycle.bin");
    // The name searched for is 13 characters long with its leading backslash, so at + 13 is the
    // first character after it. "/c/$Recycle.Bin/x" passes, "/c/$recycle.bin2" does not.
    if (at != std::wstring::npos && (at + 13 == copy.size() || copy[at + 13] == L'\\')) return true;
  }
  const std::wstring data = plat::LocalAppDataBase();
  if (!data.empty() && AtOrBelow(path, data + L"/Trash")) return true;
  const std::wstring uid = std::to_wstring(::getuid());
  // ".Trash-UID" anywhere, or ".Trash" followed by "UID".
  std::size_t start = 0;
  std::wstring previous;
  // Walks the components and remembers the one before. For uid 1000, "/mnt/.Trash/1000/files"
  // yields "", "mnt", ".Trash" and "1000", and matches at the fourth. The last component sets
  // start to size + 1, which ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find(L'/', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring part = path.substr(start, end - start);
    if (part == L".Trash-" + uid || (previous == L".Trash" && part == uid)) return true;
    previous = part;
    start = end + 1;
  }
  return false;
}

SHCONTF EnumFlagsFromShellSettings() {
  SHELLSTATEW state;
  // FALSE asks for the settings to be read into `state`, not written; only the two fields named by
  // the mask are used afterwards.
  SHGetSetSettings(&state, SSF_SHOWALLOBJECTS | SSF_SHOWSUPERHIDDEN, FALSE);
  SHCONTF flags = SHCONTF_FOLDERS | SHCONTF_NAVIGATION_ENUM;
  if (state.fShowAllObjects) flags |= SHCONTF_INCLUDEHIDDEN;
  if (state.fShowSuperHidden) flags |= SHCONTF_INCLUDESUPERHIDDEN;
  return flags;
}

std::wstring FolderPathOfPidl(PCIDLIST_ABSOLUTE pidl, SFGAOF attributes) {
  // Virtual items leave here by their attributes, before any path is asked for.
  if (!pidl || !(attributes & SFGAO_FILESYSTEM)) return {};
  wchar_t buffer[1024];
  if (!SHGetPathFromIDListEx(pidl, buffer, 1024, 0) || !buffer[0]) return {};
  std::wstring path = buffer;
  // A folder its listing has just seen needs no second look.
  if (pidl->type == ITEMIDLIST::Type::Folder) return path;
  // A list not marked as a folder is checked on disk, so a file or a vanished path gives an empty
  // result.
  const DWORD a = plat::ShellPathAttributes(path);
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return path;
}

std::wstring DisplayNameInFolder(IShellFolder* folder, PCUITEMID_CHILD child) {
  if (!folder || !child) return {};
  STRRET name;
  if (FAILED(folder->GetDisplayNameOf(child, SHGDN_INFOLDER, &name))) return {};
  wchar_t buffer[260];
  if (FAILED(StrRetToBufW(&name, child, buffer, 260))) return {};
  return buffer;
}

int SysIconIndexOfPidl(PCIDLIST_ABSOLUTE pidl) {
  SHFILEINFOW info;
  // With SHGFI_PIDL the first argument is read as an item ID list, not as text, which is why the
  // pointer is cast.
  if (!pidl || !SHGetFileInfoW(reinterpret_cast<const wchar_t*>(pidl), 0, &info, sizeof info,
                               SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
    return -1;
  return info.iIcon;
}

void EnsureSysImageList() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it has finished, so the list has been
  // requested once any call returns.
  std::call_once(once, [] {
    const double start = perf::NowMs();
    SHFILEINFOW info;
    // SHGFI_USEFILEATTRIBUTES makes the shell go by the given attributes, so no item called
    // "folder" has to exist.
    const bool ok = SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                                   SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON) != 0;
    perf::Log("shell", "sysimagelist init thread=%lu ok=%d folderIcon=%d ms=%.1f",
              static_cast<unsigned long>(::syscall(SYS_gettid)), ok ? 1 : 0, ok ? info.iIcon : -1,
              perf::NowMs() - start);
  });
}

vrellcore::ImageData ImageFromHBitmap(HBITMAP bitmap) {
  vrellcore::ImageData image;
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return image;
  const std::uint32_t w = static_cast<std::uint32_t>(info.bmWidth), h = static_cast<std::uint32_t>(info.bmHeight);
  std::shared_ptr<std::uint8_t[]> pixels(new std::uint8_t[static_cast<std::size_t>(w) * h * 4]);
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  request.bmiHeader.biWidth = info.bmWidth;
  // A negative height asks for rows from top to bottom, the order in which the image is then
  // handed on.
  request.bmiHeader.biHeight = -info.bmHeight;
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  const int lines = GetDIBits(screen, bitmap, 0, h, pixels.get(), &request, DIB_RGB_COLORS);
  if (screen) ReleaseDC(nullptr, screen);
  // A partial read is discarded, so the result has either all rows or no pixels.
  if (lines != static_cast<int>(h)) return image;
  const std::size_t count = static_cast<std::size_t>(w) * h;
  bool anyAlpha = false;
  for (std::size_t i = 0; i < count && !anyAlpha; ++i) anyAlpha = pixels[i * 4 + 3] != 0;
  // Bitmaps without real alpha often carry 0 in that byte and would draw as fully transparent. One
  // nonzero alpha byte is enough to leave all of them as they are.
  if (!anyAlpha)
    for (std::size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
  image.pixels = std::move(pixels);
  image.width = w;
  image.height = h;
  // 32-bit rows need no padding: a 256 x 256 bitmap has a stride of 1024 and takes 262144 bytes.
  image.stride = w * 4;
  return image;
}

std::wstring LowerExtension(const std::wstring& path) {
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return {};
  std::wstring ext = path.substr(dot + 1);
  // In "/a.d/file" the last dot belongs to a folder, so the text after it holds a separator and
  // there is no extension. "x.tar.GZ" gives "gz".
  if (ext.find_first_of(L"\\/") != std::wstring::npos) return {};
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  return ext;
}

std::wstring LeafName(const std::wstring& path) {
  std::wstring copy = path;
  while (copy.size() > 1 && (copy.back() == L'\\' || copy.back() == L'/')) copy.pop_back();
  const std::size_t sep = copy.find_last_of(L"\\/");
  return sep == std::wstring::npos ? copy : copy.substr(sep + 1);
}

// Unlike LeafName this keeps trailing separators, so "/usr/" gives an empty name.
// "/a/x.zip::dir\f.png" gives "f.png".
std::wstring ItemDisplayName(const std::wstring& path) {
  std::wstring name = path;
  if (archivepath::IsEntryPath(path)) {
    const std::size_t at = path.rfind(L"::");
    name = path.substr(at + 2);
  }
  const std::size_t sep = name.find_last_of(L"\\/");
  return sep == std::wstring::npos ? name : name.substr(sep + 1);
}

void SplitArchivePath(const std::wstring& path, std::wstring& container, std::wstring& inner) {
  if (archivepath::SplitEntryPath(path, &container, &inner)) return;
  // Both outputs are set on this way too, so the caller never sees text left over from before the
  // call.
  container = path;
  inner.clear();
}

std::wstring JoinArchivePath(const std::wstring& container, const std::wstring& inner) {
  // An empty inner part adds no "::", so a plain path split by SplitArchivePath comes back
  // unchanged.
  return inner.empty() ? container : archivepath::JoinEntryPath(container, inner);
}

std::wstring ArchiveInnerFolder(const std::wstring& path) {
  std::wstring container, inner;
  if (!archivepath::SplitEntryPath(path, &container, &inner)) return {};
  // Folders inside an archive are parted by backslashes: inner "dir\sub\f.png" gives "dir\sub",
  // and "f.png" at the top level gives an empty folder.
  const std::size_t sep = inner.rfind(L'\\');
  return sep == std::wstring::npos ? std::wstring() : inner.substr(0, sep);
}

bool PathOrContainerExists(const std::wstring& path) {
  if (path.empty()) return true;
  std::wstring container, inner;
  if (archivepath::SplitEntryPath(path, &container, &inner)) return true;  // the archive is there
  return plat::ShellPathAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

// The index stores positions in `paths`, so every call on one set must pass the same vector, and
// its entries must not be removed or reordered in between. Paths put there by other means are not
// found as duplicates.
bool UniquePathSet::Insert(std::vector<std::wstring>& paths, const std::wstring& path) {
  std::uint64_t h = vrellcore::kFnv1aOffset;
  for (char16_t unit : plat::WideToUtf16(path)) {
    if (unit == 0) break;
    h = vrellcore::Fnv1aStep(h, unit);
  }
  const auto range = index.equal_range(h);
  for (auto it = range.first; it != range.second; ++it) {
    ++comparisons;
    // Equal hashes only nominate candidates; the full comparison decides, so two different paths
    // with one hash are both kept.
    if (paths[it->second] == path) return false;
  }
  // The position is taken before the append, when the vector's size is the index the new path will
  // get.
  index.emplace(h, paths.size());
  paths.push_back(path);
  return true;
}

}  // namespace shellitems
