#include "archive/vip/vip_creator.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

#include "archive/common/file_reader.h"
#include "archive/common/helpers.h"
#include "archive/common/text.h"

namespace VrellZip {
namespace {

constexpr size_t kStreamPiece = 0x100000;
constexpr size_t kMaxName = 65535;
constexpr const wchar_t* kVipCancelled = L"Cancelled by user";

// FILETIME, creation time and attribute bits of one path (without following a
// final link); false when it cannot be examined.
// A link to a file stands for the file (its bytes, size and times), as in every other
// format the library writes; a link to anything else is left out.
bool Examine(const std::string& osPath, VipInput& in, unsigned* mode) {
  struct statx sx {};
  if (::statx(AT_FDCWD, osPath.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  struct statx target {};
  if (S_ISLNK(sx.stx_mode) && ::statx(AT_FDCWD, osPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &target) == 0 &&
      S_ISREG(target.stx_mode))
    sx = target;
  *mode = sx.stx_mode;
  in.modified = VipFiletime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  in.created = (sx.stx_mask & STATX_BTIME) ? VipFiletime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : 0;
  in.attributes = VipAttributesOf(sx.stx_mode);
  in.size = S_ISREG(sx.stx_mode) ? sx.stx_size : 0;
  return true;
}

std::string LastComponent(const std::wstring& path) {
  std::wstring p = path;
  while (p.size() > 1 && (p.back() == L'/' || p.back() == L'\\')) p.pop_back();
  const size_t sep = p.find_last_of(L"\\/");
  return PathToOs(sep == std::wstring::npos ? p : p.substr(sep + 1));
}

// Every item below folder (files and folders, links not followed), named
// prefix + relative path; false when the walk hits an error, keeping what it found.
bool Walk(const std::string& folder, const std::string& prefix, std::vector<VipInput>& out, uint64_t& total,
          int depth) {
  if (depth > 256) return false;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  std::vector<std::string> names;
  while (dirent* ent = ::readdir(d)) {
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    names.emplace_back(ent->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    const std::string os = folder + "/" + n;
    VipInput in;
    unsigned mode = 0;
    if (!Examine(os, in, &mode)) return false;
    in.sourcePath = PathFromOs(os);
    if (S_ISDIR(mode)) {
      in.name = prefix + n + "/";
      in.isDirectory = true;
      out.push_back(in);
      if (!Walk(os, in.name, out, total, depth + 1)) return false;
    } else if (S_ISREG(mode)) {
      in.name = prefix + n;
      total += in.size;
      out.push_back(std::move(in));
    }
  }
  return true;
}

}  // namespace

uint32_t VipAttributesOf(unsigned mode) {
  constexpr uint32_t kReadOnly = 0x1, kDirectory = 0x10, kArchive = 0x20;
  uint32_t a = S_ISDIR(mode) ? kDirectory : kArchive;
  if (!(mode & S_IWUSR)) a |= kReadOnly;
  return a;
}

uint64_t VipFiletime(int64_t seconds, long nanoseconds) {
  constexpr int64_t kEpochDelta = 11644473600;  // 1601-01-01 to 1970-01-01
  if (seconds < -kEpochDelta) return 0;
  return static_cast<uint64_t>(seconds + kEpochDelta) * 10000000ull + static_cast<uint64_t>(nanoseconds / 100);
}

void VipCreator::CollectInputs(const std::vector<std::wstring>& paths, std::vector<VipInput>& out, uint64_t& total) {
  total = 0;
  for (const auto& path : paths) {
    std::wstring p = path;
    while (p.size() > 1 && (p.back() == L'/' || p.back() == L'\\')) p.pop_back();
    const std::string os = PathToOs(ToLongPath(p));
    VipInput in;
    unsigned mode = 0;
    if (!Examine(os, in, &mode)) continue;
    in.sourcePath = p;
    if (S_ISREG(mode)) {
      in.name = LastComponent(p);
      total += in.size;
      out.push_back(std::move(in));
    } else if (S_ISDIR(mode)) {
      in.name = LastComponent(p) + "/";
      in.isDirectory = true;
      out.push_back(in);
      Walk(os, in.name, out, total, 0);
    }
  }
}

struct VipVolumeWriter::Hash {
  EVP_MD_CTX* ctx = nullptr;
  ~Hash() { EVP_MD_CTX_free(ctx); }
};

VipVolumeWriter::VipVolumeWriter(const std::wstring& path, uint64_t splitSize)
    : path_(path), basePath_(VipBasePath(path)), splitSize_(splitSize), split_(splitSize != 0),
      hash_(std::make_unique<Hash>()) {
  hash_->ctx = EVP_MD_CTX_new();
  if (hash_->ctx && EVP_DigestInit_ex(hash_->ctx, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(hash_->ctx);
    hash_->ctx = nullptr;
  }
}

VipVolumeWriter::~VipVolumeWriter() = default;

std::wstring VipVolumeWriter::VolumeName(uint32_t volume) const {
  wchar_t suffix[16];
  swprintf(suffix, 16, L".v%02u", volume + 1);
  return basePath_ + suffix;
}

bool VipVolumeWriter::OpenVolume(uint32_t volume) {
  if (!volumes_.empty() && !volumes_.back()->Close()) return false;
  auto f = std::make_unique<VipVolumeFile>();
  const std::wstring name = split_ ? VolumeName(volume) : path_;
  if (!f->Create(ToLongPath(name))) {
    lastError_ = errno;
    return false;
  }
  volumes_.push_back(std::move(f));
  volumeIndex_ = volume;
  volumeBytes_ = 0;
  return true;
}

bool VipVolumeWriter::WriteRaw(const void* data, size_t length) {
  if (volumes_.empty()) return false;
  if (!volumes_.back()->Write(data, length)) {
    lastError_ = errno != 0 ? errno : EIO;
    return false;
  }
  volumeBytes_ += length;
  totalBytes_ += length;
  return true;
}

bool VipVolumeWriter::Write(const void* data, size_t length) {
  if (!hashFinished_ && hash_->ctx) EVP_DigestUpdate(hash_->ctx, data, length);
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    size_t piece = length;
    if (split_) {
      if (volumeBytes_ >= splitSize_ && !OpenVolume(volumeIndex_ + 1)) return false;
      piece = static_cast<size_t>(std::min<uint64_t>(length, splitSize_ - volumeBytes_));
    }
    piece = std::min<size_t>(piece, 0x7FFFFFFF);
    if (!WriteRaw(p, piece)) return false;
    p += piece;
    length -= piece;
  }
  return true;
}

bool VipVolumeWriter::WriteEntry(VipEntry& entry, std::wstring& error, const std::atomic<bool>& stop) {
  entry.localOffset = totalBytes_;
  if (entry.name.size() > kMaxName) {
    error = L"Filename too long: " + PathFromOs(entry.name);
    return false;
  }
  uint8_t record[kVipLocalRecordSize];
  PutLocalRecord(entry.Header(), record);
  if (!Write(record, sizeof record) || !Write(entry.name.data(), entry.name.size())) return false;
  if (entry.chunkCount >= 2) {
    std::vector<uint8_t> table(entry.chunks.size() * kVipChunkEntrySize);
    for (size_t i = 0; i < entry.chunks.size(); ++i) PutChunkEntry(entry.chunks[i], table.data() + i * kVipChunkEntrySize);
    if (!Write(table.data(), table.size())) return false;
  }
  if (entry.fromSource) {
    ReadOnlyFile source;
    if (!source.Open(ToLongPath(entry.sourcePath), true)) {
      error = L"Failed to open source file: " + PathFromOs(entry.name);
      return false;
    }
    std::vector<uint8_t> buf(kStreamPiece);
    for (uint64_t at = 0; at < entry.size;) {
      if (stop.load()) return false;
      const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), entry.size - at));
      size_t got = 0;
      // A source that shrank since it was prepared would leave the entry
      // shorter than its records say: the build fails instead.
      if (!source.ReadAt(at, buf.data(), want, &got) || got == 0) {
        error = L"Source file changed while being archived: " + PathFromOs(entry.name);
        return false;
      }
      if (!Write(buf.data(), got)) return false;
      at += got;
    }
    return true;
  }
  if (entry.encrypted && !Write(entry.salt, sizeof entry.salt)) return false;
  for (size_t i = 0; i < entry.chunkData.size(); ++i) {
    if (stop.load()) return false;
    auto& data = entry.chunkData[i];
    if (!Write(data.data(), data.size())) return false;
    if (entry.encrypted && !Write(entry.macs[i].data(), kVipMacSize)) return false;
    std::vector<uint8_t>().swap(data);
  }
  return true;
}

bool VipVolumeWriter::WriteIndex(const std::vector<VipEntry>& entries) {
  const uint32_t indexVolume = volumeIndex_;
  const uint64_t indexOffset = totalBytes_;
  for (const auto& e : entries) {
    uint8_t record[kVipCentralRecordSize];
    PutCentralRecord(e.Header(), e.localOffset, record);
    if (!Write(record, sizeof record) || !Write(e.name.data(), e.name.size())) return false;
  }
  VipEndRecord end;
  if (hash_->ctx) {
    unsigned int n = 0;
    EVP_DigestFinal_ex(hash_->ctx, end.hash.data(), &n);
  }
  hashFinished_ = true;
  // The reader finds the end record only inside the last volume: when it
  // would not fit in this one, the next volume starts early.
  if (split_ && volumeBytes_ + kVipEndRecordSize > splitSize_ && volumeBytes_ > 0 &&
      !OpenVolume(volumeIndex_ + 1))
    return false;
  if (volumeIndex_ > 0xFFFF) return false;
  end.lastVolume = static_cast<uint16_t>(volumeIndex_);
  end.indexVolume = static_cast<uint16_t>(std::min<uint32_t>(indexVolume, 0xFFFF));
  end.entries = end.totalEntries = entries.size();
  end.indexSize = totalBytes_ - indexOffset;
  end.indexOffset = indexOffset;
  uint8_t record[kVipEndRecordSize];
  PutEndRecord(end, record);
  if (!WriteRaw(record, sizeof record)) return false;
  // Every volume is complete: put them in place, the last under the output path.
  for (size_t k = 0; k < volumes_.size(); ++k) {
    const bool last = k + 1 == volumes_.size();
    if (!volumes_[k]->CommitAs(ToLongPath(last ? path_ : VolumeName(static_cast<uint32_t>(k))))) {
      lastError_ = errno;
      return false;
    }
  }
  return true;
}

void VipVolumeWriter::Discard() {
  for (auto& v : volumes_) v->Abandon();
  volumes_.clear();
}

namespace {

// Why a request cannot start, or nullptr.
const wchar_t* RequestFault(const std::vector<std::wstring>& inputs, const VipCreateSettings& settings) {
  if (inputs.empty()) return L"No input files";
  if (settings.outputPath.empty()) return L"No output path";
  return nullptr;
}

// The chosen thread count, or the machine's (4 when unknown), at most 32.
int ThreadCount(int chosen) {
  int threads = chosen;
  if (threads <= 0) {
    threads = static_cast<int>(UsableCpus());
  }
  return std::min(threads, 32);
}

// The inputs' positions, largest first (stable), so that the long entries start early.
std::vector<size_t> LargestFirst(const std::vector<VipInput>& list) {
  std::vector<size_t> order(list.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return list[a].size > list[b].size; });
  return order;
}

// The files larger than a chunk: prepared on every thread, with progress per chunk.
std::vector<bool> LargeEntries(const std::vector<VipInput>& list, uint64_t chunkSize) {
  std::vector<bool> large(list.size());
  for (size_t i = 0; i < list.size(); ++i)
    large[i] = !list[i].isDirectory && list[i].size != 0 && list[i].size > chunkSize;
  return large;
}

// Folders shared by several inputs are written once; a file name twice, or a file and a
// folder of one name, fails the build before anything is written.
bool OneEntryPerName(std::vector<VipInput>& list, std::wstring& error) {
  std::set<std::string> folders, files;
  std::vector<VipInput> kept;
  kept.reserve(list.size());
  for (VipInput& in : list) {
    if (in.isDirectory ? !folders.insert(in.name).second : !files.insert(in.name).second) {
      if (in.isDirectory) continue;
      error = L"duplicate name in the archive: " + PathFromOs(in.name);
      return false;
    }
    kept.push_back(std::move(in));
  }
  for (const VipInput& in : kept) {
    if (!in.isDirectory && folders.count(in.name + "/")) {
      error = L"duplicate name in the archive: " + PathFromOs(in.name);
      return false;
    }
  }
  list = std::move(kept);
  return true;
}

// Creates the output's folder and its first volume; the error text when it cannot.
bool OpenOutput(VipVolumeWriter& writer, const VipCreateSettings& settings, std::wstring& error) {
  const std::wstring target = ToLongPath(settings.outputPath);
  const size_t sep = target.find_last_of(L'/');
  if (sep != std::wstring::npos && sep > 0) CreateDirectories(target.substr(0, sep));
  if (writer.OpenVolume(0)) return true;
  wchar_t text[64];
  swprintf(text, 64, L"Failed to create output file (error=%lu): ",
           settings.splitSize ? 0ul : static_cast<unsigned long>(writer.LastError()));
  error = text + settings.outputPath;
  return false;
}

// The build's pipeline: workers prepare entries largest first, at most twice the thread
// count ahead of the writer, which writes them in the order they become ready. Any fault,
// cancel or unreadable source sets `stop` and wakes everyone.
class BuildPipeline {
 public:
  BuildPipeline(const std::vector<VipInput>& list, const VipCreateSettings& settings, const std::string& password,
                int threads, uint64_t total, const VipProgressCallback& progress, VipVolumeWriter& writer)
      : list_(list),
        settings_(settings),
        password_(password),
        threads_(threads),
        total_(total),
        progress_(progress),
        writer_(writer),
        n_(list.size()),
        entries_(n_),
        order_(LargestFirst(list)),
        large_(LargeEntries(list, settings.chunkSize)),
        inFlightLimit_(2 * static_cast<size_t>(threads)) {}

  // Runs the writer and the workers to the end; false when the build stopped.
  bool Run() {
    std::thread writerThread([this] { WriteReady(); });
    const size_t workerCount = std::max<size_t>(1, std::min<size_t>(threads_, n_));
    std::vector<std::thread> workers;
    for (size_t w = 0; w < workerCount; ++w) workers.emplace_back([this] { PrepareNext(); });
    for (auto& t : workers) t.join();
    WakeAll();
    writerThread.join();
    return !stop_.load();
  }

  std::vector<VipEntry>& Entries() { return entries_; }
  // The first failure of the build; empty when it only stopped because it was asked to.
  std::wstring FailureText() {
    std::lock_guard<std::mutex> l(failureMutex_);
    return failure_;
  }

 private:
  void Fail(const std::wstring& text) {
    {
      std::lock_guard<std::mutex> l(failureMutex_);
      if (failure_.empty()) failure_ = text;
    }
    stop_ = true;
  }

  void WakeAll() {
    { std::lock_guard<std::mutex> l(inFlightMutex_); }
    inFlightCv_.notify_all();
    { std::lock_guard<std::mutex> l(readyMutex_); }
    readyCv_.notify_all();
  }

  // A worker: takes the next position while the writer keeps up, and prepares its entry.
  void PrepareNext() {
    LowerWorkerThreadPriority();
    for (;;) {
      if (stop_.load()) break;
      const size_t position = nextPosition_.fetch_add(1);
      if (position >= n_) break;
      {
        std::unique_lock<std::mutex> l(inFlightMutex_);
        inFlightCv_.wait(l, [&] { return inFlight_ < inFlightLimit_ || stop_.load(); });
        if (stop_.load()) break;
      }
      PrepareOne(order_[position]);
    }
    if (stop_.load()) WakeAll();
  }

  // Prepares entry i with its progress calls and hands it to the writer; an unreadable
  // source stops the build.
  void PrepareOne(size_t i) {
    const VipInput& in = list_[i];
    const std::wstring name = PathFromOs(in.name);
    if (!in.isDirectory && progress_) progress_(done_.load(), total_, 0, in.size, name);
    VipCreator::ChunkProgress chunkProgress;
    std::atomic<uint64_t> entryDone{0};
    if (large_[i]) {
      chunkProgress = [&](uint64_t length) {
        const uint64_t mine = entryDone += length;
        const uint64_t all = done_ += length;
        if (progress_ && !stop_.load() && !progress_(all, total_, mine, in.size, name)) stop_ = true;
      };
    }
    VipEntry e = VipCreator::PrepareEntry(in, settings_, password_, large_[i] ? threads_ : 1, chunkProgress, stop_);
    if (!large_[i]) done_ += in.size;
    const bool unreadable = e.sourceUnreadable && !in.isDirectory && in.size != 0;
    entries_[i] = std::move(e);
    if (unreadable) Fail(L"Failed to read source file: " + name);
    {
      std::lock_guard<std::mutex> l(inFlightMutex_);
      ++inFlight_;
    }
    {
      std::lock_guard<std::mutex> l(readyMutex_);
      ready_.push_back(i);
    }
    readyCv_.notify_one();
    if (!in.isDirectory && progress_ && !stop_.load() && !progress_(done_.load(), total_, in.size, in.size, name))
      stop_ = true;
  }

  // The writer: writes each ready entry, freeing a place for the workers after each.
  void WriteReady() {
    LowerWorkerThreadPriority();
    for (size_t written = 0; written < n_; ++written) {
      size_t i;
      {
        std::unique_lock<std::mutex> l(readyMutex_);
        readyCv_.wait(l, [&] { return !ready_.empty() || stop_.load(); });
        if (stop_.load()) break;
        i = ready_.front();
        ready_.pop_front();
      }
      std::wstring error;
      if (!writer_.WriteEntry(entries_[i], error, stop_)) {
        // A stop asked for elsewhere is not this write's failure.
        if (error.empty() && !stop_.load()) error = L"Write failed: " + ErrnoText(writer_.LastError() ? writer_.LastError() : EIO);
        if (!error.empty()) Fail(error);
        stop_ = true;
        break;
      }
      {
        std::lock_guard<std::mutex> l(inFlightMutex_);
        --inFlight_;
      }
      inFlightCv_.notify_all();
    }
    WakeAll();
  }

  const std::vector<VipInput>& list_;
  const VipCreateSettings& settings_;
  const std::string& password_;
  const int threads_;
  const uint64_t total_;
  const VipProgressCallback& progress_;
  VipVolumeWriter& writer_;
  const size_t n_;
  std::vector<VipEntry> entries_;
  const std::vector<size_t> order_;
  const std::vector<bool> large_;
  std::atomic<size_t> nextPosition_{0};
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> done_{0};
  std::mutex inFlightMutex_, readyMutex_;
  std::condition_variable inFlightCv_, readyCv_;
  size_t inFlight_ = 0;
  const size_t inFlightLimit_;
  std::deque<size_t> ready_;
  std::mutex failureMutex_;
  std::wstring failure_;
};

}  // namespace

bool VipCreator::Create(const std::vector<std::wstring>& inputs, const VipCreateSettings& settings,
                        VipProgressCallback progress) {
  error.clear();
  cancelled = false;
  if (const wchar_t* fault = RequestFault(inputs, settings)) {
    error = fault;
    return false;
  }
  std::vector<VipInput> list;
  uint64_t total = 0;
  CollectInputs(inputs, list, total);
  if (list.empty()) {
    error = L"No files to compress";
    return false;
  }
  if (!OneEntryPerName(list, error)) return false;
  const int threads = ThreadCount(settings.threads);
  const std::string password = settings.encrypt && !settings.password.empty() ? ToUtf8(settings.password) : "";
  VipVolumeWriter writer(settings.outputPath, settings.splitSize);
  // The pipeline's tables are made before the output exists: a build that cannot hold them
  // creates nothing.
  BuildPipeline pipeline(list, settings, password, threads, total, progress, writer);
  if (!OpenOutput(writer, settings, error)) return false;
  if (!pipeline.Run()) {
    writer.Discard();
    error = pipeline.FailureText();
    cancelled = error.empty();
    if (cancelled) error = kVipCancelled;
    return false;
  }
  if (!writer.WriteIndex(pipeline.Entries())) {
    writer.Discard();
    error = L"Write failed: " + ErrnoText(writer.LastError() ? writer.LastError() : EIO);
    return false;
  }
  return true;
}

}  // namespace VrellZip
