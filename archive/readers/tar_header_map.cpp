/*
 * Cuts a tar stream, fed in pieces of whatever length, into headers and data, and copies the parts
 * a later header walk needs. Feed is a state machine driven by next_: it gathers a 512-byte block,
 * lets HeaderComplete choose the next state and the end of the data, then passes over that data.
 * Copies lie end to end in bytes_, while runs_ maps stream offsets to them for Find. Feeding must
 * be gapless and in order, since offset_ is only a running count.
 */
#include "archive/readers/tar_header_map.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace VrellZip {

namespace {

// The size field: octal digits (spaces and NULs around them), or base-256 when its
// first byte has the high bit set.
uint64_t HeaderSize(const uint8_t* field) {
  // Octal "00000001750" gives 1000; a field without digits gives 0.
  uint64_t v = 0;
  if (field[0] & 0x80) {
    for (int i = 1; i < 12; ++i) v = (v << 8) | field[i];
    return v;
  }
  int i = 0;
  while (i < 12 && (field[i] == ' ' || field[i] == 0)) ++i;
  for (; i < 12 && field[i] >= '0' && field[i] <= '7'; ++i) v = (v << 3) | static_cast<uint64_t>(field[i] - '0');
  return v;
}

bool AllZero(const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// 1000 becomes 1024; 0 and 512 stay as they are.
uint64_t RoundToBlocks(uint64_t n) { return (n + TarHeaderMap::kBlock - 1) / TarHeaderMap::kBlock * TarHeaderMap::kBlock; }

// The "size" record of a pax record set ("<length> size=<decimal>\n"); -1 when absent.
int64_t PaxSize(const std::vector<uint8_t>& records) {
  const std::string text(records.begin(), records.end());
  size_t at = 0;
  int64_t size = -1;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    // The NUL padding after the last record holds no space, so the walk ends here.
    if (space == std::string::npos) break;
    const uint64_t length = std::strtoull(text.substr(at, space - at).c_str(), nullptr, 10);
    // The length counts its own digits, the space and the newline: "14 size=12345\n" is 14 bytes.
    if (length == 0 || at + length > text.size()) break;
    const std::string record = text.substr(space + 1, at + length - space - 1);
    if (record.compare(0, 5, "size=") == 0) size = static_cast<int64_t>(std::strtoull(record.c_str() + 5, nullptr, 10));
    at += length;
  }
  return size;
}

}  // namespace

void TarHeaderMap::Keep(uint64_t offset, const uint8_t* data, size_t size) {
  // A piece that would pass the cap is dropped whole, leaving a gap that Find answers with null.
  if (size == 0 || bytes_.size() + size > kMaxKept) return;
  // The last run always ends where bytes_ ends, so adjoining stream bytes can simply lengthen it.
  if (!runs_.empty() && runs_.back().offset + runs_.back().size == offset) {
    runs_.back().size += size;
  } else {
    runs_.push_back(Run{offset, bytes_.size(), size});
  }
  bytes_.insert(bytes_.end(), data, data + size);
}

void TarHeaderMap::HeaderComplete() {
  // Feed has already moved offset_ past this block.
  const uint64_t blockStart = offset_ - kBlock;
  Keep(blockStart, block_, kBlock);
  if (next_ == Next::SparseExtension) {
    // Each extension block says at its byte 504 whether another follows; the data
    // comes after the last one.
    dataEnd_ += kBlock;
    if (block_[504] == 0) next_ = dataEnd_ > offset_ ? Next::Data : Next::Header;
    return;
  }
  if (AllZero(block_, kBlock)) {
    next_ = Next::Tail;
    tailEnd_ = offset_ + kTailKept;
    return;
  }
  const uint8_t type = block_[156];
  uint64_t size = HeaderSize(block_ + 124);
  if (paxSize_ >= 0 && type != 'x' && type != 'g') {
    size = static_cast<uint64_t>(paxSize_);
    // The override serves one header; later entries use their own size field again.
    paxSize_ = -1;
  }
  const bool extension = type == 'L' || type == 'K' || type == 'x' || type == 'g' || type == 'X';
  keepData_ = extension && size <= kMaxExtensionData;
  paxData_ = type == 'x' && keepData_;
  pax_.clear();
  // Directories, links and devices carry no data whatever their size field says,
  // as tar readers treat them.
  const bool noData = type == '1' || type == '2' || type == '3' || type == '4' || type == '5' || type == '6';
  // With the header ending at 512 and size 1000, data ends at 1536; each sparse extension block
  // then pushes that back by 512.
  dataEnd_ = offset_ + (noData ? 0 : RoundToBlocks(size));
  if (type == 'S' && block_[482] != 0) {
    next_ = Next::SparseExtension;
    return;
  }
  next_ = dataEnd_ > offset_ ? Next::Data : Next::Header;
}

void TarHeaderMap::Feed(const uint8_t* data, size_t size) {
  while (size > 0 && next_ != Next::Done) {
    if (next_ == Next::Data) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(size, dataEnd_ - offset_));
      if (keepData_) {
        Keep(offset_, data, n);
        if (paxData_) pax_.insert(pax_.end(), data, data + n);
      }
      offset_ += n;
      data += n;
      size -= n;
      if (offset_ == dataEnd_) {
        // Parsed only once the data is complete, as a record may be split between pieces.
        if (paxData_) paxSize_ = PaxSize(pax_);
        pax_.clear();
        next_ = Next::Header;
      }
      continue;
    }
    if (next_ == Next::Tail) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(size, tailEnd_ - offset_));
      Keep(offset_, data, n);
      offset_ += n;
      data += n;
      size -= n;
      if (offset_ == tailEnd_) next_ = Next::Done;
      continue;
    }
    // A header or sparse extension block, gathered whole across pieces.
    const size_t n = std::min(size, kBlock - blockFill_);
    std::memcpy(block_ + blockFill_, data, n);
    blockFill_ += n;
    offset_ += n;
    data += n;
    size -= n;
    if (blockFill_ == kBlock) {
      blockFill_ = 0;
      HeaderComplete();
    }
  }
  // Once Done, the remaining bytes are only counted.
  offset_ += size;
}

const uint8_t* TarHeaderMap::Find(uint64_t offset, size_t* available) const {
  // Runs are in ascending offset order because the stream is fed forwards, which this binary
  // search relies on.
  auto it = std::upper_bound(runs_.begin(), runs_.end(), offset,
                             [](uint64_t o, const Run& r) { return o < r.offset; });
  if (it == runs_.begin()) return nullptr;
  --it;
  if (offset >= it->offset + it->size) return nullptr;
  const size_t into = static_cast<size_t>(offset - it->offset);
  if (available) *available = it->size - into;
  // The pointer lasts only until the next Feed, which may reallocate bytes_.
  return bytes_.data() + it->at + into;
}

}  // namespace VrellZip
