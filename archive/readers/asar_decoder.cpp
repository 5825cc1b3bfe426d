/*
 * Turns the JSON header of an archive into a flat listing and copies entries out by their number
 * in it. Open reads the head and the JSON text, then BuildListing fills items_ and locations_ side
 * by side, so that one index serves both; whatever adds to one must add to the other. Extraction
 * takes sizes and offsets from locations_, since callers can change items_ through MutableItems.
 * Locate turns an index into a descriptor and a position, and ExtractToBuffer and WriteBelow read
 * through that pair whether the bytes lie in the archive or beside it.
 */
#include "archive/readers/asar_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "archive/common/helpers.h"
#include "archive/common/safe_output.h"
#include "archive/common/staged_file.h"
#include "archive/common/text.h"

namespace VrellZip {

namespace {

using Json = nlohmann::json;

// Upper bound of one pread in ExtractToBuffer: a 100 MiB entry takes at least two, of 64 and 36
// MiB.
constexpr size_t kReadPiece = 0x4000000;  // 64 MiB

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// A decimal unsigned number that fits in 64 bits; 0 for anything else.
uint64_t DecimalOffset(const Json& node) {
  const auto it = node.find("offset");
  if (it == node.end() || !it->is_string()) return 0;
  const std::string& text = it->get_ref<const std::string&>();
  if (text.empty()) return 0;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so v never wraps: 18446744073709551615 still passes, while one
    // more makes the whole result 0.
    if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) return 0;
    v = v * 10 + digit;
  }
  return v;
}

// The "size" member as a byte count: negative values and NaN give 0, values past the
// 64-bit range the largest one (which no file holds, so the entry is listed empty).
uint64_t ByteSize(const Json& node) {
  const auto it = node.find("size");
  if (it == node.end()) return 0;
  // Unsigned goes first because is_number_integer is true for it as well, and a value past the
  // int64_t range would come out negative there.
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  if (it->is_number_integer()) {
    const int64_t v = it->get<int64_t>();
    return v < 0 ? 0 : static_cast<uint64_t>(v);
  }
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (!(d > 0)) return 0;  // NaN too
    // The literal rounds to 2^64 as a double, so whatever gets past this line fits the cast below,
    // which drops the fraction (3.9 gives 3).
    if (d >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(d);
  }
  return 0;
}

bool IsUnpacked(const Json& node) {
  const auto unpacked = node.find("unpacked");
  return unpacked != node.end() && unpacked->is_boolean() && unpacked->get<bool>();
}

// Kept outside the archive: an unpacked file lives beside it, a link names another
// entry. Neither has bytes here.
bool HasNoData(const Json& node) { return IsUnpacked(node) || node.find("link") != node.end(); }

// A name that stays one step inside its folder on every system.
bool IsPlainName(const std::string& name) {
  // The explicit length 3 keeps the NUL in the set; built from a plain C string, it would hold the
  // two slashes alone.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Thrown out of the parse callback to stop the parser at once; returning false there would merely
// drop the value and read on.
struct TooDeep {};

}  // namespace

// Every failure ends with the object closed and the lists empty, so IsOpen tells whether a listing
// exists. The path is kept because Locate derives the name of the neighbouring folder from it.
ExtractResult AsarDecoder::Open(const std::wstring& path) {
  Close();
  path_ = path;
  if (!file_.Open(path)) {
    path_.clear();
    return ExtractResult::NotFound;
  }
  fileSize_ = file_.Size();
  uint8_t head[16];
  size_t got = 0;
  if (!file_.ReadAt(0, head, sizeof head, &got) || got < sizeof head || U32(head) != 4) {
    Close();
    return ExtractResult::BadArchive;
  }
  const uint32_t headerSize = U32(head + 4);
  const uint32_t jsonLength = U32(head + 12);
  // Checked before the string is allocated, so a short file cannot ask for more memory than its
  // own length.
  if (jsonLength == 0 || jsonLength > kMaxJson || 16ull + jsonLength > fileSize_) {
    Close();
    return ExtractResult::BadArchive;
  }
  std::string json(jsonLength, '\0');
  if (!file_.ReadAt(16, json.data(), jsonLength, &got) || got < jsonLength) {
    Close();
    return ExtractResult::BadArchive;
  }
  // Set before BuildListing, which checks locations against it. With 100 bytes of JSON and a
  // headerSize of 108, the data starts at 116, right behind the text at 16 to 115.
  dataBase_ = 8ull + headerSize;
  if (!BuildListing(json)) {
    Close();
    return ExtractResult::BadArchive;
  }
  return ExtractResult::Ok;
}

// Parses the tree (nesting capped) and walks it without recursion, in listing order.
bool AsarDecoder::BuildListing(const std::string& text) {
  Json root;
  try {
    root = Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxJsonDepth) throw TooDeep{};
      return true;
    });
  } catch (const Json::exception&) {
    return false;
  } catch (const TooDeep&) {
    return false;
  }
  // A node still to be visited. The pointer reaches into root, which must stay unchanged until the
  // stack is empty; names keeps the raw keys beside the converted path.
  struct Pending {
    const Json* node;
    std::wstring path;
    std::vector<std::string> names;
  };
  std::vector<Pending> stack;
  stack.push_back({&root, std::wstring(), {}});
  while (!stack.empty()) {
    Pending p = std::move(stack.back());
    stack.pop_back();
    const Json& node = *p.node;
    const auto files = node.is_object() ? node.find("files") : node.end();
    DecoderItem item;
    item.path = p.path;
    item.index = static_cast<uint32_t>(items_.size());
    if (node.is_object() && files != node.end()) {
      const Json& members = *files;
      // Null and an empty array pass for an empty folder; any other non-object fails the whole
      // listing, and Open then clears what was collected.
      const bool none = members.is_null() || (members.is_array() && members.empty());
      if (!none && !members.is_object()) return false;
      if (!p.path.empty()) {
        item.isDirectory = true;
        items_.push_back(std::move(item));
        locations_.push_back({0, 0, {}});
      }
      if (none) continue;
      // Members come out of the object sorted by their UTF-8 bytes; pushed in reverse,
      // they are walked in that order.
      for (auto it = members.cend(); it != members.cbegin();) {
        --it;
        std::wstring name;
        const std::string& key = it.key();
        if (IsStrictUtf8(key.data(), key.size())) name = FromUtf8(key);
        std::vector<std::string> names = p.names;
        names.push_back(key);
        stack.push_back({&it.value(), p.path.empty() ? name : p.path + L"\\" + name, std::move(names)});
      }
      continue;
    }
    // Such a size is not held against the archive's length, as Locate compares it with the real
    // file. The root has no names and is kept out, since an empty unpacked list means that the
    // bytes are in the archive.
    if (node.is_object() && IsUnpacked(node) && !p.names.empty()) {
      item.size = item.packedSize = ByteSize(node);
      item.method = L"Store";
      items_.push_back(std::move(item));
      // The size is read back from the list because item has just been moved from.
      locations_.push_back({0, items_.back().size, std::move(p.names)});
      continue;
    }
    uint64_t offset = 0, size = 0;
    if (node.is_object()) {
      offset = DecimalOffset(node);
      size = HasNoData(node) ? 0 : ByteSize(node);
      // A link becomes an empty entry at offset 0, whatever offset it carries.
      if (HasNoData(node)) offset = 0;
    }
    // A location outside the file is listed with no bytes.
    const uint64_t start = dataBase_ + offset;
    // The first two tests catch sums that wrap past 64 bits. With data from 116 in a file of 1000
    // bytes, offset 800 and size 100 end at 1016, so the entry gets size 0.
    if (start < dataBase_ || start + size < start || start + size > fileSize_) size = 0;
    item.size = item.packedSize = size;
    item.method = L"Store";
    items_.push_back(std::move(item));
    locations_.push_back({offset, size, {}});
  }
  return true;
}

// Password, code page and progress callback stay set, so they carry over to the next Open, which
// calls this first.
void AsarDecoder::Close() {
  file_.Close();
  items_.clear();
  locations_.clear();
  path_.clear();
  dataBase_ = 0;
  fileSize_ = 0;
}

// Does not check index; callers must have done so. An entry of size 0 still needs a start inside
// the file.
ExtractResult AsarDecoder::Position(uint32_t index, uint64_t& position) const {
  const Location& at = locations_[index];
  if (at.size > kMaxBufferedEntry) return ExtractResult::DataError;
  position = dataBase_ + at.offset;
  if (position < dataBase_ || position + at.size < position || position + at.size > fileSize_)
    return ExtractResult::DataError;
  return ExtractResult::Ok;
}

// The archive's descriptor is merely borrowed from file_ and must stay open for later entries.
AsarDecoder::Source::~Source() {
  if (owned && fd >= 0) ::close(fd);
}

ExtractResult AsarDecoder::Locate(uint32_t index, Source& source) const {
  const Location& at = locations_[index];
  if (at.unpacked.empty()) {
    source.fd = file_.Descriptor();
    return Position(index, source.position);
  }
  if (at.size > kMaxBufferedEntry) return ExtractResult::DataError;
  // All names are checked before anything is opened: one with a slash would take openat several
  // levels at once, and O_NOFOLLOW covers just the last of them.
  for (const std::string& name : at.unpacked)
    if (!IsPlainName(name)) return ExtractResult::DataError;
  int folder = ::open((PathToOs(path_) + ".unpacked").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return ExtractResult::NotFound;
  // Walks the folders and leaves the last name for the open below: for lib, a, b.node it enters
  // lib and a. The parent is closed after its child is open, since openat needs it.
  for (size_t i = 0; i + 1 < at.unpacked.size() && folder >= 0; ++i) {
    const int next = ::openat(folder, at.unpacked[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(folder);
    folder = next;
  }
  if (folder < 0) return errno == ENOENT ? ExtractResult::NotFound : ExtractResult::DataError;
  // Non-blocking, so that a FIFO in the folder cannot hold the open.
  const int fd = ::openat(folder, at.unpacked.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // Saved now because the close that follows may change errno.
  const int openError = errno;
  ::close(folder);
  if (fd < 0) return openError == ENOENT ? ExtractResult::NotFound : ExtractResult::DataError;
  source.fd = fd;
  // Ownership is passed on before the checks below, so an early return closes the descriptor
  // through the destructor.
  source.owned = true;
  source.position = 0;
  struct stat st {};
  // Asks the open descriptor rather than the path, so the file examined is the one that gets read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != at.size)
    return ExtractResult::DataError;
  const int flags = ::fcntl(fd, F_GETFL);
  // The flag served the open alone; reads go back to blocking mode.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return ExtractResult::Ok;
}

ExtractResult AsarDecoder::ExtractToBuffer(uint32_t index, std::vector<uint8_t>& out) {
  out.clear();
  if (index >= items_.size()) return ExtractResult::NotFound;
  if (items_[index].isDirectory) return ExtractResult::Ok;
  Source source;
  const ExtractResult where = Locate(index, source);
  if (where != ExtractResult::Ok) return where;
  const uint64_t position = source.position;
  // The size was checked against the file at listing: the buffer is never larger
  // than the archive.
  const uint64_t size = locations_[index].size;
  out.resize(static_cast<size_t>(size));
  for (uint64_t done = 0; done < size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, kReadPiece));
    size_t got = 0;
    // pread leaves the descriptor's own offset alone and may return less than asked, hence the
    // loop.
    const ssize_t n = ::pread(source.fd, out.data() + done, want, static_cast<off_t>(position + done));
    got = n > 0 ? static_cast<size_t>(n) : 0;
    if (got == 0) {
      // An early end or an error gives back an empty buffer, not the part read so far.
      out.clear();
      return ExtractResult::IoError;
    }
    done += got;
  }
  return ExtractResult::Ok;
}

ExtractResult AsarDecoder::WriteBelow(uint32_t index, const std::wstring& root, const std::wstring& rel) const {
  // Located before staging begins, so an entry whose bytes cannot be reached leaves the target
  // alone.
  Source source;
  const ExtractResult where = Locate(index, source);
  if (where != ExtractResult::Ok) return where;
  StagedFile staged;
  if (!staged.Begin(root, rel)) return ExtractResult::IoError;
  if (!staged.CopyFrom(source.fd, source.position, locations_[index].size)) return ExtractResult::IoError;
  return staged.Commit(0) ? ExtractResult::Ok : ExtractResult::IoError;
}

ExtractResult AsarDecoder::ExtractToFile(uint32_t index, const std::wstring& outPath) {
  if (index >= items_.size()) return ExtractResult::NotFound;
  const std::wstring target = ToLongPath(outPath);
  if (items_[index].isDirectory) return CreateDirectories(target) ? ExtractResult::Ok : ExtractResult::IoError;
  {
    // A trial run before any folder is created: a missing unpacked file then leaves nothing
    // behind. The block closes the descriptor, and WriteBelow locates the entry again.
    Source source;
    const ExtractResult where = Locate(index, source);
    if (where != ExtractResult::Ok) return where;
  }
  const std::wstring folder = FolderOf(target);
  if (!folder.empty() && !CreateDirectories(folder)) return ExtractResult::IoError;
  struct stat st {};
  // lstat looks at the link itself, so a target that is a link is refused, even a dangling one.
  if (::lstat(PathToOs(target).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return ExtractResult::IoError;
  return WriteBelow(index, folder.empty() ? L"." : folder, LeafOf(target));
}

ExtractResult AsarDecoder::ExtractAll(const std::wstring& destDirIn) {
  std::wstring destDir = ToLongPath(destDirIn);
  // An empty listing succeeds without creating the destination.
  if (!items_.empty() && !CreateDirectories(destDir)) return ExtractResult::IoError;
  const uint64_t count = items_.size();
  for (uint32_t i = 0; i < count; ++i) {
    const DecoderItem& item = items_[i];
    // A refused path is passed over without an error or a progress call: with the second of three
    // refused, progress reports 1 of 3, then 3 of 3.
    if (!IsSafeEntryPath(destDir, item.path)) continue;
    const std::wstring rel = ToLongPath(item.path);
    if (item.isDirectory) {
      if (!CreateFolderBelow(destDir, rel)) return ExtractResult::IoError;
    } else {
      // Below the destination through folders opened without following links; an
      // existing file is replaced without a question.
      const ExtractResult r = WriteBelow(i, destDir, rel);
      // The first failure ends the run; entries already written stay.
      if (r != ExtractResult::Ok) return r;
    }
    if (progress_ && !progress_(item.path, i + 1ull, count)) return ExtractResult::Cancelled;
  }
  return ExtractResult::Ok;
}

}  // namespace VrellZip
