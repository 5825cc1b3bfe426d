#include "archive/readers/rar_decoder.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "archive/common/file_reader.h"
#include "archive/common/helpers.h"
#include "archive/common/safe_output.h"
#include "archive/common/text.h"

namespace VrellZip {

namespace {

std::wstring Slashes(std::wstring p) {
  for (auto& c : p) {
    if (c == L'\\') c = L'/';
  }
  return p;
}

std::wstring Join(const std::wstring& folder, const std::wstring& rel) {
  std::wstring out = Slashes(folder);
  if (out.empty() || out.back() != L'/') out += L'/';
  return out + Slashes(rel);
}

}  // namespace

RarDecoder::RarDecoder() : lister_(std::make_unique<Bit7zDecoder>()) {}
RarDecoder::~RarDecoder() { Close(); }

ExtractResult RarDecoder::Open(const std::wstring& path) {
  path_ = path;
  return lister_->Open(path);
}

void RarDecoder::Close() {
  lister_->Close();
  path_.clear();
}

void RarDecoder::SetProgressCallback(ProgressCallback callback) {
  progress_ = callback;
  lister_->SetProgressCallback(std::move(callback));
}

void RarDecoder::GetProgress(uint64_t* done, uint64_t* total) const {
  if (done) *done = done_;
  if (total) *total = total_;
}

std::vector<std::string> RarDecoder::VolumeFiles() const {
  std::vector<std::string> files{PathToOs(path_)};
  const std::wstring lower = [&] {
    std::wstring l = path_;
    for (auto& c : l) c = static_cast<wchar_t>(std::towlower(c));
    return l;
  }();
  const size_t part = lower.rfind(L".part");
  if (part != std::wstring::npos && lower.size() > 4 && lower.compare(lower.size() - 4, 4, L".rar") == 0) {
    const std::wstring digits = lower.substr(part + 5, lower.size() - 4 - part - 5);
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), iswdigit)) {
      for (unsigned n = 2; n < 10000; ++n) {
        wchar_t number[16];
        std::swprintf(number, 16, L"%0*u", static_cast<int>(digits.size()), n);
        const std::wstring next = path_.substr(0, part + 5) + number + path_.substr(path_.size() - 4);
        if (!PathExists(next)) break;
        files.push_back(PathToOs(next));
      }
      return files;
    }
  }
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, L".rar") == 0) {
    const std::wstring stem = path_.substr(0, path_.size() - 4);
    for (unsigned n = 0; n < 1000; ++n) {
      wchar_t ext[16];
      std::swprintf(ext, 16, n < 100 ? L".r%02u" : L".s%02u", n % 100);
      if (!PathExists(stem + ext)) break;
      files.push_back(PathToOs(stem + ext));
    }
  }
  return files;
}

namespace {

// The listed item a libarchive entry is: the next one from `cursor` with the same path
// (trailing separators aside); items.size() when none is (service data).
uint32_t MatchListedItem(const std::vector<DecoderItem>& items, uint32_t cursor, archive_entry* entry) {
  const char* name = archive_entry_pathname_utf8(entry);
  if (!name) name = archive_entry_pathname(entry);
  std::wstring entryPath = NormalizeNfc(Slashes(FromUtf8(name ? name : "")));
  while (!entryPath.empty() && entryPath.back() == L'/') entryPath.pop_back();
  uint32_t match = cursor;
  while (match < items.size()) {
    std::wstring listed = Slashes(items[match].rawPath.empty() ? items[match].path : items[match].rawPath);
    while (!listed.empty() && listed.back() == L'/') listed.pop_back();
    if (listed == entryPath) break;
    ++match;
  }
  return match;
}

}  // namespace

// libarchive over the archive's volumes. libarchive opens them itself, without
// O_NONBLOCK: each must be a regular file first, so that a FIFO among them cannot block
// the pass.
ExtractResult RarDecoder::OpenPassReader(archive*& out) const {
  std::vector<std::string> files = VolumeFiles();
  std::vector<const char*> names;
  for (const auto& f : files) {
    const int fd = OpenRegularFile(PathFromOs(f));
    if (fd < 0) return ExtractResult::BadArchive;
    ::close(fd);
    names.push_back(f.c_str());
  }
  names.push_back(nullptr);
  archive* a = archive_read_new();
  if (!a) return ExtractResult::OutOfMemory;
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  if (archive_read_open_filenames(a, names.data(), 1 << 16) != ARCHIVE_OK) {
    archive_read_free(a);
    return ExtractResult::BadArchive;
  }
  out = a;
  return ExtractResult::Ok;
}

// The current entry's bytes into its sink, counted for the progress callback.
ExtractResult RarDecoder::CopyEntry(archive* a, archive_entry* entry, EntrySink& sink, const std::wstring& path,
                                    std::vector<char>& buffer) {
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n < 0) return archive_entry_is_encrypted(entry) ? ExtractResult::PasswordRequired : ExtractResult::DataError;
    if (n == 0) return ExtractResult::Ok;
    done_ += static_cast<uint64_t>(n);
    if (!sink.Write(buffer.data(), static_cast<size_t>(n))) return ExtractResult::Cancelled;
    if (progress_ && !progress_(path, done_, total_)) return ExtractResult::Cancelled;
  }
}

ExtractResult RarDecoder::Pass(std::vector<Wanted>& wanted) {
  const auto& items = lister_->Items();
  for (const auto& w : wanted) {
    if (w.index >= items.size()) return ExtractResult::NotFound;
    if (items[w.index].isEncrypted) return ExtractResult::PasswordRequired;
  }
  if (wanted.empty()) return ExtractResult::Ok;
  std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.index < b.index; });

  archive* a = nullptr;
  const ExtractResult opened = OpenPassReader(a);
  if (opened != ExtractResult::Ok) return opened;
  total_ = 0;
  for (const auto& w : wanted) total_ += items[w.index].size;
  done_ = 0;

  // Entries come in archive order, as 7-Zip lists them; each libarchive entry
  // is matched to the next listed item with the same path.
  ExtractResult result = ExtractResult::Ok;
  size_t next = 0;   // position in wanted
  uint32_t cursor = 0;  // next listed item to match
  archive_entry* entry = nullptr;
  std::vector<char> buffer(1 << 16);
  while (next < wanted.size()) {
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) {
      result = ExtractResult::DataError;
      break;
    }
    const uint32_t match = MatchListedItem(items, cursor, entry);
    if (match >= items.size()) continue;  // nothing listed for it (service data)
    cursor = match + 1;
    while (next < wanted.size() && wanted[next].index < match) ++next;  // listed items libarchive skipped
    if (next >= wanted.size() || wanted[next].index != match) continue;
    result = CopyEntry(a, entry, *wanted[next].sink, items[match].path, buffer);
    if (result != ExtractResult::Ok) break;
    // The same item may be wanted twice (it is written once per request).
    while (next + 1 < wanted.size() && wanted[next + 1].index == match) {
      ++next;
      result = ExtractResult::Failed;
    }
    if (result != ExtractResult::Ok) break;
    ++next;
  }
  archive_read_free(a);
  return result;
}

ExtractResult RarDecoder::ExtractToSink(uint32_t index, EntrySink& sink) {
  if (!lister_->IsOpen() || index >= lister_->Items().size()) return ExtractResult::NotFound;
  if (lister_->Items()[index].isDirectory) return ExtractResult::Ok;
  std::vector<Wanted> wanted{{index, &sink}};
  return Pass(wanted);
}

ExtractResult RarDecoder::ExtractToBuffer(uint32_t index, std::vector<uint8_t>& out) {
  if (!lister_->IsOpen() || index >= lister_->Items().size()) return ExtractResult::NotFound;
  if (lister_->Items()[index].size > kMaxBufferedEntry) return ExtractResult::DataError;
  out.clear();
  VectorSink sink(out, kMaxBufferedEntry);
  const ExtractResult r = ExtractToSink(index, sink);
  if (sink.overflowed) return ExtractResult::DataError;
  return r;
}

ExtractResult RarDecoder::ExtractToFile(uint32_t index, const std::wstring& targetPath) {
  if (!lister_->IsOpen() || index >= lister_->Items().size()) return ExtractResult::NotFound;
  const std::wstring target = ToLongPath(targetPath);
  const size_t sep = target.find_last_of(L'/');
  const std::wstring folder = sep == std::wstring::npos ? L"." : target.substr(0, sep);
  if (!CreateDirectories(folder)) return ExtractResult::IoError;
  // Written beside the target under a fresh name, renamed over it when complete.
  const std::wstring staged = Join(folder, L".VrellZip_stage_" + RandomHexName());
  const int fd = ::open(PathToOs(staged).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return ExtractResult::IoError;
  ExtractResult r;
  {
    FileEntrySink sink(fd);
    r = ExtractToSink(index, sink);
    if (sink.failed) r = ExtractResult::IoError;
    sink.Finish(lister_->Items()[index].modificationTime);
  }
  if (r == ExtractResult::Ok && !MoveReplacing(staged, target)) r = ExtractResult::IoError;
  if (r != ExtractResult::Ok) ::unlink(PathToOs(staged).c_str());
  return r;
}

ExtractResult RarDecoder::ExtractAll(const std::wstring& destDir) {
  std::vector<uint32_t> all(lister_->Items().size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  return ExtractIndices(all, destDir, std::wstring());
}

ExtractResult RarDecoder::ExtractIndices(const std::vector<uint32_t>& indices, const std::wstring& destDirIn,
                                         const std::wstring& stripPrefix) {
  if (!lister_->IsOpen()) return ExtractResult::BadArchive;
  const auto& items = lister_->Items();
  const std::wstring destDir = Slashes(destDirIn);
  if (!CreateDirectories(destDir)) return ExtractResult::IoError;
  std::vector<std::unique_ptr<FileEntrySink>> sinks;
  std::vector<Wanted> wanted;
  std::vector<uint32_t> owners;
  bool encryptedLeft = false;
  for (uint32_t i : indices) {
    if (i >= items.size()) continue;
    const std::wstring rel = StripPrefix(items[i].path, stripPrefix);
    if (items[i].isDirectory && IsFolderItself(rel)) continue;
    if (!IsSafeEntryPath(destDir, rel)) return ExtractResult::IoError;
    if (items[i].isDirectory) {
      if (!CreateFolderBelow(destDir, rel)) return ExtractResult::IoError;
      continue;
    }
    // libarchive cannot decrypt RAR: such entries are left out, the rest written.
    if (items[i].isEncrypted) {
      encryptedLeft = true;
      continue;
    }
    std::wstring relOut = rel;
    const std::wstring dest = Join(destDir, rel);
    struct stat st {};
    if (conflict_ && ::lstat(PathToOs(dest).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      const ConflictAction action = conflict_(dest);
      if (action == ConflictAction::Cancel) return ExtractResult::Cancelled;
      if (action == ConflictAction::Skip) continue;
      if (action == ConflictAction::Rename) relOut = MakeUniquePath(dest).substr(destDir.size() + (destDir.back() == L'/' ? 0 : 1));
    }
    const int fd = CreateFileBelow(destDir, relOut);
    if (fd < 0) return ExtractResult::IoError;
    sinks.push_back(std::make_unique<FileEntrySink>(fd));
    wanted.push_back({i, sinks.back().get()});
    owners.push_back(i);
  }
  const ExtractResult r = Pass(wanted);
  for (size_t k = 0; k < sinks.size(); ++k) sinks[k]->Finish(items[owners[k]].modificationTime);
  for (const auto& s : sinks) {
    if (s->failed) return ExtractResult::IoError;
  }
  if (r == ExtractResult::Ok && encryptedLeft) return ExtractResult::PasswordRequired;
  return r == ExtractResult::Cancelled || r == ExtractResult::Ok || r == ExtractResult::PasswordRequired
             ? r
             : ExtractResult::IoError;
}

}  // namespace VrellZip
