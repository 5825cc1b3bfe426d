#pragma once
// An ugoira opened in memory: a ZIP whose entries are the frames of an animation as
// ordinary image files, played in the order of its "animation.json" or, without a usable
// one, in ordinal name order at 100 ms a frame.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/archive/archive.h"
#include "core/decode/cancel.h"
#include "core/decode/image_data.h"

namespace vrellcore {

struct UgoiraFrameEntry {
  uint32_t itemIndex = 0;  // what the archive extracts by
  uint32_t delayMs = 100;  // at least 11
};

class UgoiraArchive {
 public:
  using NameMap = std::unordered_map<std::wstring, uint64_t>;  // lower-case name -> list index

  // Opens the bytes: at least 4 of them beginning with a local file header, an archive
  // that opens and is not encrypted (an encrypted one is closed before any entry is read);
  // then builds the frame list. False (no frames) otherwise. `share` keeps the bytes alive
  // as long as this object when given.
  bool Open(const uint8_t* data, uint64_t size, std::shared_ptr<const uint8_t[]> share);
  void BuildFrameList();
  bool ParseFrameJson(uint64_t listIndex, const NameMap& fullNames, const NameMap& leafNames);
  void AddFrame(uint64_t listIndex, int32_t delayMs);
  // The frame at full size through the decode dispatcher.
  bool DecodeFrame(uint64_t frame, ImageData& out, const CancelToken* cancel);
  // The frame through the decode dispatcher for the box (0 x 0: full size).
  bool DecodeFrameWithin(uint64_t frame, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                         const CancelToken* cancel);
  size_t FrameCount() const { return frames.size(); }

  std::shared_ptr<const uint8_t[]> bytes;
  vrellarc::Archive archive;
  std::vector<UgoiraFrameEntry> frames;  // play order
  std::vector<std::wstring> names;       // each frame's inner path, letter case as stored
};

}  // namespace vrellcore
