// EGG entries into memory and into files one at a time, and the sequential extraction of
// volume sets.
#include <algorithm>
#include <cstring>

#include "archive/common/helpers.h"
#include "archive/common/safe_output.h"
#include "archive/common/staged_file.h"
#include "archive/common/text.h"
#include "archive/readers/egg_cipher.h"
#include "archive/readers/egg_codecs.h"
#include "archive/readers/egg_decoder.h"
#include "archive/readers/egg_targets.h"

namespace VrellZip {

namespace {

// Takes one entry at a time from the set's logical stream, either into a memory buffer or through
// a staged file. Each block is read from the single position in volumes_, so whoever decodes a
// block sets that position first and no two reads may overlap. An encrypted entry gets one cipher,
// used for its blocks in order. In a solid archive the whole stream is decoded once into
// solidCache_ and entries are cut out of it by offset. The whole-archive calls pick a route here:
// one pass for solid archives, workers for a single file, one entry after the other for volume
// sets.
constexpr size_t kMemoryReadPiece = 64u << 20;

// Reads length bytes at the set's current position in pieces of at most 64 MiB.
bool ReadWhole(EggVolumeSet& set, uint64_t length, std::vector<uint8_t>& out) {
  out.clear();
  // The buffer grows only as reads succeed, and a piece of at most 64 MiB fits the 32-bit length
  // that Read takes. A length of 150 MiB is read as 64, 64 and 22 MiB.
  while (out.size() < length) {
    const size_t at = out.size();
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length - at, kMemoryReadPiece));
    out.resize(at + piece);
    uint32_t got = 0;
    if (!set.Read(out.data() + at, piece, got)) return false;
  }
  return true;
}

}  // namespace

// Built anew for each entry from its own record. A cipher that comes back can still have
// passwordOk false, so callers test both.
std::unique_ptr<EggCipher> EggDecoder::MakeCipher(uint32_t index) const {
  const EggEncryptionRecord* record = Encryption(index);
  if (!record) return nullptr;
  std::string bytes;
  // The key comes from the password's bytes in the system's ANSI code page, so the same text can
  // give other bytes on a system with another code page.
  EncodeCodePage(password_, SystemAnsiCodePage(), bytes);
  auto cipher = std::make_unique<EggCipher>();
  if (!cipher->Init(record->method, bytes, *record)) return nullptr;
  return cipher;
}

// Reads all packed bytes, decrypts them in place and only then decompresses, so packed and decoded
// data are in memory together. The result must have exactly the expected size before its CRC is
// compared. After a failure out may hold partial data; ExtractToBuffer clears it.
ExtractResult EggDecoder::ExtractBlockToBuffer(const EggBlock& block, std::vector<uint8_t>& out, uint64_t expected,
                                               EggCipher* cipher) {
  out.clear();
  // A block without packed bytes is an error here because ExtractToBuffer has already answered for
  // empty entries.
  if (block.compressedSize == 0) return ExtractResult::DataError;
  // The data must lie inside the set before anything is allocated for it.
  if (block.offset > volumes_.Total() || block.compressedSize > volumes_.Total() - block.offset)
    return ExtractResult::IoError;
  volumes_.position = block.offset;
  std::vector<uint8_t> packed;
  if (!ReadWhole(volumes_, block.compressedSize, packed)) return ExtractResult::IoError;
  if (cipher) cipher->Decrypt(packed.data(), packed.size());
  if (!EggDecompressBuffer(block.method, packed.data(), packed.size(), out, expected) || out.size() != expected)
    return ExtractResult::DataError;
  if (EggCrc32(0, out.data(), out.size()) != block.crc32) return ExtractResult::CrcError;
  return ExtractResult::Ok;
}

// Places the set at the block's start and hands it to the method's codec, which reads on from
// there. The codec gets the expected size and CRC as well, so its result is this method's result.
ExtractResult EggDecoder::ExtractBlockToFile(const EggBlock& block, EggOutput& output, EggCipher* cipher) {
  if (block.offset > volumes_.Total()) return ExtractResult::IoError;
  volumes_.position = block.offset;
  switch (block.method) {
    case 0: {
      EggStreamJob job;
      job.method = 0;
      job.compressed = block.compressedSize;
      job.expected = block.uncompressedSize;
      job.crc = block.crc32;
      job.cipher = cipher;
      EggVolumeSource source(volumes_);
      return EggRunStream(job, source, output);
    }
    case 1:
      return EggInflateBlockToFile(volumes_, block.compressedSize, block.uncompressedSize, block.crc32, cipher,
                                   output);
    case 4:
      return EggLzmaBlockToFile(volumes_, block.compressedSize, block.uncompressedSize, block.crc32, cipher, output);
    case 2:
      return EggBzip2ToFile(volumes_, block.compressedSize, block.uncompressedSize, block.crc32, cipher, output);
    case 3:
      return EggAzoToFile(volumes_, block.compressedSize, block.uncompressedSize, block.crc32, cipher, output);
    default:
      return ExtractResult::Unsupported;
  }
}

// Fills solidCache_ with the whole decoded stream. Callers take an empty cache as not yet decoded,
// so each failure after decompression clears it; otherwise the next call would cut entries out of
// bad data.
ExtractResult EggDecoder::DecodeSolidToMemory() {
  const EggBlock& b = solidBlock_;
  if (b.compressedSize + b.uncompressedSize > kMaxBufferedEntry || b.offset > volumes_.Total() ||
      b.compressedSize > volumes_.Total() - b.offset)
    return ExtractResult::IoError;
  volumes_.position = b.offset;
  std::vector<uint8_t> packed;
  if (!ReadWhole(volumes_, b.compressedSize, packed)) return ExtractResult::IoError;
  if (!EggDecompressBuffer(b.method, packed.data(), packed.size(), solidCache_, b.uncompressedSize) ||
      solidCache_.size() != b.uncompressedSize) {
    solidCache_.clear();
    return ExtractResult::DataError;
  }
  if (EggCrc32(0, solidCache_.data(), solidCache_.size()) != b.crc32) {
    solidCache_.clear();
    return ExtractResult::CrcError;
  }
  return ExtractResult::Ok;
}

// Adds up the sizes of the files listed before the entry, as directories have no bytes in the
// stream. With a folder, a file of 100 bytes and a file of 50, index 2 gives 100. This depends on
// items_ staying in archive order with the sizes from the listing.
uint64_t EggDecoder::SolidOffset(uint32_t index) const {
  uint64_t offset = 0;
  for (uint32_t i = 0; i < index; ++i) {
    if (!items_[i].isDirectory) offset += items_[i].size;
  }
  return offset;
}

ExtractResult EggDecoder::ExtractToBuffer(uint32_t index, std::vector<uint8_t>& out) {
  out.clear();
  if (index >= items_.size()) return ExtractResult::NotFound;
  const DecoderItem& item = items_[index];
  // Asked before the size is looked at, so even an empty encrypted entry needs a password here.
  if (item.isEncrypted && password_.empty()) return ExtractResult::PasswordRequired;
  if (item.isDirectory || item.size == 0) return ExtractResult::Ok;
  // The limit is applied before anything is decoded, as the whole entry has to fit in memory.
  if (item.size > kMaxBufferedEntry) return ExtractResult::DataError;
  std::unique_ptr<EggCipher> cipher;
  if (item.isEncrypted) {
    cipher = MakeCipher(index);
    if (!cipher || !cipher->passwordOk) return ExtractResult::WrongPassword;
  }
  if (solid_) {
    // How an encrypted solid stream is keyed is not known: it is not decoded as if plain.
    if (item.isEncrypted) return ExtractResult::Unsupported;
    if (solidCache_.empty()) {
      const ExtractResult r = DecodeSolidToMemory();
      if (r != ExtractResult::Ok) return r;
    }
    const uint64_t offset = SolidOffset(index);
    // The first comparison catches a sum that wraps past 64 bits, the second a range that runs
    // beyond the decoded stream.
    if (offset + item.size < offset || offset + item.size > solidCache_.size()) return ExtractResult::DataError;
    out.assign(solidCache_.begin() + static_cast<ptrdiff_t>(offset),
               solidCache_.begin() + static_cast<ptrdiff_t>(offset + item.size));
    return ExtractResult::Ok;
  }
  const std::vector<EggBlock>* blocks = Blocks(index);
  // Without a block list the entry is its first block alone, which must then give the entry's
  // whole size.
  if (!blocks) {
    const ExtractResult r = ExtractBlockToBuffer(firstBlocks_[index], out, item.size, cipher.get());
    if (r != ExtractResult::Ok) out.clear();
    return r;
  }
  std::vector<uint8_t> part;
  // Each block is decoded and checked against its own size and CRC, then appended. A failure in a
  // later block discards the earlier ones too, so the caller never gets a truncated entry.
  for (const EggBlock& b : *blocks) {
    const ExtractResult r = ExtractBlockToBuffer(b, part, b.uncompressedSize, cipher.get());
    if (r != ExtractResult::Ok) {
      out.clear();
      return r;
    }
    // The subtraction cannot wrap, since this same test keeps out at or below the limit on every
    // turn.
    if (part.size() > kMaxBufferedEntry - out.size()) {
      out.clear();
      return ExtractResult::DataError;
    }
    out.insert(out.end(), part.begin(), part.end());
  }
  return ExtractResult::Ok;
}

// Serves ExtractToFile for all archives and Sequential for volume sets. Every failure returns
// before EggCommit, so the staged file is committed only after all the entry's data has been
// written.
ExtractResult EggDecoder::WriteEntry(uint32_t index, const std::wstring& root, const std::wstring& rel,
                                     const std::wstring& leaf) {
  const DecoderItem& item = items_[index];
  if (solid_) {
    if (item.isEncrypted) return ExtractResult::Unsupported;
    if (solidCache_.empty() && item.size > 0) {
      const ExtractResult r = DecodeSolidToMemory();
      if (r != ExtractResult::Ok) return r;
    }
    const uint64_t offset = SolidOffset(index);
    if (offset + item.size < offset || offset + item.size > solidCache_.size()) return ExtractResult::DataError;
    StagedFile staged;
    if (!staged.Begin(root, rel)) return ExtractResult::IoError;
    if (WriteAllToFile(staged, solidCache_.data() + offset, item.size) != ExtractResult::Ok) return ExtractResult::IoError;
    return EggCommit(staged, item, leaf) ? ExtractResult::Ok : ExtractResult::IoError;
  }
  std::unique_ptr<EggCipher> cipher;
  // The password is checked before the staged file is begun, so a wrong one leaves nothing
  // started.
  if (item.isEncrypted) {
    cipher = MakeCipher(index);
    if (!cipher || !cipher->passwordOk) return ExtractResult::WrongPassword;
  }
  if (EggIsLink(EggJoin(root, rel))) return ExtractResult::IoError;
  StagedFile staged;
  if (!staged.Begin(root, rel)) return ExtractResult::IoError;
  const EggBlock& first = firstBlocks_[index];
  // No packed data is right only for an entry of size 0, which still has to be committed as an
  // empty file.
  if (first.compressedSize == 0) {
    if (item.size != 0) return ExtractResult::DataError;
    return EggCommit(staged, item, leaf) ? ExtractResult::Ok : ExtractResult::IoError;
  }
  EggFileSink sink(staged);
  if (const std::vector<EggBlock>* blocks = Blocks(index)) {
    // All blocks go through the same sink and cipher in list order, so their output follows on in
    // one file.
    for (const EggBlock& b : *blocks) {
      const ExtractResult r = ExtractBlockToFile(b, sink, cipher.get());
      if (r != ExtractResult::Ok) return r;
    }
  } else {
    const ExtractResult r = ExtractBlockToFile(first, sink, cipher.get());
    if (r != ExtractResult::Ok) return r;
  }
  return EggCommit(staged, item, leaf) ? ExtractResult::Ok : ExtractResult::IoError;
}

// Splits the path into folder and name so that WriteEntry can stage the file below the folder.
// Neither method asks the conflict callback on this route.
ExtractResult EggDecoder::ExtractToFile(uint32_t index, const std::wstring& outPath) {
  if (index >= items_.size()) return ExtractResult::NotFound;
  const DecoderItem& item = items_[index];
  if (item.isDirectory) {
    CreateDirectories(outPath);
    return ExtractResult::Ok;
  }
  if (item.isEncrypted && password_.empty()) return ExtractResult::PasswordRequired;
  const std::wstring target = EggSlashes(ToLongPath(outPath));
  const std::wstring folder = FolderOf(target);
  if (!folder.empty()) CreateDirectories(folder);
  // A bare file name has no folder part and is written below the current directory.
  return WriteEntry(index, folder.empty() ? L"." : folder, LeafOf(target), std::wstring());
}

ExtractResult EggDecoder::ExtractAll(const std::wstring& destDir) {
  if (solid_) return ExtractSolid(destDir, nullptr, std::wstring());
  // Workers each open the archive file themselves, which works while there is just one file. A
  // volume set is read through the shared position in volumes_, so it stays on one thread.
  if (volumes_.VolumeCount() < 2) return ExtractAllParallel(destDir);
  return Sequential(nullptr, destDir, std::wstring());
}

ExtractResult EggDecoder::ExtractIndices(const std::vector<uint32_t>& indices, const std::wstring& destDir,
                                         const std::wstring& stripPrefix) {
  if (solid_) return ExtractSolid(destDir, &indices, stripPrefix);
  if (volumes_.VolumeCount() < 2) return EggParallelExtract(*this, destDir, indices, stripPrefix);
  return Sequential(&indices, destDir, stripPrefix);
}

// Creates the folders here in listing order and gives only the files to the workers. Folders whose
// path fails the check are left out.
ExtractResult EggDecoder::ExtractAllParallel(const std::wstring& destDir) {
  std::vector<uint32_t> files;
  const std::wstring root = EggSlashes(destDir);
  for (const DecoderItem& item : items_) {
    if (!item.isDirectory) {
      files.push_back(item.index);
    } else if (IsSafeEntryPath(destDir, item.path)) {
      CreateDirectories(root);
      CreateFolderBelow(root, EggSlashes(item.path));
    }
  }
  return EggParallelExtract(*this, destDir, files, std::wstring());
}

// Volume sets: one entry after the other through the set, in archive order or the
// list's order (duplicates extracted again).
ExtractResult EggDecoder::Sequential(const std::vector<uint32_t>* indices, const std::wstring& destDir,
                                     const std::wstring& stripPrefix) {
  std::vector<uint32_t> order;
  if (indices) {
    for (uint32_t i : *indices) {
      // Indices beyond the listing are dropped here, so the loops below can index items_ directly.
      if (i < items_.size()) order.push_back(i);
    }
  } else {
    for (const DecoderItem& item : items_) order.push_back(item.index);
  }
  uint64_t total = 0;
  for (uint32_t i : order) {
    // A repeated index counts each time: a 40-byte entry listed twice adds 80, matching the two
    // extractions.
    if (!items_[i].isDirectory) total += items_[i].size;
  }
  // An all-empty selection stores 1, so a caller that divides by the total has no zero divisor.
  totalBytes_ = total == 0 ? 1 : total;
  doneBytes_ = 0;
  const std::wstring root = EggSlashes(destDir);
  for (uint32_t i : order) {
    const DecoderItem& item = items_[i];
    const std::wstring name = EggStrippedPath(item.path, stripPrefix);
    if (!IsSafeEntryPath(destDir, name)) continue;
    const std::wstring rel = EggSlashes(name);
    if (item.isDirectory) {
      CreateDirectories(root);
      CreateFolderBelow(root, rel);
      continue;
    }
    std::wstring leaf;
    const ConflictAction action = EggAskConflict(conflict_, EggJoin(root, rel), leaf);
    if (action == ConflictAction::Cancel) return ExtractResult::Cancelled;
    if (action != ConflictAction::Skip) {
      // Asked only once the entry is really to be written, so a skipped encrypted entry needs no
      // password.
      if (item.isEncrypted && password_.empty()) return ExtractResult::PasswordRequired;
      CreateDirectories(root);
      const ExtractResult r = WriteEntry(i, root, rel, leaf);
      if (r != ExtractResult::Ok) return r;
    }
    // fetch_add returns the value before the addition, so the size is added again to get the new
    // total: 100 done and a 50-byte entry give 150. Skipped entries are counted too but make no
    // progress call.
    const uint64_t done = doneBytes_.fetch_add(item.size) + item.size;
    if (action != ConflictAction::Skip && progress_ && !progress_(item.path, done, totalBytes_.load()))
      return ExtractResult::Cancelled;
  }
  return ExtractResult::Ok;
}

}  // namespace VrellZip
