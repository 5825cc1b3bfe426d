// The names and the record of metadata-edit backups.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "viewer/metadata/backup/edit_backup.h"

namespace metadata {

namespace {

// The overhead is 15 + 1 + 4 + 7 = 27 bytes, which leaves 228 for the leaf, so that the record's
// longer name still fits in 255.
constexpr std::size_t kNameMax = 255;
// "<stamp 15>_" + "(99)" + ".xqinfo"
constexpr std::size_t kNameOverhead = 15 + 1 + 4 + 7;

bool Digits(const char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

// Low byte first, the order in which RecordNamesGps joins the units again.
void PutUnit(std::vector<std::uint8_t>& out, char16_t u) {
  out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  out.push_back(static_cast<std::uint8_t>(u >> 8));
}

void PutLine(std::vector<std::uint8_t>& out, const std::u16string& line) {
  for (char16_t u : line) PutUnit(out, u);
  PutUnit(out, u'\r');
  PutUnit(out, u'\n');
}

std::u16string Ascii(const std::string& text) {
  std::u16string out;
  for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
  return out;
}

}  // namespace

bool IsOwnBackupName(const char* name) {
  // At least 16 characters make index 15 a valid read. 20240131-154500_a.jpg passes; the digits
  // are not tested as a date, so 99999999-999999_x passes too.
  if (!name || std::strlen(name) <= 15) return false;
  return Digits(name, 8) && name[8] == '-' && Digits(name + 9, 6) && name[15] == '_';
}

bool IsBackupRecordName(const char* name) {
  const std::size_t n = name ? std::strlen(name) : 0;
  // Eight characters leave at least one before the ending, so a bare .xqinfo is no record name.
  if (n < 8) return false;
  static const char kEnd[] = ".xqinfo";
  for (std::size_t i = 0; i < 7; ++i) {
    char c = name[n - 7 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kEnd[i]) return false;
  }
  return true;
}

std::string BackupName(const std::string& stamp, int n, const std::string& leaf) {
  std::string cut = leaf;
  const std::size_t room = kNameMax - kNameOverhead;
  if (cut.size() > room) {
    // If a two-byte character fills bytes 227 and 228, byte 228 is a continuation, so the cut
    // moves back to 227 and the whole character is dropped.
    std::size_t end = room;
    // Back to the start of a character: never inside a multi-byte sequence.
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    cut.resize(end);
  }
  std::string name = stamp + "_";
  // The first try carries no number, the second gives stamp_(2)leaf. The four bytes reserved for
  // it hold numbers up to 99, the last that WriteBackup tries.
  if (n > 1) name += "(" + std::to_string(n) + ")";
  return name + cut;
}

std::vector<std::uint8_t> BackupRecord(const std::wstring& original, const char* operation, const std::string& stamp,
                                       std::uint64_t size, bool haveTimes, std::int64_t created,
                                       std::int64_t modified) {
  std::vector<std::uint8_t> out;
  PutUnit(out, 0xFEFF);
  PutLine(out, u"original=" + plat::WideToUtf16(original));
  PutLine(out, u"operation=" + Ascii(operation ? operation : ""));
  PutLine(out, u"backup=" + Ascii(stamp));
  PutLine(out, u"size=" + Ascii(std::to_string(size)));
  if (haveTimes) {
    char hex[24];
    // Sixteen digits for any value: the cast turns a negative count into its two's complement.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(created));
    PutLine(out, u"created=" + Ascii(hex));
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(modified));
    PutLine(out, u"modified=" + Ascii(hex));
  }
  return out;
}

}  // namespace metadata
