// The ".trashinfo" record: its text, the percent-encoding of Path and the local-time
// DeletionDate, read back without trusting anything in it.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/fs/trash.h"
#include "platform/text/text.h"

namespace plat {
namespace {

// 1970-01-01 UTC as a FILETIME: 11644473600 seconds after 1601, in 100 ns units.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ULL;
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

bool Unreserved(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the string's terminator, so a zero byte would count as unreserved without
  // the second test.
  return std::strchr("-_.!~*'()/", c) != nullptr && c != 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "YYYY-MM-DDThh:mm:ss" in local time to FILETIME UTC; 0 when it is not that.
std::uint64_t ParseLocalDate(std::string_view text) {
  // The length is tested first, which makes the fixed indexes here and below valid.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return 0;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (text[i] < '0' || text[i] > '9') return 0;
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v * 10 + (text[at + i] - '0');
    return v;
  };
  std::tm tm{};
  tm.tm_year = num(0, 4) - 1900;
  tm.tm_mon = num(5, 2) - 1;
  tm.tm_mday = num(8, 2);
  tm.tm_hour = num(11, 2);
  tm.tm_min = num(14, 2);
  tm.tm_sec = num(17, 2);
  // A second of 60 passes as a leap second; mktime carries it into the next minute.
  if (tm.tm_year < 70 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 60)
    return 0;
  // -1 lets mktime work out whether daylight saving applied on that date; 0 would read summer
  // times as standard time.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) || t < 0) return 0;
  return static_cast<std::uint64_t>(t) * 10000000ULL + kUnixEpochFileTime;
}

std::string FormatLocalDate(std::uint64_t fileTime) {
  // Times up to 1970 become 0, since the unsigned subtraction would wrap below the epoch. The
  // division drops fractions of a second.
  const std::time_t t =
      fileTime > kUnixEpochFileTime ? static_cast<std::time_t>((fileTime - kUnixEpochFileTime) / 10000000ULL) : 0;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace

std::string PercentEncodePath(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // char may be signed, and a negative value shifted right would index outside kHex. Byte 0xC3
    // gives "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool PercentDecode(std::string_view text, std::string* bytes) {
  bytes->clear();
  bytes->reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes->push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: in "a%41" i is 1 and 3 < 4 passes, giving "aA", while
    // "a%4" fails.
    if (i + 2 >= text.size()) return false;
    const int hi = HexValue(text[i + 1]);
    const int lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    const char c = static_cast<char>(hi * 16 + lo);
    // A zero byte would end the path early in any call that takes a C string.
    if (c == '\0') return false;
    bytes->push_back(c);
    i += 2;
  }
  return true;
}

std::string FormatTrashInfo(const std::wstring& formerPath, const std::string& topDir, std::uint64_t deletedTime) {
  std::string path = PathToOs(formerPath);
  if (!topDir.empty()) {
    // The closing slash keeps "/mnt/a" from matching "/mnt/ab/x"; "/mnt/a/b c" is stored as
    // "b%20c". The root already ends in a slash, so adding another would match nothing.
    const std::string prefix = topDir == "/" ? std::string("/") : topDir + "/";
    if (path.compare(0, prefix.size(), prefix) == 0) path.erase(0, prefix.size());
  }
  return "[Trash Info]\nPath=" + PercentEncodePath(path) + "\nDeletionDate=" + FormatLocalDate(deletedTime) + "\n";
}

// Reads the text in one pass, line by line. The first Path and the first DeletionDate inside the
// group win, and *record is written only after every check has passed, so a false return leaves it
// untouched.
bool ParseTrashInfo(std::string_view text, const std::string& topDir, TrashRecord* record) {
  if (text.size() > kMaxRecordBytes) return false;
  bool header = false, inGroup = false, havePath = false, haveDate = false;
  std::string path;
  std::uint64_t date = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = line == "[Trash Info]";
      // The first group must be the trash one; other groups may follow it, and their lines are
      // skipped.
      if (!header && !inGroup) return false;
      header = header || inGroup;
      continue;
    }
    if (!header) return false;
    if (!inGroup) continue;
    if (!havePath && line.substr(0, 5) == "Path=") {
      if (!PercentDecode(line.substr(5), &path) || path.empty()) return false;
      havePath = true;
    } else if (!haveDate && line.substr(0, 13) == "DeletionDate=") {
      date = ParseLocalDate(line.substr(13));
      // Set even when the date was unusable, so a later DeletionDate line cannot replace it.
      haveDate = true;
    }
  }
  if (!header || !havePath) return false;
  // A relative path means nothing without the top folder, so the record is refused then.
  if (path.front() != '/') {
    if (topDir.empty()) return false;
    path = (topDir == "/" ? std::string("/") : topDir + "/") + path;
  }
  record->formerPath = PathFromOs(path);
  record->deletedTime = date;
  record->fromRecord = date != 0;
  return true;
}

}  // namespace plat
