// Solid EGG archives extracted in one pass: the solid stream decoded once and its output
// distributed over the entries in archive order, each written through a staged file.
#include <algorithm>
#include <optional>
#include <set>

#include "archive/common/helpers.h"
#include "archive/common/safe_output.h"
#include "archive/common/staged_file.h"
#include "archive/readers/egg_codecs.h"
#include "archive/readers/egg_decoder.h"
#include "archive/readers/egg_targets.h"

namespace VrellZip {

// The cursor that hands the solid output to the targets in order.
class EggSolidSink final : public EggOutput {
 public:
  EggSolidSink(EggDecoder& decoder, std::vector<EggSolidTarget>& targets) : d_(decoder), targets_(targets) {}
  ExtractResult OpenEntry();
  // Has to run once before the first Write, because left_ starts at 0 with no file open.
  ExtractResult OpenNextEntries();
  ExtractResult Put(const uint8_t* data, size_t length) override { return Write(data, length); }
  ExtractResult Write(const uint8_t* data, size_t length);
  ExtractResult FinishEntry();
  // Every target received its bytes.
  bool Complete() const { return position_ >= targets_.size(); }

 private:
  EggDecoder& d_;
  std::vector<EggSolidTarget>& targets_;
  size_t position_ = 0;
  // Bytes the current target still needs. Between writes it is above 0 unless all targets are
  // done.
  uint64_t left_ = 0;
  // Empty while the current target is skipped: its bytes are then counted off but not written.
  std::optional<StagedFile> file_;
};

// Makes the target at position_ current. The link test uses the final name, with the replacement
// leaf if there is one, and comes before the staged file is begun.
ExtractResult EggSolidSink::OpenEntry() {
  const EggSolidTarget& t = targets_[position_];
  left_ = t.size;
  file_.reset();
  if (t.skip) return ExtractResult::Ok;
  if (EggIsLink(EggJoin(t.root, t.leaf.empty() ? t.rel : EggJoin(FolderOf(t.rel), t.leaf)))) return ExtractResult::IoError;
  file_.emplace();
  if (!file_->Begin(t.root, t.rel)) return ExtractResult::IoError;
  return ExtractResult::Ok;
}

// Moves on to the next target that needs bytes. Empty targets are opened and finished right here,
// because no data will ever arrive for them: with sizes 0, 0 and 5 the first two are committed and
// the third is left open.
ExtractResult EggSolidSink::OpenNextEntries() {
  while (position_ < targets_.size()) {
    const ExtractResult r = OpenEntry();
    if (r != ExtractResult::Ok) return r;
    if (left_ > 0) return ExtractResult::Ok;
    const ExtractResult f = FinishEntry();
    if (f != ExtractResult::Ok) return f;
  }
  return ExtractResult::Ok;
}

// Commits the open file, if any, and steps to the next target. Skipped targets count as done and
// are reported as well, since their part of the stream had to be decoded too.
ExtractResult EggSolidSink::FinishEntry() {
  const EggSolidTarget& t = targets_[position_];
  const DecoderItem& item = d_.Items()[t.index];
  if (file_) {
    const bool committed = EggCommit(*file_, item, t.leaf);
    file_.reset();
    if (!committed) return ExtractResult::IoError;
  }
  ++position_;
  const uint64_t done = d_.DoneCounter().fetch_add(t.size) + t.size;
  if (d_.Progress() && !d_.Progress()(item.path, done, d_.TotalCounter().load())) return ExtractResult::Cancelled;
  return ExtractResult::Ok;
}

// Cuts the decoded data at entry boundaries, which need not match the codec's chunks. With sizes
// 10, 0 and 20, a chunk of 25 bytes fills the first, finishes the empty one and leaves the third
// needing 5.
ExtractResult EggSolidSink::Write(const uint8_t* data, size_t length) {
  while (length > 0) {
    if (position_ >= targets_.size()) return ExtractResult::DataError;  // more data than entries
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, length));
    if (file_ && WriteAllToFile(*file_, data, n) != ExtractResult::Ok) return ExtractResult::IoError;
    data += n;
    length -= n;
    left_ -= n;
    // The next target is opened at once, so the following turn of the loop has room for at least
    // one byte.
    if (left_ == 0) {
      ExtractResult r = FinishEntry();
      if (r == ExtractResult::Ok) r = OpenNextEntries();
      if (r != ExtractResult::Ok) return r;
    }
  }
  return ExtractResult::Ok;
}

// Turns the listing into an ordered list of targets, then runs the solid block's codec over it
// once. Conflicts are all settled while the list is built, so a cancelled question ends the call
// before any entry is decoded.
ExtractResult EggDecoder::ExtractSolid(const std::wstring& destDir, const std::vector<uint32_t>* indices,
                                       const std::wstring& stripPrefix) {
  std::set<uint32_t> chosen;
  if (indices) chosen.insert(indices->begin(), indices->end());
  auto selected = [&](uint32_t i) { return !indices || chosen.count(i) > 0; };
  // An encrypted solid stream's keying is not known: nothing is decoded as if plain.
  for (const DecoderItem& item : items_) {
    if (!item.isDirectory && item.isEncrypted && selected(item.index)) return ExtractResult::Unsupported;
  }
  uint64_t total = 0;
  for (const DecoderItem& item : items_) {
    // Files that are not selected count as well, because the pass goes over their bytes on the way
    // to the others.
    if (!item.isDirectory) total += item.size;
  }
  totalBytes_ = total == 0 ? 1 : total;
  doneBytes_ = 0;
  const std::wstring root = EggSlashes(destDir);
  std::vector<EggSolidTarget> targets;
  for (const DecoderItem& item : items_) {
    const std::wstring name = EggStrippedPath(item.path, stripPrefix);
    const bool safe = IsSafeEntryPath(destDir, name);
    if (item.isDirectory) {
      if (safe && selected(item.index)) {
        CreateDirectories(root);
        CreateFolderBelow(root, EggSlashes(name));
      }
      continue;
    }
    // Each file gets a target, even one that will not be written, since its size fixes where the
    // next begins. If only the second of two files is wanted, the first still takes up its bytes
    // as a skipped target.
    EggSolidTarget t;
    t.index = item.index;
    t.root = root;
    t.rel = EggSlashes(name);
    t.size = item.size;
    t.skip = !safe || !selected(item.index);
    if (!t.skip) {
      const ConflictAction action = EggAskConflict(conflict_, EggJoin(root, t.rel), t.leaf);
      if (action == ConflictAction::Cancel) return ExtractResult::Cancelled;
      t.skip = action == ConflictAction::Skip;
    }
    targets.push_back(std::move(t));
  }
  if (targets.empty()) return ExtractResult::Ok;
  if (solidBlock_.offset > volumes_.Total()) return ExtractResult::IoError;
  // Set last, just before the codecs, which read on from this position.
  volumes_.position = solidBlock_.offset;
  CreateDirectories(root);
  switch (solidBlock_.method) {
    case 0:
      return SolidStore(targets);
    case 1:
      return InflateSolid(targets);
    case 2:
    case 3:
      return RunSolidCodec(targets, 1 << 20);
    case 4:
      return LzmaSolid(targets);
    default:
      return ExtractResult::Unsupported;
  }
}

// Joins the codec for the block's method to a sink over the targets. The buffer size matters only
// for methods that go through EggRunStream; methods 2 and 3 do not use it.
ExtractResult EggDecoder::RunSolidCodec(std::vector<EggSolidTarget>& targets, size_t buffers) {
  EggSolidSink sink(*this, targets);
  // Opens the first target with bytes before the codec delivers any; leading empty files are
  // already committed by this.
  ExtractResult r = sink.OpenNextEntries();
  if (r != ExtractResult::Ok) return r;
  const EggBlock& b = solidBlock_;
  if (b.method == 2) {
    r = EggBzip2ToSolidSink(volumes_, b.compressedSize, b.uncompressedSize, b.crc32, sink);
  } else if (b.method == 3) {
    r = EggAzoToSolidSink(volumes_, b.compressedSize, b.uncompressedSize, b.crc32, sink);
  } else {
    EggStreamJob job;
    job.method = b.method;
    job.compressed = b.compressedSize;
    job.expected = b.uncompressedSize;
    job.crc = b.crc32;
    job.inBuffer = job.outBuffer = buffers;
    EggVolumeSource source(volumes_);
    r = EggRunStream(job, source, sink);
  }
  if (r != ExtractResult::Ok) return r;
  // A stream shorter than the entries it holds leaves entries without their bytes.
  return sink.Complete() ? ExtractResult::Ok : ExtractResult::DataError;
}

ExtractResult EggDecoder::InflateSolid(std::vector<EggSolidTarget>& targets) { return RunSolidCodec(targets, 4 << 20); }

ExtractResult EggDecoder::LzmaSolid(std::vector<EggSolidTarget>& targets) {
  if (solidBlock_.compressedSize <= 8) return ExtractResult::DataError;
  return RunSolidCodec(targets, 4 << 20);
}

// Stored entries lie back to back in the set, so they are copied straight from it without the
// sink, and skipped ones are jumped over instead of read.
ExtractResult EggDecoder::SolidStore(std::vector<EggSolidTarget>& targets) {
  std::vector<uint8_t> buffer(4 << 20);
  uint32_t crc = 0;
  uint64_t copied = 0;
  bool anySkipped = false;
  for (const EggSolidTarget& t : targets) {
    const DecoderItem& item = items_[t.index];
    if (t.skip) {
      anySkipped = true;
      // The inner minimum keeps the subtraction from wrapping if the position is past the end.
      // With a total of 1000 and a position of 900, a skipped entry of 200 bytes exceeds the 100
      // left and fails.
      if (t.size > volumes_.Total() - std::min(volumes_.position, volumes_.Total())) return ExtractResult::IoError;
      volumes_.position += t.size;
      doneBytes_ += t.size;
      continue;
    }
    if (EggIsLink(EggJoin(t.root, t.leaf.empty() ? t.rel : EggJoin(FolderOf(t.rel), t.leaf)))) return ExtractResult::IoError;
    StagedFile staged;
    if (!staged.Begin(t.root, t.rel)) return ExtractResult::IoError;
    for (uint64_t left = t.size; left > 0;) {
      const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(left, buffer.size()));
      uint32_t got = 0;
      if (!volumes_.Read(buffer.data(), piece, got)) return ExtractResult::IoError;
      // The CRC runs on across entries, because the block stores one value for the whole stream.
      crc = EggCrc32(crc, buffer.data(), piece);
      if (!staged.Write(buffer.data(), piece)) return ExtractResult::IoError;
      copied += piece;
      left -= piece;
    }
    if (!EggCommit(staged, item, t.leaf)) return ExtractResult::IoError;
    const uint64_t done = doneBytes_.fetch_add(t.size) + t.size;
    if (progress_ && !progress_(item.path, done, totalBytes_.load())) return ExtractResult::Cancelled;
  }
  // Jumped-over bytes are in neither the CRC nor the count, so the two comparisons below make
  // sense only when every entry was copied.
  if (anySkipped) return ExtractResult::Ok;
  // These checks follow the last commit, so a mismatch is reported with the files already in
  // place.
  if (copied != solidBlock_.uncompressedSize) return ExtractResult::DataError;
  if (crc != solidBlock_.crc32) return ExtractResult::CrcError;
  return ExtractResult::Ok;
}

}  // namespace VrellZip
