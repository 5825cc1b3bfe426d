// The batch rename: names planned whole before any move, moves that never replace a file.
#include "viewer/output/batch_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <set>

#include "platform/text/text.h"
#include "viewer/foundation/lang.h"

namespace output {

using foundation::Lang;

}  // namespace output

namespace output::convertdialog {
namespace {

// The widest number field a "#" run asks for; longer runs are clamped to it.
constexpr int kMaxNumberWidth = 31;

bool IsArchiveEntry(const std::wstring& path) { return path.find(L"::") != std::wstring::npos; }

// Both kinds of slash count as separators, even though the system itself uses just the forward
// one.
std::size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

// Case-blind search, as a person typing a text to find expects.
std::size_t FindNoCase(const std::wstring& text, const std::wstring& what, std::size_t from) {
  // An empty text matches nothing; a match of length zero would keep the replace loop in
  // MakeNewName from moving on.
  if (what.empty() || text.size() < what.size()) return std::wstring::npos;
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < what.size() && std::towlower(text[i + j]) == std::towlower(what[j])) ++j;
    if (j == what.size()) return i;
  }
  return std::wstring::npos;
}

// A negative width means the format takes the value alone; otherwise it must take the width first,
// as "%0*d" does: width 3 and value 7 give "007".
std::wstring Formatted(const char* format, int width, int value) {
  char buffer[64];
  int n = width >= 0 ? std::snprintf(buffer, sizeof buffer, format, width, value)
                     : std::snprintf(buffer, sizeof buffer, format, value);
  if (n < 0) return {};
  // snprintf returns the length the full text would have had, which may exceed the buffer, so the
  // copy is limited to what was written.
  return std::wstring(buffer, buffer + std::min<int>(n, sizeof buffer - 1));
}

// "/photos/trip/a.jpg" gives "trip". A bare file name, or a file directly under the root, gives an
// empty text.
std::wstring ParentName(const std::wstring& path) {
  std::size_t last = LastSeparator(path);
  if (last == std::wstring::npos) return {};
  // With the separator at position 0, last - 1 would wrap around and search the whole path.
  std::size_t before = last == 0 ? std::wstring::npos : path.find_last_of(L"\\/", last - 1);
  std::size_t begin = before == std::wstring::npos ? 0 : before + 1;
  return path.substr(begin, last - begin);
}

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as taken.
bool Exists(const std::wstring& path) {
  struct stat st;
  return ::lstat(plat::PathToOs(path).c_str(), &st) == 0;
}

}  // namespace

// One set of options for the whole program, created on first use and handed out for changing; the
// two-argument MakeNewName reads it.
RenameOptions& BatchRenameOptions() {
  static RenameOptions options;
  return options;
}

// Builds the new leaf name alone, without a folder. Only the stem is rewritten; the extension is
// put back as it was.
std::wstring MakeNewName(const std::wstring& path, int number, const RenameOptions& options) {
  std::size_t sep = LastSeparator(path);
  std::wstring leaf = sep == std::wstring::npos ? path : path.substr(sep + 1);
  // The last dot decides: "a.tar.gz" splits into "a.tar" and ".gz", and ".hidden" has an empty
  // stem.
  std::size_t dot = leaf.rfind(L'.');
  std::wstring stem = dot == std::wstring::npos ? leaf : leaf.substr(0, dot);
  std::wstring ext = dot == std::wstring::npos ? std::wstring() : leaf.substr(dot);

  std::wstring result;
  if (options.replaceMode) {
    // The unchanged name makes PlanRename pass over the file, because old and new path are equal.
    if (options.findText.empty()) return leaf;
    std::size_t pos = 0;
    for (;;) {
      std::size_t hit = FindNoCase(stem, options.findText, pos);
      if (hit == std::wstring::npos) break;
      result.append(stem, pos, hit - pos);
      result += options.replaceText;
      // The search goes on in the original stem behind the match, so inserted text is not searched
      // again: replacing "a" with "aa" ends and turns "banana" into "baanaanaa".
      pos = hit + options.findText.size();
    }
    result.append(stem, pos, std::wstring::npos);
  } else {
    std::tm local{};
    struct stat st;
    // The date codes use the local modification time. If it cannot be read, they come out as
    // zeros, with "0000" for the year.
    bool haveTime = ::stat(plat::PathToOs(path).c_str(), &st) == 0 && ::localtime_r(&st.st_mtime, &local);
    if (!haveTime) local = std::tm{};
    int year = haveTime ? local.tm_year + 1900 : 0;
    const std::wstring& t = options.templateText;
    for (std::size_t i = 0; i < t.size(); ++i) {
      wchar_t c = t[i];
      if (c == L'#') {
        std::size_t run = 1;
        while (i + run < t.size() && t[i + run] == L'#') ++run;
        // Stops on the last "#" of the run, as the loop's own step moves past it. "###" with
        // number 7 gives "007".
        i += run - 1;
        int width = static_cast<int>(std::min<std::size_t>(run, kMaxNumberWidth));
        result += Formatted("%0*d", width, number);
      } else if (c == L'*') {
        result += stem;
      } else if (c == L'$' && i + 1 < t.size()) {
        wchar_t k = t[i + 1];
        switch (k) {
          case L'Y': result += Formatted("%04d", -1, year); break;
          case L'M': result += Formatted("%02d", -1, haveTime ? local.tm_mon + 1 : 0); break;
          case L'D': result += Formatted("%02d", -1, local.tm_mday); break;
          case L'H': result += Formatted("%02d", -1, local.tm_hour); break;
          case L'N': result += Formatted("%02d", -1, local.tm_min); break;
          case L'S': result += Formatted("%02d", -1, local.tm_sec); break;
          case L'P': result += ParentName(path); break;
          // An unknown code is copied as typed, dollar sign included; a dollar sign at the very
          // end also stays as it is.
          default: result += L'$'; result += k; break;
        }
        ++i;
      } else {
        result += c;
      }
    }
  }
  // Slashes are among the replaced characters, so a template or replacement text cannot lead the
  // file into another folder.
  for (wchar_t& c : result)
    if (std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) c = L'_';
  // An empty result, as from an empty template, falls back to the old stem.
  if (result.empty()) result = stem;
  return result + ext;
}

std::wstring MakeNewName(const std::wstring& path, int number) {
  return MakeNewName(path, number, BatchRenameOptions());
}

// The sum is made in 64 bits and clamped, so it cannot overflow: start 2147483640 with k = 10
// gives 2147483647.
int RenameNumber(int start, std::uint64_t k) {
  long long n = static_cast<long long>(start) + static_cast<long long>(std::min<std::uint64_t>(k, INT_MAX));
  return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

// Yields one row per queue entry, in order. Archive entries show "-" and use up no number, the
// same counting as in PlanRename, so the preview shows the numbers a run will use.
std::vector<std::wstring> RenamePreview(const std::vector<std::wstring>& queue, const RenameOptions& options) {
  std::vector<std::wstring> column;
  column.reserve(queue.size());
  std::uint64_t k = 0;
  for (const std::wstring& path : queue) {
    if (IsArchiveEntry(path)) {
      column.emplace_back(L"-");
    } else {
      column.push_back(MakeNewName(path, RenameNumber(options.startNumber, k), options));
      ++k;
    }
  }
  return column;
}

// Decides all targets without moving anything. Each entry ends as skipped, unchanged, planned or
// clashing.
RenameResult PlanRename(const std::vector<std::wstring>& queue, const RenameOptions& options) {
  RenameResult result;
  // File names on Linux are bytes: two names that differ only in case are two files, so the
  // planned set compares exactly and a case-only rename is a real rename.
  std::set<std::wstring> targets;
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const std::wstring& path = queue[i];
    if (IsArchiveEntry(path)) {
      ++result.skipped;
      continue;
    }
    std::wstring name = MakeNewName(path, RenameNumber(options.startNumber, k), options);
    ++k;
    std::size_t sep = LastSeparator(path);
    std::wstring newPath = sep == std::wstring::npos ? name : path.substr(0, sep + 1) + name;
    // An unchanged name is left out, but its number has already been used, so later files keep the
    // numbers the preview gave them.
    if (newPath == path) continue;
    // A target is refused if an earlier entry claimed it or it exists on disk, even when that file
    // is itself due to be renamed. Planned moves therefore do not depend on their order.
    if (targets.insert(newPath).second && !Exists(newPath))
      result.plan.push_back({i, path, newPath, name});
    else
      result.clashes.push_back(name);
  }
  return result;
}

// Returns false with errno set when the file was not moved.
bool MoveNoReplace(const std::wstring& from, const std::wstring& to) {
  std::string src = plat::PathToOs(from), dst = plat::PathToOs(to);
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Just these two errors mean that the no-replace flag is unsupported; others, such as an
  // existing target, are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace move: a hard link fails on an existing target too.
  if (::link(src.c_str(), dst.c_str()) != 0) return false;
  // If the old name cannot be removed, the new link is taken away again so that the file does not
  // keep two names. errno is saved because that second unlink may change it.
  if (::unlink(src.c_str()) != 0) {
    int saved = errno;
    ::unlink(dst.c_str());
    errno = saved;
    return false;
  }
  return true;
}

// Plans first, then moves, reporting through log. The result carries the plan with each entry's
// moved flag as well as the counts.
RenameResult RunRenameOnQueue(std::vector<std::wstring>& queue, const RenameOptions& options,
                              const std::function<void(const std::wstring&)>& log) {
  log(Lang("Convert.Ren.LogStart"));
  if (queue.empty()) {
    log(Lang("Convert.LogEmptyList"));
    return {};
  }
  RenameResult result = PlanRename(queue, options);
  // A single clash stops the whole batch before the first move; at most ten of the names are
  // logged.
  if (!result.clashes.empty()) {
    log(Lang("Convert.Ren.LogConflict"));
    for (std::size_t i = 0; i < result.clashes.size() && i < 10; ++i) log(L"  " + result.clashes[i]);
    if (result.clashes.size() > 10) log(L"  ...");
    return result;
  }
  for (RenamePlanEntry& entry : result.plan) {
    if (MoveNoReplace(entry.sourcePath, entry.newPath)) {
      // The queue follows the file, so later work on it finds the new path. A failed move keeps
      // the old path, and the loop goes on with the next file.
      queue[entry.queueIndex] = entry.newPath;
      entry.moved = true;
      ++result.moved;
    } else {
      log(std::wstring(Lang("Convert.LogFailCount")) + L": " + entry.newName);
      ++result.failed;
    }
  }
  if (result.skipped > 0)
    log(std::wstring(Lang("Convert.Ren.LogSkipVirtual")) + L": " + std::to_wstring(result.skipped));
  log(std::wstring(Lang("Convert.LogDone")) + L": " + std::to_wstring(result.moved) + L" / " +
      Lang("Convert.LogFailCount") + L": " + std::to_wstring(result.failed));
  return result;
}

}  // namespace output::convertdialog
