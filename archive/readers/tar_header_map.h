#pragma once
// The header blocks of a tar stream, kept while the stream is read once in order:
// every 512-byte header, the data of the extension entries that carry names and
// attributes (GNU long names, pax records), GNU sparse extension blocks and the
// blocks after the end marker. A tar reader walking a compressed tar's headers is
// then answered from here instead of decompressing the stream again. The copies
// are the stream's own bytes at their offsets, so a walk of a hostile stream that
// goes astray only finds fewer of them; their total is capped.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VrellZip {

class TarHeaderMap {
 public:
  static constexpr size_t kBlock = 512;
  // Bytes kept at most.
  static constexpr size_t kMaxKept = 16u << 20;
  // Extension entries whose data is kept, at most this long each.
  static constexpr uint64_t kMaxExtensionData = 1u << 20;
  // Bytes after the end marker kept.
  static constexpr uint64_t kTailKept = 64u << 10;

  // The next bytes of the stream, in order.
  void Feed(const uint8_t* data, size_t size);
  // The kept bytes at offset: a pointer to them and how many follow in one run;
  // null when the offset was not kept.
  const uint8_t* Find(uint64_t offset, size_t* available) const;
  size_t KeptBytes() const { return bytes_.size(); }

 private:
  enum class Next { Header, SparseExtension, Data, Tail, Done };
  void Keep(uint64_t offset, const uint8_t* data, size_t size);
  void HeaderComplete();

  struct Run {
    uint64_t offset;  // in the stream
    size_t at;        // in bytes_
    size_t size;
  };
  std::vector<Run> runs_;
  std::vector<uint8_t> bytes_;
  uint64_t offset_ = 0;      // of the next byte fed
  Next next_ = Next::Header;
  uint8_t block_[kBlock] {};
  size_t blockFill_ = 0;
  uint64_t dataEnd_ = 0;     // end of the current entry's data (rounded to blocks)
  bool keepData_ = false;    // the current entry's data is kept
  bool paxData_ = false;     // the current entry's data is a pax record set
  std::vector<uint8_t> pax_; // the pax records, read for a size that overrides the next header's
  int64_t paxSize_ = -1;
  uint64_t tailEnd_ = 0;
};

}  // namespace VrellZip
