// pellavo-svg-render: renders one SVG document for the decoder that started it, in a
// process the decoder can end at any moment (see svg_render_wire.h). It reads the request
// from descriptor 3 and draws into the memory file at descriptor 4; every failure is an
// answer (or the end of the process), never a partial picture.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/decode/svg_render/svg_render.h"
#include "core/decode/svg_render/svg_render_wire.h"

namespace {

using namespace vrellcore;

// The largest text the decoder hands over (its gunzip's cap) and the largest rules.
constexpr uint64_t kMaxText = 268435456ull;
constexpr uint64_t kMaxRules = 1048576ull;

bool ReadAll(void* buffer, uint64_t size) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t n = recv(kSvgRenderSocketFd, p, static_cast<size_t>(std::min<uint64_t>(size, 1u << 20)), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

bool WriteAll(const void* buffer, uint64_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t n = send(kSvgRenderSocketFd, p, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

int Answer(SvgRenderStatus status, double docW = 0, double docH = 0) {
  SvgDocumentReply reply;
  reply.status = static_cast<uint32_t>(status);
  reply.docW = docW;
  reply.docH = docH;
  return WriteAll(&reply, sizeof reply) ? 0 : 1;
}

int Finish(SvgRenderStatus status) {
  SvgRenderDone done;
  done.status = static_cast<uint32_t>(status);
  return WriteAll(&done, sizeof done) ? 0 : 1;
}

// Renders into the memory file once it holds exactly the picture's bytes.
SvgRenderStatus RenderIntoPixelsFile(RsvgHandle* h, const SvgRenderGo& go) {
  const uint64_t bytes = uint64_t(go.outW) * go.outH * 4;
  struct stat st {};
  if (go.outW == 0 || go.outH == 0 || fstat(kSvgRenderPixelsFd, &st) != 0 || static_cast<uint64_t>(st.st_size) != bytes)
    return SvgRenderStatus::Pixels;
  void* map = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, kSvgRenderPixelsFd, 0);
  if (map == MAP_FAILED) return SvgRenderStatus::Pixels;
  const bool ok = RenderSvgInto(h, static_cast<uint8_t*>(map), go.outW, go.outH, go.scale, go.docW, go.docH);
  munmap(map, static_cast<size_t>(bytes));
  return ok ? SvgRenderStatus::Ok : SvgRenderStatus::Render;
}

}  // namespace

int main(int argc, char** argv) {
  // The decoder's thread waits for this process until it ends, so the process ends with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc < 2 || std::strtol(argv[1], nullptr, 10) != static_cast<long>(getppid())) return 2;

  SvgRenderRequest req;
  if (!ReadAll(&req, sizeof req)) return 1;
  if (req.magic != kSvgRenderMagic || req.version != kSvgRenderVersion || req.textBytes == 0 ||
      req.textBytes > kMaxText || req.rulesBytes > kMaxRules)
    return Answer(SvgRenderStatus::Request);
  if (req.dataLimit > 0) {
    const rlimit lim{static_cast<rlim_t>(req.dataLimit), static_cast<rlim_t>(req.dataLimit)};
    setrlimit(RLIMIT_DATA, &lim);
  }
  std::vector<uint8_t> text;
  std::string rules;
  try {
    text.resize(static_cast<size_t>(req.textBytes));
    rules.resize(static_cast<size_t>(req.rulesBytes));
  } catch (...) {
    return Answer(SvgRenderStatus::Request);
  }
  if (!ReadAll(text.data(), text.size()) || !ReadAll(rules.data(), rules.size())) return 1;

  if (req.hasText) UseSvgFontRules(rules);
  SvgDocumentRef doc;
  if (!OpenSvgDocument(text.data(), text.size(), req.hasText != 0, doc)) return Answer(SvgRenderStatus::Document);
  double docW = 0, docH = 0;
  SvgDocumentSize(doc.h, docW, docH);
  if (Answer(SvgRenderStatus::Ok, docW, docH) != 0) return 1;

  SvgRenderGo go;
  if (!ReadAll(&go, sizeof go)) return 1;
  return Finish(RenderIntoPixelsFile(doc.h, go));
}
