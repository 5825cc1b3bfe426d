#pragma once
// The records that pass between the engine and the user-interface thread: the request of
// the one pending slot, the fixed-size events of the ring, and the published picture.
#include <cstdint>
#include <string>

#include "core/decode/image_data.h"
#include "viewer/engine/nav_trace_record.h"

namespace engine {

struct NavRequest {
  std::uint64_t epoch = 0;
  std::uint64_t listGeneration = 0;
  std::uint32_t sequence = 0;
  std::int32_t index = -1;
  std::int32_t direction = 1;
  std::uint32_t openGeneration = 0;
  bool byPath = false;
  bool twoStage = true;
  bool openDirectFull = true;
  bool fullJpeg = false;
  bool demoted = false;
  bool animationRequest = false;
  bool fit = false;
  std::uint32_t targetWidth = 0;
  std::uint32_t targetHeight = 0;
  float lookupMs = 0;
  std::wstring path;
  std::int64_t postQpc = 0;
  double postMs = 0;
};

enum class EngineEventKind : std::uint8_t {
  ImageReady = 0,
  DualRightReady = 1,
  ThumbReady = 2,
  WebtoonChunk = 3,
  ExifDone = 4,
  FolderEnumDone = 5,
  DecodeFailed = 6,
  AnimationReady = 7,
  ZoomUpgraded = 8,
  SemanticIndexProgress = 9,
  SemanticIndexDone = 10,
  HdrReady = 11,
};

// Plain and fixed-size, so a push is a copy into a fixed array.
struct EngineEvent {
  std::uint8_t kind = 0;
  std::int32_t index = 0;
  std::uint64_t eventEpoch = 0;
  std::uint32_t argument = 0;
};
static_assert(sizeof(EngineEvent) == 24, "events are 24-byte records");

inline EngineEvent MakeEvent(EngineEventKind kind, std::int32_t index, std::uint64_t epoch, std::uint32_t argument) {
  EngineEvent e;
  e.kind = static_cast<std::uint8_t>(kind);
  e.index = index;
  e.eventEpoch = epoch;
  e.argument = argument;
  return e;
}

// The kind's name as the log writes it; "?" for a value outside the twelve kinds.
const char* EngineEventKindName(std::uint8_t kind);

// The class of the kinds the window must never miss (0..3), or -1.
int StickyClassOf(std::uint8_t kind);

struct ReadyImage {
  vrellcore::ImageData image;
  std::uint64_t epoch = 0;
  std::int32_t index = -1;
  bool firstStage = false;
  bool pinned = false;
  std::uint64_t pinListGeneration = 0;
  bool hdrPending = false;
  foundation::TraceRecord trace;
  std::wstring path;
  bool listChanged = false;
  std::uint8_t zoomUpgradeKind = 0;

  // Members go in reverse order: the path, then the picture.
  ReadyImage() { trace.index = -1; }
};

struct EpochInfo {
  std::wstring path;
  bool beforeListChange = false;
  bool current = false;
};

}  // namespace engine
