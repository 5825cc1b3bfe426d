/*
 * Lists and extracts archives through the 7-Zip library, keeping one open reader and the item list
 * that indices refer to. Opening picks a format from signature or extension, loads the library,
 * opens a reader and fills the items; extraction needs that reader. Single entries go to a sink, a
 * memory buffer or a file; groups are planned first, with conflicts asked about and name clashes
 * held back, then written and moved into place. Files that need another name or a late replacement
 * pass through staging folders inside the destination, and a failed extraction replaces the reader
 * with a new one.
 */
#include "archive/readers/bit7z_decoder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archive/common/file_reader.h"
#include "archive/common/helpers.h"
#include "archive/common/safe_output.h"
#include "archive/common/text.h"
#include "archive/readers/zip_items.h"
#include "archive/readers/zip_reader.h"
#include "archive/sevenzip/seven_zip_library.h"
#include "archive/sevenzip/seven_zip_reader.h"

namespace VrellZip {

using SevenZipDirect::SevenZipArchiveReader;
using SevenZipDirect::SevenZipError;
using SevenZipDirect::SevenZipLibrary;

namespace {

// ExtractToFile compares the listed size with this limit: smaller entries are decoded into a
// buffer and written from there, while an entry of exactly 67108864 bytes or more is written by
// the library into the staging folder.
constexpr uint64_t kFileThroughMemory = 0x4000000;  // 64 MiB
// Upper bound for a single write call in ExtractToFile, so 2.5 MiB of data goes out as pieces of
// 1, 1 and 0.5 MiB.
constexpr size_t kWritePiece = 0x100000;           // 1 MiB

// Reads up to want bytes from the start of the file. The count in got may be lower than want for a
// short file, so callers check it before they look at the later bytes.
bool ReadHead(const std::wstring& path, unsigned char* out, size_t want, size_t* got) {
  *got = 0;
  ReadOnlyFile f;
  if (!f.Open(path)) return false;
  return f.ReadAt(0, out, want, got);
}

// "Rar!" with byte 6 equal to 1 (RAR 5), read from the file itself.
int RarGeneration(const std::wstring& path) {
  unsigned char b[7] {};
  size_t got = 0;
  // Fewer than 7 bytes count as unreadable too, because byte 6 decides the generation. Callers
  // test for 4 only, so both -1 and 0 lead them to Rar5.
  if (!ReadHead(path, b, 7, &got) || got < 7) return -1;  // unreadable
  if (std::memcmp(b, "Rar!\x1A\x07", 6) != 0) return 0;
  return b[6] == 1 ? 5 : 4;
}

std::wstring Slashes(std::wstring p) {
  for (auto& c : p) {
    if (c == L'\\') c = L'/';
  }
  return p;
}

// Builds one path with forward slashes throughout: folder "out" and rel "a\b" give "out/a/b". An
// empty folder gives "/a/b", a path from the root, so a caller with a bare file name has to pass
// "." instead.
std::wstring Join(const std::wstring& folder, const std::wstring& rel) {
  std::wstring out = folder;
  if (out.empty() || (out.back() != L'/' && out.back() != L'\\')) out += L'/';
  return Slashes(out + rel);
}

// The part before the last separator, without the separator itself. A name with no separator gives
// an empty string, which callers treat as "no folder to create" or replace by ".".
std::wstring FolderPart(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"/\\");
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
}

// What two entry paths have in common when they name one file: separators
// unified, empty and "." segments dropped, in the bytes the OS sees.
std::string TargetKey(const std::wstring& rel) {
  std::wstring key, seg;
  // Closes the segment collected so far and adds it to the key unless it is empty or ".". For
  // "./a//b\c.txt" the segments kept are a, b and c.txt, so the key is "a/b/c.txt". A ".." segment
  // is not resolved and stays in the key.
  auto flush = [&]() {
    if (!seg.empty() && seg != L".") {
      if (!key.empty()) key += L'/';
      key += seg;
    }
    seg.clear();
  };
  for (wchar_t c : rel) {
    if (c == L'/' || c == L'\\') {
      flush();
    } else {
      seg += c;
    }
  }
  // The last segment has no separator after it, so it has to be added here; without this the file
  // name itself would be lost from the key.
  flush();
  return PathToOs(key);
}

bool IsExistingFile(const std::wstring& path) {
  struct stat st {};
  // lstat looks at the link and not its target, so a symbolic link counts as an existing file even
  // when it points to a folder or to nothing. A real folder at the path is not a conflict.
  return ::lstat(PathToOs(ToLongPath(path)).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A fresh 0700 folder named prefix + 32 hex digits inside parent (same file
// system as what is extracted below parent, so moves out of it are renames).
bool MakeStagingFolder(const std::wstring& parent, const wchar_t* prefix, std::wstring& out) {
  if (!CreateDirectories(parent)) return false;
  // mkdir both tests and creates in one step, so a folder is returned only when this call made it.
  // A taken name is retried with new random digits, up to 8 times; any other error, such as
  // missing rights, would hit the next name as well and ends the loop.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::wstring candidate = Join(parent, prefix + RandomHexName());
    if (::mkdir(PathToOs(candidate).c_str(), 0700) == 0) {
      out = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The result of a failed 7-Zip call on an encrypted entry or not: no password given when
// 7-Zip asked for one is a password required, else the entry's operation result decides.
ExtractResult FromError(const SevenZipError& e, uint8_t formatId, bool encrypted, bool noPassword,
                        ExtractResult fallback) {
  // The order matters: an abort with an unanswered password request must be recognised before the
  // operation result is looked at, since that result may still be Ok and would then give the
  // fallback.
  if (e.code == sevenzip::kOutOfMemory) return ExtractResult::OutOfMemory;
  if (e.code == sevenzip::kAbort && e.passwordAsked && noPassword) return ExtractResult::PasswordRequired;
  // A failure outside any entry's verdict (a file not written, say) keeps the caller's result.
  if (e.opResult == sevenzip::kOpOk) return fallback;
  // A password request during the call counts as encryption even when the listing did not mark the
  // entry, which changes how CRC and data errors are read.
  return FromSevenZipVerdict(e.opResult, formatId, encrypted || e.passwordAsked, fallback);
}

const wchar_t* OperationResultText(int32_t op) {
  switch (op) {
    case sevenzip::kOpUnsupportedMethod: return L"unsupported compression method";
    case sevenzip::kOpDataError: return L"damaged data";
    case sevenzip::kOpCrcError: return L"CRC mismatch";
    case sevenzip::kOpUnavailable: return L"data not available";
    case sevenzip::kOpUnexpectedEnd: return L"unexpected end of data";
    case sevenzip::kOpDataAfterEnd: return L"data after the end";
    case sevenzip::kOpIsNotArc: return L"not an archive";
    case sevenzip::kOpHeadersError: return L"damaged headers";
    case sevenzip::kOpWrongPassword: return L"wrong password";
    default: return nullptr;
  }
}

// The cause of a failure of 7-Zip's library in words, as the result tells it; a doubt
// about the password is named where the result could not settle it.
std::wstring CauseOf(const SevenZipError& e, ExtractResult result) {
  // Path and system errors come first because they explain a failure better than an operation
  // result does. After them the settled result is named, then the operation result, and the
  // library's own text is used last.
  if (e.unsafePath || e.osError != 0) return WithSystemError(e.what, e.osError);
  if (e.code == sevenzip::kOutOfMemory) return L"out of memory";
  if (result == ExtractResult::WrongPassword) return L"wrong password";
  if (result == ExtractResult::PasswordRequired) return L"password required";
  if (const wchar_t* op = OperationResultText(e.opResult)) {
    std::wstring text = op;
    // A CRC result is left without this doubt, since FromSevenZipVerdict has by then decided that
    // the checksum, and not the password, is the cause.
    if (e.passwordAsked && result != ExtractResult::CrcError) text += L" (wrong or missing password?)";
    return text;
  }
  if (e.code == sevenzip::kAbort) return L"cancelled";
  return e.what.empty() ? std::wstring(L"extraction failed") : e.what;
}

class RangeSink final : public EntrySink {
 public:
  explicit RangeSink(int fd) : fd_(fd) {}
  bool Write(const void* data, size_t size) override { return WriteAllToFd(fd_, data, size); }

 private:
  int fd_;
};

}  // namespace

// Takes a piece whole or not at all, so the buffer never exceeds the limit. With a limit of 100
// and 90 bytes held, a piece of 10 fits and a piece of 11 is refused. The flag lets
// ExtractToBuffer tell this refusal from other failures.
bool VectorSink::Write(const void* data, size_t size) {
  if (out_.size() + size > limit_) {
    overflowed = true;
    return false;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), p, p + size);
  return true;
}

// The format number handed to the library's reader. Auto gives 0, which OpenReader uses to mean
// that no particular handler is asked for. FromSevenZipVerdict compares against the same numbers,
// so a changed value here also changes how errors are judged.
uint8_t FormatIdOf(Bit7zFormat f) {
  switch (f) {
    case Bit7zFormat::Zip: return 0x01;
    case Bit7zFormat::SevenZip: return 0x07;
    case Bit7zFormat::Rar: return 0x03;
    case Bit7zFormat::Rar5: return 0xCC;
    case Bit7zFormat::Tar: return 0xEE;
    case Bit7zFormat::GZip: return 0xEF;
    case Bit7zFormat::BZip2: return 0x02;
    case Bit7zFormat::Xz: return 0x0C;
    case Bit7zFormat::Cab: return 0x08;
    case Bit7zFormat::Iso: return 0xE7;
    case Bit7zFormat::Wim: return 0xE6;
    case Bit7zFormat::Arj: return 0x04;
    case Bit7zFormat::Lzh: return 0x06;
    case Bit7zFormat::Lzma: return 0x0A;
    case Bit7zFormat::Z: return 0x05;
    case Bit7zFormat::Deb: return 0xEC;
    case Bit7zFormat::Compound: return 0xE5;
    case Bit7zFormat::Udf: return 0xE0;
    case Bit7zFormat::Pe: return 0xDD;
    case Bit7zFormat::Zstd: return 0x0E;
    case Bit7zFormat::Cpio: return 0xED;
    case Bit7zFormat::Rpm: return 0xEB;
    case Bit7zFormat::Vhd: return 0xDC;
    case Bit7zFormat::Vhdx: return 0xC4;
    case Bit7zFormat::Vmdk: return 0xC8;
    case Bit7zFormat::Dmg: return 0xE4;
    case Bit7zFormat::Chm: return 0xE9;
    case Bit7zFormat::Xar: return 0xE1;
    case Bit7zFormat::Lz4: return 0x0F;
    case Bit7zFormat::Lz5: return 0x10;
    case Bit7zFormat::Lizard: return 0x11;
    case Bit7zFormat::Brotli: return 0x1F;
    case Bit7zFormat::Split: return 0xEA;
    case Bit7zFormat::Auto: return 0;
  }
  return 0;
}

// The signature wins over the extension, so a ZIP named photo.bin is opened as ZIP and not as Iso.
// Only ZIP, 7z and RAR are recognised by content; the rest depends on the extension, and an
// unknown one gives Auto. A wrong guess is not final, because OpenReader tries again without a
// chosen format.
Bit7zFormat SelectBit7zFormat(const std::wstring& path) {
  unsigned char b[8] {};
  size_t got = 0;
  if (ReadHead(path, b, 8, &got) && got >= 4) {
    // The second pair is the end record of a ZIP, which is the first thing in an archive without
    // entries.
    if (b[0] == 'P' && b[1] == 'K' && ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6))) return Bit7zFormat::Zip;
    if (got >= 4 && b[0] == '7' && b[1] == 'z' && b[2] == 0xBC && b[3] == 0xAF) return Bit7zFormat::SevenZip;
    // A file that starts with "Rar!" but is too short to have byte 6 is taken as the older
    // generation.
    if (std::memcmp(b, "Rar!", 4) == 0) return (got >= 7 && b[6] == 1) ? Bit7zFormat::Rar5 : Bit7zFormat::Rar;
  }
  // Without a separator find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is
  // the name.
  const std::wstring name = path.substr(path.find_last_of(L"/\\") + 1);
  const std::wstring ext = LowerExtension(name);
  struct Row {
    const wchar_t* ext;
    Bit7zFormat format;
  };
  // Compared with the lower-case extension, so the rows must be lower case. Compressed tar files
  // map to their outer layer: "tgz" is GZip, and its listing shows the tar inside, not the files
  // in that tar.
  static const Row kRows[] = {
      {L"zip", Bit7zFormat::Zip},     {L"zipx", Bit7zFormat::Zip},    {L"jar", Bit7zFormat::Zip},
      {L"apk", Bit7zFormat::Zip},     {L"cbz", Bit7zFormat::Zip},     {L"7z", Bit7zFormat::SevenZip},
      {L"tar", Bit7zFormat::Tar},     {L"gz", Bit7zFormat::GZip},     {L"gzip", Bit7zFormat::GZip},
      {L"tgz", Bit7zFormat::GZip},    {L"bz2", Bit7zFormat::BZip2},   {L"tbz2", Bit7zFormat::BZip2},
      {L"tbz", Bit7zFormat::BZip2},   {L"xz", Bit7zFormat::Xz},       {L"txz", Bit7zFormat::Xz},
      {L"cab", Bit7zFormat::Cab},     {L"iso", Bit7zFormat::Iso},     {L"img", Bit7zFormat::Iso},
      {L"bin", Bit7zFormat::Iso},     {L"wim", Bit7zFormat::Wim},     {L"swm", Bit7zFormat::Wim},
      {L"esd", Bit7zFormat::Wim},     {L"arj", Bit7zFormat::Arj},     {L"lzh", Bit7zFormat::Lzh},
      {L"lha", Bit7zFormat::Lzh},     {L"lzma", Bit7zFormat::Lzma},   {L"z", Bit7zFormat::Z},
      {L"tlz", Bit7zFormat::Z},       {L"deb", Bit7zFormat::Deb},     {L"msi", Bit7zFormat::Compound},
      {L"msp", Bit7zFormat::Compound}, {L"doc", Bit7zFormat::Compound}, {L"xls", Bit7zFormat::Compound},
      {L"ppt", Bit7zFormat::Compound}, {L"udf", Bit7zFormat::Udf},    {L"exe", Bit7zFormat::Pe},
      {L"sfx", Bit7zFormat::Pe},      {L"zst", Bit7zFormat::Zstd},    {L"zstd", Bit7zFormat::Zstd},
      {L"cpio", Bit7zFormat::Cpio},   {L"rpm", Bit7zFormat::Rpm},     {L"vhd", Bit7zFormat::Vhd},
      {L"vhdx", Bit7zFormat::Vhdx},   {L"vmdk", Bit7zFormat::Vmdk},   {L"dmg", Bit7zFormat::Dmg},
      {L"chm", Bit7zFormat::Chm},     {L"xar", Bit7zFormat::Xar},     {L"lz4", Bit7zFormat::Lz4},
      {L"lz5", Bit7zFormat::Lz5},     {L"liz", Bit7zFormat::Lizard},  {L"lizard", Bit7zFormat::Lizard},
      {L"br", Bit7zFormat::Brotli},   {L"brotli", Bit7zFormat::Brotli}, {L"tbr", Bit7zFormat::Brotli},
  };
  if (ext == L"rar" || ext == L"cbr") return RarGeneration(path) == 4 ? Bit7zFormat::Rar : Bit7zFormat::Rar5;
  if (ext == L"001") {
    // Drops the 4 characters of ".001" to see the extension below. "photos.7z.001" leaves
    // "photos.7z" and gives SevenZip, while "photos.dat.001" falls through to Split.
    const std::wstring inner = LowerExtension(name.substr(0, name.size() - 4));
    // The rest must still contain a dot, so "7z.001", where "7z" is the whole name and not an
    // extension, is opened as Split.
    if (name.size() > 4 && name.substr(0, name.size() - 4).find(L'.') != std::wstring::npos) {
      if (inner == L"7z") return Bit7zFormat::SevenZip;
      if (inner == L"zip") return Bit7zFormat::Zip;
      if (inner == L"tar") return Bit7zFormat::Tar;
      if (inner == L"rar") return RarGeneration(path) == 4 ? Bit7zFormat::Rar : Bit7zFormat::Rar5;
    }
    return Bit7zFormat::Split;
  }
  for (const auto& row : kRows) {
    if (ext == row.ext) return row.format;
  }
  return Bit7zFormat::Auto;
}

// Removes the prefix and one separator after it: "docs/a.txt" without "docs" is "a.txt". A path
// that does not start with the prefix, or is no longer than it, comes back unchanged, so the
// result is not empty for a path equal to the prefix.
std::wstring StripPrefix(const std::wstring& path, const std::wstring& prefix) {
  if (prefix.empty() || prefix.size() >= path.size() || path.compare(0, prefix.size(), prefix) != 0) return path;
  std::wstring rest = path.substr(prefix.size());
  if (!rest.empty() && (rest[0] == L'/' || rest[0] == L'\\')) rest.erase(0, 1);
  return rest;
}

// Turns the library's operation result into the decoder's own. An operation result that is not
// listed gives the caller's fallback.
ExtractResult FromSevenZipVerdict(int32_t op, uint8_t formatId, bool encrypted, ExtractResult fallback) {
  switch (op) {
    case sevenzip::kOpOk: return ExtractResult::Ok;
    case sevenzip::kOpWrongPassword: return ExtractResult::WrongPassword;
    case sevenzip::kOpUnsupportedMethod: return ExtractResult::Unsupported;
    case sevenzip::kOpCrcError:
    case sevenzip::kOpDataError:
      // In an encrypted 7z a wrong key shows up as garbage that fails to decode or to match its
      // checksum, so both errors are reported as a wrong password.
      if (encrypted && formatId == FormatIdOf(Bit7zFormat::SevenZip)) return ExtractResult::WrongPassword;
      if (op == sevenzip::kOpDataError) return ExtractResult::DataError;
      // Reached for CRC errors only. Plain entries and encrypted ZIP entries report CrcError; for
      // other encrypted formats, such as RAR, the checksum does not settle whether the password or
      // the data is at fault, and the fallback is returned.
      return !encrypted || formatId == FormatIdOf(Bit7zFormat::Zip) ? ExtractResult::CrcError : fallback;
    case sevenzip::kOpUnexpectedEnd:
    case sevenzip::kOpDataAfterEnd:
    case sevenzip::kOpHeadersError: return ExtractResult::DataError;
    default: return fallback;
  }
}

Bit7zDecoder::Bit7zDecoder() = default;

// Records the entry and the cause in lastFailure and passes the result through, so a caller can
// return it in one statement. The extraction methods clear lastFailure at their start, which keeps
// an old cause from being read as a new one.
ExtractResult Bit7zDecoder::Fail(ExtractResult result, uint32_t index, std::wstring cause) {
  lastFailure.index = index;
  lastFailure.cause = std::move(cause);
  return result;
}

ExtractResult Bit7zDecoder::Fail(ExtractResult result, const SevenZipError& e, uint32_t index) {
  // The entry named by the error is preferred to the caller's index, because in a run or a group
  // the library may fail on another entry than the one asked for.
  return Fail(result, e.item != kNoEntry ? e.item : index, CauseOf(e, result));
}
Bit7zDecoder::~Bit7zDecoder() {
  // The reader works through the library it was created with, so it is released first. Close keeps
  // the same order.
  reader.reset();
  library.reset();
}

std::unique_ptr<Bit7zDecoder> CreateBit7zDecoder() { return std::make_unique<Bit7zDecoder>(); }

// Drops everything that belongs to the open archive, including the cached solid entries and the
// remembered solid state. The password, the callbacks and the format override stay, so they can be
// set before Open, which itself starts with Close.
void Bit7zDecoder::Close() {
  solidCache.clear();
  solid = -1;
  reader.reset();
  library.reset();
  items.clear();
  archivePath.clear();
  encrypted = false;
}

// The library's reader for the archive, by the chosen format; when neither signature nor
// extension found the handler (a stream copy is named .bin, say), every handler of the
// library gets its turn. A refusal is told apart: a password wanted, a wrong one, or no
// archive.
ExtractResult Bit7zDecoder::OpenReader(const std::wstring& path) {
  try {
    try {
      reader = NewReader(path, formatId, password);
    } catch (const SevenZipError& first) {
      // A second try with format 0 makes no sense if the first already used 0, and a password
      // request shows that the handler did recognise the file. In both cases the error goes to the
      // outer handler.
      if (formatId == 0 || first.passwordAsked) throw;
      reader = NewReader(path, 0, password);
      // The handler that was found is remembered, so ReopenReader goes straight to it and error
      // results are judged by the real format.
      formatId = reader->FormatId();
    }
  } catch (const SevenZipError& e) {
    // Would the archive open without a password? When not, and 7-Zip asked for one, the
    // headers are encrypted.
    bool forPassword = e.passwordAsked;
    if (forPassword && !password.empty()) {
      try {
        // Only whether this throws is of interest; the reader is discarded at once. If the archive
        // opens without a password, the given one cannot be what keeps it closed, and the result
        // is BadArchive. If it asks again, the given password was wrong.
        NewReader(path, formatId, std::wstring());
        forPassword = false;
      } catch (const SevenZipError& p) {
        forPassword = p.passwordAsked;
      }
    }
    const bool noPassword = password.empty();
    Close();
    if (forPassword) return noPassword ? ExtractResult::PasswordRequired : ExtractResult::WrongPassword;
    return ExtractResult::BadArchive;
  }
  return ExtractResult::Ok;
}

// The own central-directory listing of a ZIP, used only when it lists what 7-Zip lists, so
// that indices stay the library's; no items otherwise.
void Bit7zDecoder::ListZipEntries(const std::wstring& path, uint32_t count) {
  ZipReader zip;
  zip.codePage = codePage;
  // Leaving items empty is the signal for Open to use ListReaderItems instead. A different count
  // would shift the indices, and an extraction by index would then fetch another entry.
  if (!zip.Open(path) || zip.entries.size() != count) return;
  const int64_t utcOffset = CurrentUtcOffset();
  items.reserve(zip.entries.size());
  for (size_t i = 0; i < zip.entries.size(); ++i) {
    DecoderItem item = ZipEntryToItem(std::move(zip.entries[i]), static_cast<uint32_t>(i), utcOffset);
    encrypted = encrypted || item.isEncrypted;
    items.push_back(std::move(item));
  }
}

// The items as 7-Zip lists them.
void Bit7zDecoder::ListReaderItems(const std::wstring& path, uint32_t count) {
  items.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    SevenZipDirect::SevenZipItem it = reader->Item(i);
    DecoderItem item;
    if (it.path.empty() && count == 1) {
      // A single stream without a stored name is named after the archive
      // (photos.tar.gz holds photos.tar), as 7-Zip names it.
      std::wstring name = path.substr(path.find_last_of(L"/\\") + 1);
      const size_t dot = name.find_last_of(L'.');
      // Only the last extension goes, so "photos.tar.gz" gives "photos.tar". A dot at position 0
      // is kept, since ".gz" would otherwise leave an empty name.
      if (dot != std::wstring::npos && dot > 0) name.erase(dot);
      it.path = name;
    }
    // Two names are kept: rawPath is the one files are written under during extraction, path is
    // the decoded one shown and finally used on disk. MoveRawToListed and MoveStagedItems bridge
    // the two.
    item.rawPath = SevenZipDirect::ExtractionPathOf(it.path);
    item.path = DecodeEntryName(ToUtf8(it.path), codePage);
    item.size = it.size;
    item.packedSize = it.packSize;
    item.crc32 = it.crc;
    item.attributes = it.attributes;
    item.isDirectory = it.isDir;
    item.isEncrypted = it.encrypted;
    item.index = i;
    item.modificationTime = it.modificationTime;
    item.creationTime = it.creationTime;
    item.method = it.method;
    item.comment = it.comment;
    item.hostOs = it.hostOs;
    encrypted = encrypted || it.encrypted;
    items.push_back(std::move(item));
  }
}

// Any failure ends in a closed decoder, with no partial listing left behind, and no exception
// leaves this method from the library or from listing. An explicit format override skips the
// detection by signature and extension.
ExtractResult Bit7zDecoder::Open(const std::wstring& path) {
  Close();
  archivePath = path;
  try {
    const std::wstring libraryPath = sevenZipPath.empty() ? SevenZipLibrary::DefaultPath() : sevenZipPath;
    std::wstring why;
    library = SevenZipLibrary::Load(libraryPath, &why);
    if (!library) {
      Close();
      return ExtractResult::BadArchive;
    }
    const Bit7zFormat format = formatOverride != Bit7zFormat::Auto ? formatOverride : SelectBit7zFormat(path);
    formatId = FormatIdOf(format);
    const ExtractResult opened = OpenReader(path);
    if (opened != ExtractResult::Ok) return opened;

    items.clear();
    const uint32_t count = reader->ItemCount();
    // The own ZIP listing is tried first and the library's is the fallback, so the order of these
    // two lines matters. It depends on the format chosen before opening, not on a handler found by
    // the second try in OpenReader.
    if (format == Bit7zFormat::Zip) ListZipEntries(path, count);
    if (items.empty()) ListReaderItems(path, count);
    // A single entry without a packed size is given the archive file's size.
    if (items.size() == 1 && !items[0].isDirectory && items[0].packedSize == 0) {
      struct stat st {};
      if (::stat(PathToOs(path).c_str(), &st) == 0) items[0].packedSize = static_cast<uint64_t>(st.st_size);
    }
    return ExtractResult::Ok;
  } catch (const SevenZipError&) {
    Close();
    return ExtractResult::BadArchive;
  } catch (...) {
    Close();
    return ExtractResult::Failed;
  }
}

void Bit7zDecoder::SetPassword(const std::wstring& pw) {
  password = pw;
  if (reader) reader->SetPassword(pw);
}

void Bit7zDecoder::RegisterProgress() {
  if (!reader) return;
  if (!progressCallback) {
    reader->SetCallbacks(nullptr, nullptr);
    return;
  }
  // Both callbacks capture this, so the reader must not outlive the decoder. Sizes are kept in
  // atomics, which GetProgress reads.
  reader->SetCallbacks([this](uint64_t total) { totalBytes.exchange(total); },
                       [this](uint64_t done) {
                         doneBytes.store(done);
                         // The callback is tested again on every report because
                         // SetProgressCallback can clear it without registering anew; an empty one
                         // answers true.
                         return progressCallback ? progressCallback(std::wstring(), done, totalBytes.load()) : true;
                       });
}

void Bit7zDecoder::SetProgressCallback(ProgressCallback callback) {
  progressCallback = std::move(callback);
  if (reader && progressCallback) RegisterProgress();
}

bool Bit7zDecoder::IsSolid() const {
  if (!reader) return false;
  try {
    return reader->ArchiveFlag(sevenzip::kpidSolid);
  } catch (...) {
    return false;
  }
}

// Either pointer may be null. The two values are loaded one after the other, so during a running
// extraction they may come from different reports.
void Bit7zDecoder::GetProgress(uint64_t* done, uint64_t* total) const {
  if (done) *done = doneBytes.load();
  if (total) *total = totalBytes.load();
}

// The returned function reads the items through this at call time, so the decoder and its listing
// must stay in place while the library uses it. An index outside the listing gives an empty name.
std::function<std::wstring(uint32_t)> Bit7zDecoder::NameOf() const {
  // Files land under the raw name of the listing (the moves then give them the
  // listed name), whichever reader produced the listing.
  return [this](uint32_t i) -> std::wstring {
    if (i >= items.size()) return {};
    return items[i].rawPath.empty() ? items[i].path : items[i].rawPath;
  };
}

// The stream source is called anew for each reader, including the probe and the retry in
// OpenReader, and a null source means that the reader is given only the path.
std::unique_ptr<SevenZipArchiveReader> Bit7zDecoder::NewReader(const std::wstring& path, uint8_t format,
                                                               const std::wstring& pw) const {
  return std::make_unique<SevenZipArchiveReader>(library, path, format, pw, streamSource ? streamSource() : nullptr);
}

void Bit7zDecoder::ReopenReader() {
  // Has to be read before the reset below, since a new reader starts without callbacks and they
  // are registered again only if there was a reader with a progress callback before.
  const bool hadProgress = reader && progressCallback;
  if (!library || archivePath.empty()) {
    reader.reset();
    return;
  }
  try {
    reader.reset();
    reader = NewReader(archivePath, formatId, password);
    if (hadProgress) RegisterProgress();
  } catch (...) {
    // A failed reopening leaves no reader but keeps the items. Later calls then return NotFound or
    // BadArchive instead of using a reader in an unknown state.
    reader.reset();
  }
}

// A failed call leads to a new reader in every case; after a success that happens only when
// reopenAfterSuccess asks for it. The solid cache is not touched, so entries decoded ahead remain
// usable with the new reader.
void Bit7zDecoder::AfterExtraction(bool ok) {
  if (!ok || reopenAfterSuccess) ReopenReader();
}

// In a solid archive, reaching an entry means decoding the data before it, so following entries
// are decoded in the same pass and kept for later calls. The requested entry goes straight to the
// sink. Throws when that entry fails; failures of the others only cost their place in the cache.
ExtractResult Bit7zDecoder::ExtractSolidRun(uint32_t index, EntrySink& sink) {
  solidCache.clear();
  std::vector<uint32_t> run{index};
  uint64_t budget = kSolidLookAheadBytes;
  for (uint32_t j = index + 1; j < items.size() && run.size() < kSolidLookAheadItems; ++j) {
    if (items[j].isDirectory) continue;
    // Stops at the first entry that does not fit instead of looking for smaller ones later. With a
    // budget of 100 and sizes 60, 50 and 10, only the 60 is added. The requested entry itself does
    // not count against the budget.
    if (items[j].size > budget) break;
    budget -= items[j].size;
    run.push_back(j);
  }
  // Holds the sinks by pointer, so the address given to the library stays valid when the map
  // grows. The map lives until the run is over.
  std::unordered_map<uint32_t, std::unique_ptr<VectorSink>> kept;
  std::unordered_map<uint32_t, int32_t> verdicts;
  uint64_t keptBytes = 0;
  reader->ExtractRun(
      run,
      [&](uint32_t i) -> EntrySink* {
        if (i == index) return &sink;
        if (i >= items.size() || keptBytes + items[i].size > kSolidLookAheadBytes) return nullptr;
        keptBytes += items[i].size;
        auto& data = solidCache[i];
        data.reserve(static_cast<size_t>(items[i].size));
        // A listing that understates an item cannot grow the cache past its budget.
        kept[i] = std::make_unique<VectorSink>(data, items[i].size + (kSolidLookAheadBytes - keptBytes));
        return kept[i].get();
      },
      [&](uint32_t i, int32_t result) { verdicts[i] = result; });
  // Only entries with an explicit Ok verdict stay cached. One without a verdict, or with a failed
  // one, may be incomplete and must not be served later as good data.
  for (auto it = solidCache.begin(); it != solidCache.end();) {
    auto v = verdicts.find(it->first);
    if (v == verdicts.end() || v->second != sevenzip::kOpOk) {
      it = solidCache.erase(it);
    } else {
      ++it;
    }
  }
  auto v = verdicts.find(index);
  if (v == verdicts.end() || v->second != sevenzip::kOpOk) {
    SevenZipError e;
    // Without a verdict the operation result is 0, so the common error path decides, in the same
    // way as for an error that the library itself throws.
    e.opResult = v == verdicts.end() ? 0 : v->second;
    throw e;
  }
  return ExtractResult::Ok;
}

// Serves an entry from the solid cache if it is there, else decodes it, by a run in solid archives
// and alone otherwise. Errors become results here, so the common library and memory failures do
// not reach the caller as exceptions.
ExtractResult Bit7zDecoder::ExtractToSink(uint32_t index, EntrySink& sink) {
  lastFailure = ExtractionFailure();
  if (!reader || index >= items.size()) return ExtractResult::NotFound;
  auto cached = solidCache.find(index);
  if (cached != solidCache.end()) {
    // The data is moved out and the cache entry erased, so each cached entry is served once and
    // its memory is freed on return. A second request for it decodes again.
    const std::vector<uint8_t> data = std::move(cached->second);
    solidCache.erase(cached);
    return data.empty() || sink.Write(data.data(), data.size()) ? ExtractResult::Ok : ExtractResult::Cancelled;
  }
  // The solid state is asked once per open archive: -1 is unknown, and Close sets it back to that.
  if (solid < 0) solid = IsSolid() ? 1 : 0;
  if (solid == 1 && !items[index].isDirectory) {
    try {
      ExtractSolidRun(index, sink);
    } catch (const SevenZipError& e) {
      solidCache.clear();
      AfterExtraction(false);
      // An abort without a password request means that the work was stopped from this side, so it
      // is reported as Cancelled and no failure cause is recorded.
      if (e.code == sevenzip::kAbort && !e.passwordAsked) return ExtractResult::Cancelled;
      return Fail(FromError(e, formatId, items[index].isEncrypted, password.empty(), ExtractResult::DataError), e, index);
    } catch (const std::bad_alloc&) {
      solidCache.clear();
      AfterExtraction(false);
      return ExtractResult::OutOfMemory;
    }
    AfterExtraction(true);
    return ExtractResult::Ok;
  }
  try {
    reader->ExtractToSink(index, sink);
  } catch (const SevenZipError& e) {
    AfterExtraction(false);
    if (e.code == sevenzip::kAbort && !e.passwordAsked) return ExtractResult::Cancelled;
    return Fail(FromError(e, formatId, items[index].isEncrypted, password.empty(), ExtractResult::DataError), e, index);
  } catch (const std::bad_alloc&) {
    AfterExtraction(false);
    return ExtractResult::OutOfMemory;
  } catch (...) {
    AfterExtraction(false);
    return ExtractResult::Failed;
  }
  AfterExtraction(true);
  return ExtractResult::Ok;
}

ExtractResult Bit7zDecoder::ExtractToBuffer(uint32_t index, std::vector<uint8_t>& out) {
  lastFailure = ExtractionFailure();
  if (!reader || index >= items.size()) return ExtractResult::NotFound;
  if (items[index].size > kMaxBufferedEntry)
    return Fail(ExtractResult::DataError, index, MemoryLimitCause(items[index].size));
  out.clear();
  // The listed size is a hint, not a bound: the bytes themselves are capped, and only a
  // bounded part of the hint is reserved ahead, so a header that claims gigabytes over a few
  // bytes of data costs no more than those bytes.
  constexpr uint64_t kReserveAhead = 64ull << 20;
  if (items[index].size > 0) out.reserve(static_cast<size_t>(std::min(items[index].size, kReserveAhead)));
  VectorSink sink(out, kMaxBufferedEntry);
  const ExtractResult r = ExtractToSink(index, sink);
  // Must come after the extraction and before its result is returned: a refused write makes
  // ExtractToSink fail with some other result, and the size limit is the real cause. Data decoded
  // up to then remains in out.
  if (sink.overflowed) return Fail(ExtractResult::DataError, index, MemoryLimitGrownCause());
  return r;
}

ExtractResult Bit7zDecoder::ExtractToFile(uint32_t index, const std::wstring& targetPath) {
  lastFailure = ExtractionFailure();
  if (!reader || index >= items.size()) return ExtractResult::NotFound;
  const DecoderItem& item = items[index];
  const std::wstring target = ToLongPath(targetPath);
  std::wstring folder = FolderPart(target);
  // A bare file name has no folder part, and Join would turn the empty one into a path from the
  // root.
  if (folder.empty()) folder = L".";
  if (!CreateDirectories(folder))
    return Fail(ExtractResult::IoError, index, WithSystemError(L"target folder not created", errno));
  // Staged on the target's file system, then renamed over the target: the old
  // file stays whole until the new one is complete.
  std::wstring staging;
  if (!MakeStagingFolder(folder, L".VrellZip_stage_", staging))
    return Fail(ExtractResult::IoError, index, WithSystemError(L"staging folder not created", errno));
  ExtractResult result = ExtractResult::Ok;
  std::wstring extracted;
  // The listed size chooses the way. An entry that claims to be small but is not remains capped by
  // ExtractToBuffer, and the target is not touched in that case.
  if (item.size < kFileThroughMemory) {
    std::vector<uint8_t> data;
    result = ExtractToBuffer(index, data);
    if (result == ExtractResult::Ok) {
      extracted = Join(staging, L"entry");
      const int fd = ::open(PathToOs(extracted).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0) {
        result = Fail(ExtractResult::IoError, index, WithSystemError(L"staged file not created", errno));
      } else {
        size_t done = 0;
        // write may take fewer bytes than offered, so the loop goes on from what was written. An
        // interrupted call is repeated, and a return of 0, which sets no errno, is reported as EIO
        // to keep the loop from running forever.
        while (done < data.size()) {
          const size_t piece = std::min(kWritePiece, data.size() - done);
          const ssize_t n = ::write(fd, data.data() + done, piece);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            result = Fail(ExtractResult::IoError, index, WithSystemError(L"staged file not written", n < 0 ? errno : EIO));
            break;
          }
          done += static_cast<size_t>(n);
        }
        // Set through the open descriptor once the data is written, because a later write would
        // change the time again. The rename onto the target keeps it.
        if (result == ExtractResult::Ok) SetFileTimeFromFiletime(fd, item.modificationTime);
        ::close(fd);
      }
    }
  } else {
    doneBytes = 0;
    totalBytes = item.size;
    reader->SetCallbacks(nullptr, [this](uint64_t done) {
      doneBytes.store(done);
      return progressCallback ? progressCallback(std::wstring(), done, totalBytes.load()) : true;
    });
    try {
      reader->ExtractToFolder({index}, staging, NameOf());
      extracted = Join(staging, item.rawPath.empty() ? item.path : item.rawPath);
      AfterExtraction(true);
    } catch (const SevenZipError& e) {
      AfterExtraction(false);
      result = e.code == sevenzip::kAbort && !e.passwordAsked ? ExtractResult::Cancelled
                                                              : Fail(FromError(e, formatId, items[index].isEncrypted, password.empty(), ExtractResult::DataError), e, index);
    }
  }
  // The target is replaced only after complete success. The staging folder is removed on both
  // paths, after the move, since until then it holds the only copy.
  if (result == ExtractResult::Ok && !MoveReplacing(extracted, target))
    result = Fail(ExtractResult::IoError, index, WithSystemError(L"not moved onto the target", errno));
  RemoveTree(staging);
  return result;
}

// Asks once for each selected file that already exists, using the name it will finally have. Skip
// and rename answers go into the sets; overwrite leaves the index in neither, so it is written
// directly. Without a callback both sets stay empty.
ExtractResult Bit7zDecoder::ConflictPass(const std::vector<uint32_t>& candidates, const std::wstring& destDir,
                                         const std::wstring& prefix, std::unordered_set<uint32_t>& skip,
                                         std::unordered_set<uint32_t>& rename) {
  if (!conflictCallback) return ExtractResult::Ok;
  for (uint32_t i : candidates) {
    if (i >= items.size() || items[i].isDirectory) continue;
    const std::wstring dest = Join(destDir, StripPrefix(items[i].path, prefix));
    if (!IsExistingFile(dest)) continue;
    switch (conflictCallback(dest)) {
      case ConflictAction::Cancel: return ExtractResult::Cancelled;
      case ConflictAction::Skip: skip.insert(i); break;
      case ConflictAction::Rename: rename.insert(i); break;
      default: break;
    }
  }
  return ExtractResult::Ok;
}

void Bit7zDecoder::MoveRawToListed(const std::vector<uint32_t>& indices, const std::wstring& destDir) {
  for (uint32_t i : indices) {
    if (i >= items.size()) continue;
    const DecoderItem& item = items[i];
    if (item.isDirectory || item.rawPath.empty() || item.rawPath == item.path) continue;
    // Both names come from the archive, so both are checked against the destination before
    // anything is moved. An entry that fails the check is passed over and keeps the name it was
    // written under.
    if (!IsSafeEntryPath(destDir, item.rawPath) || !IsSafeEntryPath(destDir, item.path)) continue;
    const std::wstring folder = FolderPart(Slashes(item.path));
    if (!folder.empty() && !IsFolderItself(folder) && !CreateFolderBelow(destDir, folder)) continue;
    MoveReplacing(Join(destDir, item.rawPath), Join(destDir, item.path));
  }
}

void Bit7zDecoder::MoveStagedItems(const std::vector<uint32_t>& indices, const std::wstring& staging,
                                   const std::wstring& destDir, const std::wstring& prefix, bool freeName) {
  for (uint32_t i : indices) {
    if (i >= items.size() || items[i].isDirectory) continue;
    const DecoderItem& item = items[i];
    // Must match the choice made in NameOf, which named the file when it was written. The prefix
    // is still part of this path and missing from the next one: with the prefix "docs", docs/a.txt
    // in staging becomes a.txt in the destination.
    const std::wstring srcRel = item.rawPath.empty() ? item.path : item.rawPath;
    const std::wstring dstRel = StripPrefix(item.path, prefix);
    if (!IsSafeEntryPath(staging, srcRel) || !IsSafeEntryPath(destDir, dstRel)) continue;
    std::wstring dest = Join(destDir, dstRel);
    // The free name is chosen right before the move, so files moved earlier in this loop are taken
    // into account.
    if (freeName) dest = Slashes(MakeUniquePath(dest));
    const std::wstring folder = FolderPart(Slashes(dstRel));
    if (!folder.empty() && !IsFolderItself(folder) && !CreateFolderBelow(destDir, folder)) continue;
    MoveReplacing(Join(staging, srcRel), dest);
  }
}

ExtractResult Bit7zDecoder::ExtractAll(const std::wstring& destDir) {
  std::vector<uint32_t> all(items.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  return ExtractIndices(all, destDir, std::wstring());
}

// The destination, the strip staging folder, the conflict answers, and the entries split
// into those written directly, those written under a free name, and those held back.
ExtractResult Bit7zDecoder::PlanExtraction(const std::vector<uint32_t>& indices, const std::wstring& destDirIn,
                                           const std::wstring& stripPrefix, ExtractionPlan& plan) {
  plan.destDir = Slashes(destDirIn);
  plan.stripPrefix = stripPrefix;
  if (!CreateDirectories(plan.destDir))
    return Fail(ExtractResult::IoError, kNoEntry, WithSystemError(L"destination folder not created", errno));
  if (!stripPrefix.empty() && !MakeStagingFolder(plan.destDir, L"VrellZip_strip_", plan.stripStaging))
    return Fail(ExtractResult::IoError, kNoEntry, WithSystemError(L"staging folder not created", errno));
  plan.target = stripPrefix.empty() ? plan.destDir : plan.stripStaging;

  std::unordered_set<uint32_t> skip, rename;
  if (ConflictPass(indices, plan.destDir, stripPrefix, skip, rename) == ExtractResult::Cancelled) {
    // The staging folder already exists when the questions are asked, so a cancel has to remove it
    // here; ExtractIndices returns at once for any result but Ok.
    if (!plan.stripStaging.empty()) RemoveTree(plan.stripStaging);
    return ExtractResult::Cancelled;
  }
  for (uint32_t i : indices) {
    // Indices outside the listing are dropped here, and the later steps rely on that: they use
    // items[i] without a check of their own.
    if (i >= items.size() || skip.count(i)) continue;
    (rename.count(i) ? plan.renamed : plan.direct).push_back(i);
  }
  HoldBackCollisions(plan);
  return ExtractResult::Ok;
}

// Entries that would land on a file an earlier entry of this call writes (the same name
// twice, names apart only in "." segments or separators) are held back and handled like an
// existing file once the others are written.
void Bit7zDecoder::HoldBackCollisions(ExtractionPlan& plan) {
  // Each file occupies two names, the raw one it is first written under and the listed one it is
  // moved to, so both are recorded and tested. With "a.txt" and "./a.txt" the key is "a.txt"
  // twice: the first entry is kept, the second goes to collided. Folders may repeat freely.
  const auto nameOf = NameOf();
  std::unordered_set<std::string> taken;
  auto holdBack = [&](std::vector<uint32_t>& list) {
    std::vector<uint32_t> kept;
    for (uint32_t i : list) {
      if (items[i].isDirectory) {
        kept.push_back(i);
        continue;
      }
      const std::string listed = TargetKey(StripPrefix(items[i].path, plan.stripPrefix));
      const std::string raw = TargetKey(nameOf(i));
      const bool clash = taken.count(listed) > 0 || taken.count(raw) > 0;
      taken.insert(listed);
      taken.insert(raw);
      (clash ? plan.collided : kept).push_back(i);
    }
    list.swap(kept);
  };
  // Direct entries claim their names first, so a renamed entry that clashes with one of them is
  // the one held back.
  holdBack(plan.direct);
  holdBack(plan.renamed);
}

// The direct entries into their target, the renamed ones through a staging folder (the
// strip staging folder when a prefix is stripped), then the stripped entries moved out.
ExtractResult Bit7zDecoder::ExtractPlanned(ExtractionPlan& plan) {
  const bool stripping = !plan.stripPrefix.empty();
  if (!plan.direct.empty()) {
    reader->ExtractToFolder(plan.direct, plan.target, NameOf());
    if (!stripping) MoveRawToListed(plan.direct, plan.destDir);
    AfterExtraction(true);
  }
  if (!plan.renamed.empty()) {
    // Extracting straight into the destination would meet the existing file, so these entries go
    // to a folder of their own and get a free name on the way out. When a prefix is stripped, the
    // strip staging folder already serves this purpose.
    if (!stripping) {
      std::wstring staging;
      if (!MakeStagingFolder(plan.destDir, L"VrellZip_rename_", staging))
        return Fail(ExtractResult::IoError, kNoEntry, WithSystemError(L"staging folder not created", errno));
      reader->ExtractToFolder(plan.renamed, staging, NameOf());
      AfterExtraction(true);
      MoveStagedItems(plan.renamed, staging, plan.destDir, std::wstring(), true);
      RemoveTree(staging);
    } else {
      reader->ExtractToFolder(plan.renamed, plan.stripStaging, NameOf());
      AfterExtraction(true);
    }
  }
  if (stripping) {
    // Direct entries move first, so that the free names for the renamed ones are chosen with those
    // files already in place.
    MoveStagedItems(plan.direct, plan.stripStaging, plan.destDir, plan.stripPrefix, false);
    MoveStagedItems(plan.renamed, plan.stripStaging, plan.destDir, plan.stripPrefix, true);
    RemoveTree(plan.stripStaging);
    // An empty path tells the error handler in ExtractIndices that nothing is left to remove if a
    // held-back entry fails later.
    plan.stripStaging.clear();
  }
  return ExtractResult::Ok;
}

// Held-back entries one at a time, each through its own staging folder: the conflict
// callback decides as for any existing file; without one the entry gets a free name, so no
// entry silently replaces another.
ExtractResult Bit7zDecoder::ExtractCollided(const ExtractionPlan& plan) {
  for (uint32_t i : plan.collided) {
    const std::wstring dest = Join(plan.destDir, StripPrefix(items[i].path, plan.stripPrefix));
    ConflictAction action = ConflictAction::Overwrite;
    // Checked on disk now, after the other entries are written, so the answer covers files of this
    // same extraction. If nothing is there, the entry is moved without a question.
    if (IsExistingFile(dest)) action = conflictCallback ? conflictCallback(dest) : ConflictAction::Rename;
    if (action == ConflictAction::Cancel) return ExtractResult::Cancelled;
    if (action == ConflictAction::Skip) continue;
    std::wstring staging;
    if (!MakeStagingFolder(plan.destDir, L"VrellZip_rename_", staging)) return ExtractResult::IoError;
    try {
      reader->ExtractToFolder({i}, staging, NameOf());
    } catch (...) {
      RemoveTree(staging);
      throw;
    }
    AfterExtraction(true);
    MoveStagedItems({i}, staging, plan.destDir, plan.stripPrefix, action == ConflictAction::Rename);
    RemoveTree(staging);
  }
  return ExtractResult::Ok;
}

ExtractResult Bit7zDecoder::ExtractIndices(const std::vector<uint32_t>& indices, const std::wstring& destDirIn,
                                           const std::wstring& stripPrefix) {
  lastFailure = ExtractionFailure();
  if (!reader) return ExtractResult::BadArchive;
  doneBytes = 0;
  totalBytes = 0;
  ExtractionPlan plan;
  const ExtractResult planned = PlanExtraction(indices, destDirIn, stripPrefix, plan);
  if (planned != ExtractResult::Ok) return planned;
  try {
    const ExtractResult written = ExtractPlanned(plan);
    if (written != ExtractResult::Ok) return written;
    return ExtractCollided(plan);
  } catch (const SevenZipError& e) {
    // The reader is replaced before the error is judged, so the decoder can be used again whatever
    // result is returned.
    ReopenReader();
    // A staging folder is ours to clean; what reached destDir stays.
    if (!plan.stripStaging.empty()) RemoveTree(plan.stripStaging);
    if (e.code == sevenzip::kAbort && !e.passwordAsked && !e.unsafePath) return ExtractResult::Cancelled;
    // A refused path is an error in its own right and not a cancel, even if the library reports it
    // as an abort; that is why the test above leaves it out.
    if (e.unsafePath) return Fail(ExtractResult::IoError, e, kNoEntry);
    // The error may name no entry at all, so its index is compared with the listing before use.
    const bool encrypted = e.item < items.size() && items[e.item].isEncrypted;
    return Fail(FromError(e, formatId, encrypted, password.empty(), ExtractResult::IoError), e, kNoEntry);
  }
}

// Moves src over dst so that dst is either the old file or the complete new one. A plain rename
// does this on one file system; only EXDEV leads to the copy, and any other error returns false
// with errno from the rename.
bool MoveReplacing(const std::wstring& src, const std::wstring& dst) {
  const std::string s = PathToOs(src), d = PathToOs(dst);
  if (s == d) return true;
  if (::rename(s.c_str(), d.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // Another file system: a full copy beside dst, then the same atomic rename.
  const int in = ::open(s.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  // The copy gets a random name next to the target, so the final rename stays within one file
  // system, and O_EXCL refuses a name that already exists.
  const std::string tmp = d + ".vzl-" + PathToOs(RandomHexName());
  const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ssize_t w = 0;
    while (w < n) {
      const ssize_t k = ::write(out, buf + w, static_cast<size_t>(n - w));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        ok = false;
        break;
      }
      w += k;
    }
    // The break in the write loop leaves only that loop; this one ends the reading as well.
    if (!ok) break;
  }
  // fsync comes before the rename, so the target's name does not point to data that has not
  // reached the disk. It stands first in the expression and runs even after a failed copy, and its
  // failure counts like a failed write.
  ok = ::fsync(out) == 0 && ok;
  ::close(out);
  ::close(in);
  if (!ok || ::rename(tmp.c_str(), d.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  ::unlink(s.c_str());
  return true;
}

namespace {
// Works relative to open folder descriptors and does not follow links, so a symbolic link inside
// the tree is removed itself and what it points to is left alone. Errors are not reported; what
// cannot be removed stays.
void RemoveTreeAt(int parent, const char* name) {
  // Opening fails for a plain file or a symbolic link because of O_DIRECTORY and O_NOFOLLOW, and
  // the name is then unlinked as a file.
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ::unlinkat(parent, name, 0);
    return;
  }
  // From here on the descriptor belongs to dir and closedir closes it; only when fdopendir fails
  // must it be closed by hand.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (dirent* e = ::readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    struct stat st {};
    // A folder is emptied by recursion first, since AT_REMOVEDIR removes empty folders only.
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      RemoveTreeAt(fd, e->d_name);
    } else {
      ::unlinkat(fd, e->d_name, 0);
    }
  }
  ::closedir(dir);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}
}  // namespace

void RemoveTree(const std::wstring& folder) {
  // An empty path stands for a staging folder that was never created, so there is nothing to do.
  if (folder.empty()) return;
  RemoveTreeAt(AT_FDCWD, PathToOs(folder).c_str());
}

}  // namespace VrellZip
