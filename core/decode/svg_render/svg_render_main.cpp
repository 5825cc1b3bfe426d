// pellavo-svg-render: renders SVG documents for the decoder that started it, in a process
// the decoder can end at any moment (see svg_render_wire.h). It reads each request from
// descriptor 3 and draws into the memory file that arrives with the request's SvgRenderGo
// record; every failure is an answer (or the end of the process), never a partial picture.
#include <malloc.h>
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
#include <cstring>
#include <string>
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

// The go record and the memory file that travels with its first byte (-1 when none came).
bool ReadGo(SvgRenderGo& go, int& pixels) {
  pixels = -1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  iovec iov{&go, sizeof go};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = recvmsg(kSvgRenderSocketFd, &msg, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
      std::memcpy(&pixels, CMSG_DATA(c), sizeof(int));
  }
  return ReadAll(reinterpret_cast<uint8_t*>(&go) + n, sizeof go - static_cast<size_t>(n));
}

bool Answer(SvgRenderStatus status, double docW = 0, double docH = 0) {
  SvgDocumentReply reply;
  reply.status = static_cast<uint32_t>(status);
  reply.docW = docW;
  reply.docH = docH;
  return WriteAll(&reply, sizeof reply);
}

bool Finish(SvgRenderStatus status) {
  SvgRenderDone done;
  done.status = static_cast<uint32_t>(status);
  return WriteAll(&done, sizeof done);
}

// Renders into the memory file when it holds exactly the picture's bytes.
SvgRenderStatus RenderIntoPixelsFile(RsvgHandle* h, const SvgRenderGo& go, int pixels) {
  const uint64_t bytes = uint64_t(go.outW) * go.outH * 4;
  struct stat st {};
  if (pixels < 0 || go.outW == 0 || go.outH == 0 || fstat(pixels, &st) != 0 ||
      static_cast<uint64_t>(st.st_size) != bytes)
    return SvgRenderStatus::Pixels;
  void* map = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, pixels, 0);
  if (map == MAP_FAILED) return SvgRenderStatus::Pixels;
  const bool ok = RenderSvgInto(h, static_cast<uint8_t*>(map), go.outW, go.outH, go.scale, go.docW, go.docH);
  munmap(map, static_cast<size_t>(bytes));
  return ok ? SvgRenderStatus::Ok : SvgRenderStatus::Render;
}

void LimitData(uint64_t bytes) {
  rlimit lim{};
  if (bytes == 0 || getrlimit(RLIMIT_DATA, &lim) != 0) return;
  lim.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(bytes), lim.rlim_max);
  setrlimit(RLIMIT_DATA, &lim);
}

// One document from its request to its answer; false when the socket failed or the
// request was refused (the decoder then ends this process).
bool RenderOne(const SvgRenderRequest& req, bool& fontsSet) {
  if (req.magic != kSvgRenderMagic || req.version != kSvgRenderVersion || req.textBytes == 0 ||
      req.textBytes > kMaxText || req.rulesBytes > kMaxRules) {
    Answer(SvgRenderStatus::Request);
    return false;
  }
  LimitData(req.dataLimit);
  std::vector<uint8_t> text;
  std::string rules;
  try {
    text.resize(static_cast<size_t>(req.textBytes));
    rules.resize(static_cast<size_t>(req.rulesBytes));
  } catch (...) {
    Answer(SvgRenderStatus::Request);
    return false;
  }
  if (!ReadAll(text.data(), text.size()) || !ReadAll(rules.data(), rules.size())) return false;
  // The decoder's rules are the same for every document of its process.
  if (req.hasText && !fontsSet && !rules.empty()) {
    UseSvgFontRules(rules);
    fontsSet = true;
  }
  SvgDocumentRef doc;
  if (!OpenSvgDocument(text.data(), text.size(), req.hasText != 0, doc)) {
    Answer(SvgRenderStatus::Document);
    return false;
  }
  std::vector<uint8_t>().swap(text);
  double docW = 0, docH = 0;
  SvgDocumentSize(doc.h, docW, docH);
  if (!Answer(SvgRenderStatus::Ok, docW, docH)) return false;
  SvgRenderGo go;
  int pixels = -1;
  if (!ReadGo(go, pixels)) {
    if (pixels >= 0) close(pixels);
    return false;
  }
  const SvgRenderStatus status = RenderIntoPixelsFile(doc.h, go, pixels);
  if (pixels >= 0) close(pixels);
  return Finish(status) && status == SvgRenderStatus::Ok;
}

}  // namespace

int main(int argc, char** argv) {
  // The helper ends with the decoder's thread that started it (a helper left idle by a thread
  // that ended is found dead by its next user, who starts another), and with the decoder's
  // process; argv[1] names that process, in case it ended before this call.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc < 2 || std::strtol(argv[1], nullptr, 10) != static_cast<long>(getppid())) return 2;
  // A document that crashes the renderer is a failed decode, not a core file of its text.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  bool fontsSet = false;
  for (;;) {
    SvgRenderRequest req;
    if (!ReadAll(&req, sizeof req)) return 0;  // the decoder closed the socket
    if (!RenderOne(req, fontsSet)) return 1;
    // An idle helper keeps no more than it needs between documents.
    malloc_trim(0);
  }
}
