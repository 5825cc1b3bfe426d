// Single-file EGG archives extracted on up to eight workers, each reading through its own
// descriptor and writing every entry through a staged file.
#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include "archive/common/file_reader.h"
#include "archive/common/helpers.h"
#include "archive/common/safe_output.h"
#include "archive/common/staged_file.h"
#include "archive/readers/egg_cipher.h"
#include "archive/readers/egg_codecs.h"
#include "archive/readers/egg_decoder.h"
#include "archive/readers/egg_targets.h"

namespace VrellZip {

namespace {

// Extracts a list of entries from a one-file archive on several threads. EggParallelExtract sets
// the counters, creates the destination, starts the workers and joins them; the shared state lives
// on its stack, so no worker may outlive the call. Each worker opens the archive for itself and
// claims list positions from one atomic counter until the list ends or the stop flag is set.
// Failures and cancellation go through Store, and one mutex keeps the user's callbacks from
// running at the same time.
struct EggShared {
  EggDecoder* decoder = nullptr;
  std::wstring destDir;
  const std::vector<uint32_t>* indices = nullptr;
  std::wstring stripPrefix;
  std::atomic<uint32_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> result{static_cast<uint32_t>(ExtractResult::Ok)};
  std::mutex callbackLock;

  // The result is written before the flag that ends the run. If two workers fail close together,
  // the later store is the one returned.
  void Store(ExtractResult r) {
    result.store(static_cast<uint32_t>(r));
    stop.store(true);
  }
};

}  // namespace

// Lives on its own thread and holds only references, so what differs between workers is the file
// each opens in Run.
class EggExtractWorker {
 public:
  explicit EggExtractWorker(EggShared& shared) : s_(shared), d_(*shared.decoder) {}
  void Run();

 private:
  void Entry(const ReadOnlyFile& file, uint32_t index);
  bool Report(const DecoderItem& item);

  EggShared& s_;
  EggDecoder& d_;
};

bool EggDecodeBlockFromHandle(EggDecoder& decoder, const ReadOnlyFile& file, uint8_t method, uint64_t offset,
                              uint64_t compressedSize, uint64_t uncompressedSize, uint32_t crc32, EggOutput& output,
                              EggCipher* cipher) {
  // Method 4 needs at least 9 packed bytes, the same limit that LzmaSolid applies.
  if (method > 4 || (method == 4 && compressedSize < 9)) return false;
  if (offset > file.Size()) return false;
  // The decoder's counters go along with the job, because Entry itself adds to the done count only
  // for skipped entries.
  EggProgressCounters progress{&decoder.TotalCounter(), &decoder.DoneCounter(), &decoder.ItemDoneCounter()};
  return EggHandleToFile(method, file, offset, compressedSize, uncompressedSize, crc32, cipher, output, progress) ==
         ExtractResult::Ok;
}

// Returns false after recording Cancelled when the callback declines to go on. The lock allows one
// call at a time, so a slow callback holds up the other workers as they report.
bool EggExtractWorker::Report(const DecoderItem& item) {
  const ProgressCallback& progress = d_.Progress();
  if (!progress) return true;
  std::lock_guard<std::mutex> lock(s_.callbackLock);
  if (progress(item.path, d_.DoneCounter().load(), d_.TotalCounter().load())) return true;
  s_.Store(ExtractResult::Cancelled);
  return false;
}

void EggExtractWorker::Entry(const ReadOnlyFile& file, uint32_t index) {
  const DecoderItem& item = d_.Items()[index];
  // The item counters are shared by all workers, so each entry that starts sets them anew for
  // everyone.
  d_.ItemSizeCounter() = item.size;
  d_.ItemDoneCounter() = 0;
  const std::wstring name = EggStrippedPath(item.path, s_.stripPrefix);
  // An entry with a refused path is passed over without touching the result, and the run goes on.
  if (!IsSafeEntryPath(s_.destDir, name)) return;
  const std::wstring root = EggSlashes(s_.destDir);
  const std::wstring rel = EggSlashes(name);
  if (item.isDirectory) {
    CreateFolderBelow(root, rel);
    return;
  }
  const std::wstring target = EggJoin(root, rel);
  std::wstring leaf;
  if (d_.Conflict()) {
    // The question is asked under the same lock as progress, so the user faces one at a time.
    std::lock_guard<std::mutex> lock(s_.callbackLock);
    const ConflictAction action = EggAskConflict(d_.Conflict(), target, leaf);
    if (action == ConflictAction::Cancel) {
      s_.Store(ExtractResult::Cancelled);
      return;
    }
    if (action == ConflictAction::Skip) {
      d_.DoneCounter().fetch_add(item.size);
      return;
    }
  }
  // The name tested is the final one: out/a.txt with the new leaf b.txt is tested as out/b.txt.
  if (EggIsLink(leaf.empty() ? target : EggJoin(FolderOf(target), leaf))) return;
  StagedFile staged;
  // Handled before the cipher, so an empty encrypted entry needs no password here.
  if (item.size == 0) {
    if (staged.Begin(root, rel)) EggCommit(staged, item, leaf);
    Report(item);
    return;
  }
  std::unique_ptr<EggCipher> cipher;
  if (item.isEncrypted) {
    if (d_.StoredPassword().empty()) {
      s_.Store(ExtractResult::PasswordRequired);
      return;
    }
    cipher = d_.MakeCipher(index);
    if (!cipher || !cipher->passwordOk) {
      s_.Store(ExtractResult::WrongPassword);
      return;
    }
  }
  if (!staged.Begin(root, rel)) {
    s_.Store(ExtractResult::IoError);
    return;
  }
  EggFileSink sink(staged);
  std::vector<EggBlock> single;
  const std::vector<EggBlock>* blocks = d_.Blocks(index);
  if (!blocks) {
    // Wrapping the only block in a list lets one loop serve both kinds of entry.
    single.push_back(d_.FirstBlock(index));
    blocks = &single;
  }
  for (const EggBlock& b : *blocks) {
    if (!EggDecodeBlockFromHandle(d_, file, b.method, b.offset, b.compressedSize, b.uncompressedSize, b.crc32, sink,
                                  cipher.get())) {
      // The partial file is given up before the failure is recorded. Any decoding failure, a CRC
      // mismatch included, is reported as DataError.
      staged.Abandon();
      s_.Store(ExtractResult::DataError);
      return;
    }
  }
  if (!EggCommit(staged, item, leaf)) {
    s_.Store(ExtractResult::IoError);
    return;
  }
  Report(item);
}

void EggExtractWorker::Run() {
  try {
    ReadOnlyFile file;
    const EggVolumeSet& set = d_.Volumes();
    if (set.VolumeCount() == 0 || !file.Open(set.Volume(0).path, true)) {
      s_.Store(ExtractResult::IoError);
      return;
    }
    while (!s_.stop.load()) {
      // The atomic step gives each list position to exactly one worker. Once stop is set no
      // further position is claimed, but entries under way run to their end.
      const uint32_t position = s_.next.fetch_add(1);
      if (position >= s_.indices->size()) break;
      const uint32_t index = (*s_.indices)[position];
      if (index >= d_.Items().size()) continue;
      Entry(file, index);
    }
  } catch (...) {
    // An exception leaving a thread's function would end the process, so each one is turned into a
    // result here.
    s_.Store(ExtractResult::OutOfMemory);
  }
}

ExtractResult EggParallelExtract(EggDecoder& decoder, const std::wstring& destDir,
                                 const std::vector<uint32_t>& indices, const std::wstring& stripPrefix) {
  if (indices.empty()) return ExtractResult::Ok;
  const auto& items = decoder.Items();
  uint64_t total = 0;
  for (uint32_t i : indices) {
    if (i < items.size()) total += items[i].size;
  }
  decoder.TotalCounter() = total == 0 ? 1 : total;
  decoder.DoneCounter() = 0;
  // Created once before any thread starts, since the workers make folders only below it.
  CreateDirectories(destDir);
  EggShared shared;
  shared.decoder = &decoder;
  shared.destDir = destDir;
  shared.indices = &indices;
  shared.stripPrefix = stripPrefix;
  unsigned workers = UsableCpus();
  // With 16 usable CPUs and 3 entries this gives 3 workers; a long list gives at most 8.
  workers = std::min<unsigned>({workers, EggDecoder::kMaxWorkers, static_cast<unsigned>(indices.size())});
  std::vector<std::thread> threads;
  // With the space reserved, adding a thread never has to grow the vector, which could throw while
  // started threads are unjoined.
  threads.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) {
    try {
      threads.emplace_back([&shared] { EggExtractWorker(shared).Run(); });
    } catch (const std::system_error&) {
      // The started workers finish their entry and stop; the failure goes to the caller.
      shared.stop.store(true);
      for (auto& t : threads) t.join();
      throw;
    }
  }
  // The result is final, and shared may go out of scope, only after every worker has ended.
  for (auto& t : threads) t.join();
  return static_cast<ExtractResult>(shared.result.load());
}

}  // namespace VrellZip
