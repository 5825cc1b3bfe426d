#pragma once
// The decode thread's state for one request, on its stack while the request is handled:
// the request, its path, its cancel token with the display pin, the cache generation read
// at pickup, the navigation-trace record every publish carries, and the bytes and picture
// of the read and the decode. The token points at the pin, so the job never moves.
#include <cstdint>
#include <string>

#include "core/decode/cancel.h"
#include "core/decode/image_data.h"
#include "core/decode/source.h"
#include "viewer/engine/engine_types.h"

namespace engine {

struct DecodeJob {
  explicit DecodeJob(NavRequest& request) : r(request) {}
  DecodeJob(const DecodeJob&) = delete;
  DecodeJob& operator=(const DecodeJob&) = delete;

  NavRequest& r;
  double pickupMs = 0;
  vrellcore::DisplayPin pin;
  vrellcore::CancelToken token;
  std::uint64_t cacheGeneration = 0;
  foundation::TraceRecord trace;
  std::wstring path;
  std::string shownPath;  // the path as the log writes it
  bool archiveEntry = false;
  // A first stage of this item is on screen: the navigation's demote publish, or one of
  // the staged-publishing steps.
  bool firstStageShown = false;
  // The staged-publishing steps have run (while a preload worker's decode was awaited).
  bool stagesDone = false;
  // While those steps race a worker's decode of the index: the token their decodes take, the
  // request's own that also ends once the worker's picture is there. Null otherwise.
  const vrellcore::CancelToken* stageToken = nullptr;
  // The expected full-decode time and the first-stage threshold it is compared with.
  double expectedMs = 0;
  double thresholdMs = 0;

  // The HDR split is wanted for this request (decided at pickup, tested again before the decode).
  bool hdrSplit = false;
  // The read and the decode.
  vrellcore::SharedBytes bytes;
  double waitMs = 0;
  vrellcore::ImageData image;
  vrellcore::DecodeStats stats;
  double spentMs = 0;
};

}  // namespace engine
