// The creator's inputs: paths as added, and one entry per file and folder found, named
// relative to the parent of the folder it was found in.
#include <fnmatch.h>
#include <sys/stat.h>

#include <cwctype>
#include <filesystem>

#include "archive/common/text.h"
#include "archive/writers/archive_creator.h"

namespace VrellZip {
namespace {

namespace fs = std::filesystem;

// The size check keeps at least one character, so "/" stays "/" while "photos//" becomes "photos".
// The comparisons against `inputs` rely on this one form.
std::wstring Trimmed(std::wstring p) {
  while (p.size() >= 2 && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
  return p;
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  const size_t n = wcslen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// The link itself is asked about, not its target, so a broken link still exists here and `st`
// describes the link.
bool Exists(const std::wstring& p, struct stat& st) { return ::lstat(PathToOs(p).c_str(), &st) == 0; }

// Folder markers are whole '/' components of the path.
bool HasFolderMarker(const std::string& path) {
  static const char* const kMarkers[] = {"__MACOSX", ".git", ".svn", ".hg"};
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    // Only a part with a '/' after it counts as a folder. "a/.git/config" is marked, but "a/.git"
    // is not, so a plain file called .git is kept; callers testing a folder must append "/".
    // __MACOSX counts in either position.
    const bool folderPart = end < path.size();
    for (const char* m : kMarkers)
      if (part == m && (folderPart || part == "__MACOSX")) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Each thread has its own filter, filled with the defaults on first use. Because a reference is
// returned, changes made through it last until that thread resets it.
ArchiveCreator::JunkNameFilter& ArchiveCreator::ThreadJunkNameFilter() {
  thread_local JunkNameFilter filter;
  if (!filter.initialised) {
    filter.initialised = true;
    filter.skipJunk = true;
    filter.patterns.clear();
  }
  return filter;
}

void ArchiveCreator::ResetJunkNameFilter() {
  // Clearing the flag is enough: the next call to ThreadJunkNameFilter on this thread puts the
  // defaults back and drops the patterns.
  ThreadJunkNameFilter().initialised = false;
}

bool ArchiveCreator::Impl::IsSkippedFileName(const std::wstring& leaf) {
  const JunkNameFilter& filter = ThreadJunkNameFilter();
  // Turning `skipJunk` off disables the caller's patterns as well as the built-in names.
  if (!filter.skipJunk) return false;
  static const wchar_t* const kSideFiles[] = {L"Thumbs.db", L"desktop.ini", L".DS_Store", L"ehthumbs.db",
                                              L"ehthumbs_vista.db", L"Thumbs.db:encryptable"};
  for (const wchar_t* s : kSideFiles)
    if (EqualsNoCase(leaf, s)) return true;
  if (leaf.size() >= 2 && leaf[0] == L'.' && leaf[1] == L'_') return true;
  for (const std::wstring& pattern : filter.patterns)
    if (::fnmatch(PathToOs(pattern).c_str(), PathToOs(leaf).c_str(), FNM_CASEFOLD) == 0) return true;
  return false;
}

// True when one path lies inside the other, in either direction. The character after the shared
// prefix must be a separator: "/a/b" overlaps "/a/b/c" but not "/a/bc". Equal lengths cannot nest,
// and callers look for identical paths first.
bool ArchiveCreator::Impl::OverlapsInput(const std::wstring& n) const {
  for (const std::wstring& p : inputs) {
    const std::wstring& shorter = p.size() < n.size() ? p : n;
    const std::wstring& longer = p.size() < n.size() ? n : p;
    if (shorter.size() == longer.size()) continue;
    if (longer.compare(0, shorter.size(), shorter) == 0 &&
        (longer[shorter.size()] == L'/' || longer[shorter.size()] == L'\\'))
      return true;
  }
  return false;
}

void ArchiveCreator::Impl::AddInputPath(const std::wstring& path) {
  const std::wstring p = Trimmed(path);
  struct stat st {};
  if (p.empty() || !Exists(p, st)) return;
  for (const std::wstring& q : inputs)
    if (q == p) return;
  if (OverlapsInput(p)) return;
  if (S_ISDIR(st.st_mode)) {
    // The folder must not be put in `inputs` before this call, since AddInputDirectory repeats the
    // duplicate check and would return without walking it.
    AddInputDirectory(p, true);
    return;
  }
  inputs.push_back(p);
  const size_t sep = p.find_last_of(L"\\/");
  const std::wstring leaf = sep == std::wstring::npos ? p : p.substr(sep + 1);
  // The path is already recorded by now, so a skipped file still blocks duplicates and overlaps
  // although it gives no entry.
  if (IsSkippedFileName(leaf)) return;
  struct stat target {};
  // Here the link is followed, so the size is the target's; when that fails the entry stays, with
  // size 0.
  const uint64_t size = ::stat(PathToOs(p).c_str(), &target) == 0 ? static_cast<uint64_t>(target.st_size) : 0;
  entries.push_back(InputEntry{p, leaf, size, false});
  totalBytes += size;
}

void ArchiveCreator::Impl::AddInputDirectory(const std::wstring& folder, bool recursive) {
  const std::wstring p = Trimmed(folder);
  struct stat st {};
  if (p.empty() || !Exists(p, st)) return;
  for (const std::wstring& q : inputs)
    if (q == p) return;
  if (OverlapsInput(p)) return;
  inputs.push_back(p);
  // A folder added without recursion is recorded as an input but yields no entries, not even its
  // own.
  if (!recursive) return;
  const fs::path root(PathToOs(p));
  std::error_code ec;
  fs::path base = root.parent_path();
  // A bare relative name such as "photos" has no parent part, so its names are taken relative to
  // the current directory.
  if (base.empty()) base = fs::current_path(ec);
  const fs::path canonicalBase = fs::canonical(base, ec);
  if (ec) return;
  // Folders are entries of their own, so that empty ones are kept.
  const auto addFolder = [&](const fs::path& folder) {
    std::error_code fc;
    const fs::path relative = fs::canonical(folder, fc).lexically_relative(canonicalBase);
    if (fc || relative.empty() || *relative.begin() == ".." || HasFolderMarker(folder.string() + "/")) return;
    entries.push_back(InputEntry{PathFromOs(folder.string()), PathFromOs(relative.generic_string()), 0, true});
  };
  addFolder(root);
  fs::path lastFolder, lastCanonical;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    try {
      const fs::directory_entry& item = *it;
      std::error_code ic;
      // The type the folder listing gave (no call for it); a link's target is looked at.
      const fs::file_type listed = item.symlink_status(ic).type();
      if (listed == fs::file_type::directory) {
        // A folder refused by addFolder is still walked; the files below it are turned away by
        // their own marker check.
        addFolder(item.path());
        continue;
      }
      if (listed == fs::file_type::symlink ? !item.is_regular_file(ic) : listed != fs::file_type::regular) continue;
      if (ic) continue;
      const std::string os = item.path().string();
      if (IsSkippedFileName(PathFromOs(item.path().filename().string()))) continue;
      if (HasFolderMarker(os)) continue;
      uint64_t size = item.file_size(ic);
      if (ic) size = 0;
      // The folder is made canonical (once for all its files), the name kept: a link is named
      // by itself.
      if (item.path().parent_path() != lastFolder) {
        lastFolder = item.path().parent_path();
        lastCanonical = fs::canonical(lastFolder, ic);
        // An empty path marks the folder as unresolvable. `lastFolder` is already set, so its
        // other files are skipped without another attempt.
        if (ic) lastCanonical.clear();
      }
      if (lastCanonical.empty()) continue;
      const fs::path canonicalItem = lastCanonical / item.path().filename();
      const fs::path relative = canonicalItem.lexically_relative(canonicalBase);
      // With base "/home/u", "/home/u/photos/a.jpg" is named "photos/a.jpg"; a leading ".." would
      // mean the item resolves outside the base.
      if (relative.empty() || *relative.begin() == "..") continue;
      entries.push_back(InputEntry{PathFromOs(os), PathFromOs(relative.generic_string()), size, false});
      totalBytes += size;
    } catch (...) {
    }
  }
}

}  // namespace VrellZip
