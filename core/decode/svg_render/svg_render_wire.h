#pragma once
// The records between the SVG decoder and its render helper (pellavo-svg-render). The
// helper runs with the decoder's socket as descriptor 3 and renders one document after
// another, each in four steps:
//   decoder -> helper  SvgRenderRequest, the document's text, the font rules
//   helper -> decoder  SvgDocumentReply (the document's size as it parsed it)
//   decoder -> helper  SvgRenderGo, with a memory file of the picture's size, sealed at it
//   helper -> decoder  SvgRenderDone, the pixels being in the memory file
// Between documents the helper waits for the next request; the end of the socket ends it.
// The decoder ends the helper (SIGKILL) whenever it stops waiting for it: a cancel, a
// refusal, a broken record.
#include <cstdint>

namespace vrellcore {

constexpr const char kSvgRenderHelperName[] = "pellavo-svg-render";
constexpr int kSvgRenderSocketFd = 3;
constexpr uint32_t kSvgRenderMagic = 0x52475653u;  // "SVGR"
constexpr uint32_t kSvgRenderVersion = 2;

struct SvgRenderRequest {
  uint32_t magic = kSvgRenderMagic;
  uint32_t version = kSvgRenderVersion;
  uint64_t textBytes = 0;
  uint64_t rulesBytes = 0;   // the font rules; 0 without
  uint64_t dataLimit = 0;    // the helper's RLIMIT_DATA (its soft limit) for this document
  uint32_t hasText = 0;      // the document draws text: the default family's style sheet
  uint32_t reserved = 0;
};

// The helper's answers: what went wrong, or 0.
enum class SvgRenderStatus : uint32_t { Ok = 0, Request = 1, Document = 2, Pixels = 3, Render = 4 };

struct SvgDocumentReply {
  uint32_t status = 0;
  uint32_t reserved = 0;
  double docW = 0, docH = 0;
};

struct SvgRenderGo {
  uint32_t outW = 0, outH = 0;
  float scale = 1.0f;
  uint32_t reserved = 0;
  double docW = 0, docH = 0;
};

struct SvgRenderDone {
  uint32_t status = 0;
  uint32_t reserved = 0;
};

// The text of a status for the decoder's log line.
inline const char* SvgRenderStatusName(uint32_t s) {
  switch (static_cast<SvgRenderStatus>(s)) {
    case SvgRenderStatus::Ok: return "ok";
    case SvgRenderStatus::Request: return "request";
    case SvgRenderStatus::Document: return "document";
    case SvgRenderStatus::Pixels: return "pixels";
    case SvgRenderStatus::Render: return "render";
  }
  return "unknown";
}

}  // namespace vrellcore
