/*
 * Tells an archive entry path from a plain path by asking the file system, so the answer for one
 * text can change as files come and go. The entry test and the folder look-up both rest on the
 * splitter, which tries separators from the left; joining is pure text and checks nothing.
 */
#include "core/base/archive_path.h"

#include <sys/stat.h>

#include "platform/text/text.h"

namespace archivepath {
namespace {

// Any failure of stat counts as "not a regular file", so the entry path of an unreachable archive
// is treated as plain.
bool IsRegularFile(std::wstring_view path) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(plat::PathToOs(path).c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode);
}

}  // namespace

bool HasSeparator(std::wstring_view path) { return path.find(kSeparator) != std::wstring_view::npos; }

bool SplitEntryPath(std::wstring_view path, std::wstring* archive, std::wstring* inner) {
  size_t from = 0;
  while (true) {
    const size_t at = path.find(kSeparator, from);
    if (at == std::wstring_view::npos) return false;
    const std::wstring_view left = path.substr(0, at);
    const std::wstring_view right = path.substr(at + kSeparator.size());
    if (!right.empty() && IsRegularFile(left)) {
      if (archive) archive->assign(left);
      if (inner) inner->assign(right);
      return true;
    }
    from = at + 1;  // "a:::b" may split after "a:" as well as after "a"
  }
}

bool IsEntryPath(std::wstring_view path) {
  return HasSeparator(path) && SplitEntryPath(path, nullptr, nullptr);
}

std::wstring ContainingFolder(std::wstring_view path) {
  std::wstring file(path);
  // A failed split leaves file holding the whole path, so plain paths need no branch:
  // /p/a.zip::x/y.png and /p/b.png both give /p.
  SplitEntryPath(path, &file, nullptr);
  const size_t slash = file.find_last_of(L'/');
  if (slash == std::wstring::npos) return L"";
  return slash == 0 ? L"/" : file.substr(0, slash);
}

std::wstring JoinEntryPath(std::wstring_view archive, std::wstring_view inner) {
  std::wstring out;
  out.reserve(archive.size() + kSeparator.size() + inner.size());
  out.append(archive).append(kSeparator).append(inner);
  return out;
}

}  // namespace archivepath
