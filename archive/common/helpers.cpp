/*
 * Prepares archive entry names and paths for use on disk, and adds helpers for writing, random
 * names, thread priority and CPU counts. Name bytes pass through EntryNameBytes, which undoes
 * 7-Zip's escapes, and then DecodeEntryName, which picks UTF-8, a code page or the raw bytes. Path
 * checks work on text: LexicalFullPath folds root and entry before IsSafeEntryPath compares them.
 * Nothing is remembered between calls; a lowered priority is carried by the caller in a
 * SavedPriorityClass.
 */
#include "archive/common/helpers.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "archive/common/file_reader.h"
#include "archive/common/temp_files.h"
#include "archive/common/text.h"

namespace VrellZip {

std::wstring ErrnoText(int error) {
  return FromUtf8(std::strerror(error)) + L" (" + std::to_wstring(error) + L")";
}

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

wchar_t LowerChar(wchar_t c) {
  // ASCII is handled without ICU; 'A' is 65 and 'a' is 97, hence the 32.
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  return static_cast<wchar_t>(u_tolower(static_cast<UChar32>(c)));
}

// Absolute path made lexically: '\' read as a separator, "." and ".." folded,
// no link resolved. False when the current folder is unknown or the result is
// longer than 32767 characters.
bool LexicalFullPath(const std::wstring& path, std::wstring& out) {
  std::wstring joined;
  if (path.empty() || !IsSeparator(path[0])) {
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
      // ERANGE means the buffer was too small, so it is doubled and tried again; any other error,
      // or a buffer already above 1 MiB, gives up.
      if (errno != ERANGE || cwd.size() > (1u << 20)) return false;
      cwd.resize(cwd.size() * 2);
    }
    joined = PathFromOs(cwd.data()) + L"/";
  }
  joined += path;
  std::vector<std::wstring> parts;
  size_t i = 0;
  while (i <= joined.size()) {
    size_t j = i;
    while (j < joined.size() && !IsSeparator(joined[j])) ++j;
    std::wstring seg = joined.substr(i, j - i);
    if (seg.empty() || seg == L".") {
    } else if (seg == L"..") {
      // At the root there is nothing to remove, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(std::move(seg));
    }
    i = j + 1;
  }
  out.clear();
  for (const auto& p : parts) {
    out += L'/';
    out += p;
  }
  // Everything was folded away, which leaves the root.
  if (out.empty()) out = L"/";
  return out.size() <= 32767;
}

}  // namespace

std::wstring ToLongPath(const std::wstring& path) {
  std::wstring out = path;
  for (auto& c : out) {
    if (c == L'\\') c = L'/';
  }
  return out;
}

bool CreateDirectories(const std::wstring& path, int depth) {
  if (path.empty()) return true;
  // Bounds the recursion, which goes one level deeper for each parent that does not exist yet.
  if (depth > 128) return false;
  const std::string os = PathToOs(ToLongPath(path));
  struct stat st {};
  if (::stat(os.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;  // what a caller reports: something else stands where the folder goes
    return false;
  }
  size_t sep = path.find_last_of(L"\\/");
  // A separator at position 0 is the root, which needs no creating.
  if (sep != std::wstring::npos && sep > 0) {
    if (!CreateDirectories(path.substr(0, sep), depth + 1)) return false;
  }
  if (::mkdir(os.c_str(), 0777) == 0) return true;
  // Another thread or process may have made the folder since the stat above. A trailing separator
  // ends here too: for "a/b/" the recursion has just made "a/b".
  return errno == EEXIST;
}

// Only looks and creates nothing, so another process can still take the name before the caller
// uses it.
std::wstring MakeUniquePath(const std::wstring& path) {
  if (!PathExists(ToLongPath(path))) return path;
  size_t dot = path.find_last_of(L'.');
  size_t sep = path.find_last_of(L"\\/");
  std::wstring stem = path, ext;
  // A dot before the last separator belongs to a folder name. "x/a.tar.gz" splits into "x/a.tar"
  // and ".gz" and gives "x/a.tar (2).gz"; "x.d/a" has no extension and gives "x.d/a (2)".
  if (dot != std::wstring::npos && (sep == std::wstring::npos || dot > sep)) {
    stem = path.substr(0, dot);
    ext = path.substr(dot);
  }
  for (int n = 2; n <= 9999; ++n) {
    std::wstring candidate = stem + L" (" + std::to_wstring(n) + L")" + ext;
    if (!PathExists(ToLongPath(candidate))) return candidate;
  }
  // With every number up to 9999 taken, the occupied path itself comes back.
  return path;
}

// True for paths such as "./" or "." that add nothing to the destination folder, and for an empty
// path.
bool IsFolderItself(const std::wstring& entryPath) {
  for (wchar_t c : entryPath) {
    if (c != L'.' && !IsSeparator(c)) return false;
  }
  // Two dots in a row could name the parent folder, so ".." is not the folder itself.
  for (size_t i = 0; i + 1 < entryPath.size(); ++i) {
    if (entryPath[i] == L'.' && entryPath[i + 1] == L'.') return false;
  }
  return true;
}

bool IsReservedDeviceName(const std::wstring& segment) {
  static const wchar_t* const kNames[] = {
      L"con",  L"prn",  L"aux",  L"nul",  L"com1", L"com2", L"com3", L"com4",
      L"com5", L"com6", L"com7", L"com8", L"com9", L"lpt1", L"lpt2", L"lpt3",
      L"lpt4", L"lpt5", L"lpt6", L"lpt7", L"lpt8", L"lpt9"};
  // Only the part before the first dot counts, without trailing blanks: "CON.txt" and "nul .log"
  // both match, "console" does not.
  std::wstring base = segment.substr(0, segment.find(L'.'));
  while (!base.empty() && (base.back() == L' ' || base.back() == L'\t')) base.pop_back();
  for (auto& c : base) c = LowerChar(c);
  for (const wchar_t* name : kNames) {
    if (base == name) return true;
  }
  return false;
}

bool IsSafeEntryPath(const std::wstring& destRoot, const std::wstring& entryPath) {
  if (entryPath.empty() || IsSeparator(entryPath[0])) return false;
  if (entryPath.find(L':') != std::wstring::npos) return false;
  size_t i = 0;
  while (i < entryPath.size()) {
    size_t j = i;
    while (j < entryPath.size() && !IsSeparator(entryPath[j])) ++j;
    // A "." segment names the folder it is in and is dropped, as tar does.
    if (j > i && !(j == i + 1 && entryPath[i] == L'.')) {
      std::wstring seg = entryPath.substr(i, j - i);
      if (IsReservedDeviceName(seg)) return false;
      // This also turns away "..", as it ends in a dot, so "a/../b" is refused even though it
      // would fold to a place inside the root.
      if (seg.back() == L'.' || seg.back() == L' ') return false;
    }
    i = j + 1;
  }
  std::wstring joined = destRoot;
  if (joined.empty() || !IsSeparator(joined.back())) joined += L'/';
  joined += entryPath;
  std::wstring fullEntry, fullRoot;
  // The root is folded in the same way as the entry, so a relative or unfolded destRoot still
  // compares correctly.
  if (!LexicalFullPath(joined, fullEntry) || !LexicalFullPath(destRoot, fullRoot)) return false;
  // The closing separator keeps "/xy/f" from passing as part of "/x". An entry that folds to the
  // root itself is shorter than "/x/" and is refused.
  if (fullRoot.back() != L'/') fullRoot += L'/';
  // Exact comparison: Linux file systems tell case apart.
  return fullEntry.size() >= fullRoot.size() &&
         fullEntry.compare(0, fullRoot.size(), fullRoot) == 0;
}

std::wstring LowerExtension(const std::wstring& path) {
  size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos) return {};
  std::wstring ext = path.substr(dot + 1);
  for (auto& c : ext) c = LowerChar(c);
  return ext;
}

bool WriteAllToFd(int fd, const void* data, size_t size, int* error) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    // A signal came before any byte was written, so the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so EIO stands in for it; going on could loop without
      // end.
      if (error) *error = n < 0 ? errno : EIO;
      return false;
    }
    // write may take only part of the data, so the rest goes into the next round.
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

bool IsEscapedByte(uint32_t c) { return c >= 0xEF80 && c <= 0xEFFF; }

// The bytes a 7-Zip name stood for: its escapes become their bytes, every other
// character its UTF-8 form (the library decodes the valid stretches of a name
// as UTF-8 and escapes only the bytes between them).
std::string BytesOfEscaped(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    if (IsEscapedByte(static_cast<uint32_t>(c))) {
      // The low byte of the escape is the original byte: 0xEFE9 stands for 0xE9.
      bytes.push_back(static_cast<char>(c & 0xFF));
    } else {
      AppendUtf8(bytes, static_cast<char32_t>(c), LoneSurrogates::Replace);
    }
  }
  return bytes;
}

bool StrictDecode(const std::string& bytes, int codePage, std::wstring& out) {
  out.clear();
  // An empty result counts as a failure, so the caller moves on to its next choice.
  return DecodeCodePage(bytes.data(), bytes.size(), codePage, true, out) && !out.empty();
}

}  // namespace

std::wstring RedecodeEscapedBytes(const std::wstring& text, int codePage) {
  const std::string bytes = BytesOfEscaped(text);
  std::wstring decoded;
  DecodeCodePage(bytes.data(), bytes.size(), codePage, false, decoded);
  // Decoding is lenient here; only an empty result falls back to the text as it came.
  return decoded.empty() ? text : decoded;
}

std::string EntryNameBytes(const std::string& reported) {
  // Text that is not valid UTF-8 is taken as the name's own bytes already.
  if (!IsStrictUtf8(reported.data(), reported.size())) return reported;
  const std::wstring text = FromUtf8(reported);
  for (wchar_t c : text) {
    // One escape is enough to rebuild the whole name, since the characters around it must become
    // bytes as well.
    if (IsEscapedByte(static_cast<uint32_t>(c))) return BytesOfEscaped(text);
  }
  return reported;
}

std::wstring DecodeEntryName(const std::string& reported, int codePage) {
  if (reported.empty()) return {};
  const std::string bytes = EntryNameBytes(reported);
  const bool utf8 = IsStrictUtf8(bytes.data(), bytes.size());  // all-ASCII names too
  std::wstring text;
  // -1 means automatic: valid UTF-8 wins, otherwise the system's ANSI code page is tried. The byte
  // 0xE9 alone is not UTF-8, so with -1 it goes to that code page.
  if (codePage == 65001 || (codePage == -1 && utf8)) {
    if (utf8) return FromUtf8Nfc(bytes);
  } else {
    if (StrictDecode(bytes, codePage == -1 ? SystemAnsiCodePage() : codePage, text)) return NormalizeNfc(text);
    // Reached with valid UTF-8 only when a code page was asked for and could not decode the name;
    // under -1 such a name has already returned above.
    if (utf8) return FromUtf8Nfc(bytes);
  }
  // Neither UTF-8 nor the code page: every byte kept, the undecodable ones as
  // U+DC80..U+DCFF, so the name turns back into its own bytes on disk and
  // names that differ in such bytes stay apart.
  return PathFromOs(bytes);
}

std::wstring ZipMethodName(uint16_t method) {
  switch (method) {
    case 0: return L"Store";
    case 1: return L"Shrink";
    case 6: return L"Implode";
    case 8: return L"Deflate";
    case 9: return L"Deflate64";
    case 12: return L"BZip2";
    case 14: return L"LZMA";
    case 93: return L"ZStd";
    case 95: return L"XZ";
    case 98: return L"PPMd";
    default: return L"Method " + std::to_wstring(method);
  }
}

std::wstring MethodDisplayName(uint16_t method, uint16_t actualMethod, uint8_t aesStrength) {
  // In ZIP, method 99 marks AES encryption and the real compression method is stored apart: 99
  // with actual method 8 and strength 3 reads "Deflate AES-256".
  if (method != 99) return ZipMethodName(method);
  const wchar_t* aes = aesStrength == 1   ? L"AES-128"
                       : aesStrength == 2 ? L"AES-192"
                       : aesStrength == 3 ? L"AES-256"
                                          : L"AES";
  return ZipMethodName(actualMethod) + L" " + aes;
}

std::wstring RandomHexName() {
  unsigned char bytes[16];
  if (!RandomBytes(bytes, sizeof bytes)) {
    timespec ts {};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    const unsigned long long ms =
        static_cast<unsigned long long>(ts.tv_sec) * 1000ull + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
    return std::to_wstring(ms);
  }
  static const wchar_t kHex[] = L"0123456789abcdef";
  std::wstring out;
  out.reserve(32);
  for (unsigned char b : bytes) {
    // High half first: byte 0xA7 becomes "a7", and 16 bytes give 32 digits.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

SavedPriorityClass LowerWorkerThreadPriority() {
  constexpr int kBelowNormalNice = 10;
  SavedPriorityClass saved;
  const id_t tid = static_cast<id_t>(::gettid());
  // -1 is also a valid nice value, so only errno, cleared beforehand, can tell an error from it.
  errno = 0;
  int nice = ::getpriority(PRIO_PROCESS, tid);
  if (nice == -1 && errno != 0) return saved;
  // A thread already at 10 or higher is left alone, as setting 10 would raise its priority;
  // lowered then keeps its default.
  if (nice >= kBelowNormalNice) return saved;
  // The bias is added before the value goes into an unsigned field, because nice can be negative;
  // RestorePriorityClass subtracts it again.
  saved.priorityClass = static_cast<uint32_t>(nice + static_cast<int>(SavedPriorityClass::kNiceBias));
  saved.lowered = ::setpriority(PRIO_PROCESS, tid, kBelowNormalNice) == 0;
  return saved;
}

void RestorePriorityClass(const SavedPriorityClass& saved) {
  // Must run on the thread that was lowered, because the thread id is looked up anew and not
  // stored.
  if (!saved.lowered || saved.priorityClass == 0) return;
  const int nice = static_cast<int>(saved.priorityClass) - static_cast<int>(SavedPriorityClass::kNiceBias);
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice);
}

unsigned UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Asks for the CPUs the calling thread may run on, not those installed: a thread confined to 2
  // of 8 gets 2. A failed call counts as 1.
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

}  // namespace VrellZip
