/*
 * Turns session data into the bytes and arguments the editor receives, and checks the bytes that
 * come back. CreateSection gets its offsets from ComputeLayout, fills in header, strings and
 * pixels, converts premultiplied colour to straight where there is alpha, and seals the file
 * before returning its descriptor. BuildEditorArgv names that descriptor by its number inside the
 * editor, not by the viewer's own. ParseReply works the other way and turns a received record into
 * a ReplyCopy. No state is kept between calls.
 */
#include "viewer/integration/editor_protocol.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/text/text.h"

namespace integration {
namespace {

void Put32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void Put64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }
std::uint32_t Get32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Divides colour by alpha with rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128. dst may
// equal src, since alpha is read first and each channel is read before it is overwritten.
void WriteStraight(std::uint8_t* dst, const std::uint8_t* src, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, dst += 4, src += 4) {
    const unsigned a = src[3];
    if (a == 0 || a == 255) {
      if (dst != src) std::memcpy(dst, src, 4);
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      // A colour above its alpha would pass 255 (200 at alpha 100 gives 510), so it is clamped
      // instead of wrapping in the byte.
      const unsigned v = (src[c] * 255u + a / 2) / a;
      dst[c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
    }
    dst[3] = static_cast<std::uint8_t>(a);
  }
}

}  // namespace

std::string FormatSessionId(const std::uint8_t id[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    s.push_back(kHex[id[i] >> 4]);
    s.push_back(kHex[id[i] & 15]);
  }
  return s;
}

std::vector<std::string> BuildEditorArgv(const EditorArgs& a) {
  char hwnd[32], pid[16], section[16];
  std::snprintf(hwnd, sizeof hwnd, "0x%llX", static_cast<unsigned long long>(a.replyWindow));
  std::snprintf(pid, sizeof pid, "%u", a.replyPid);
  std::snprintf(section, sizeof section, "0x%X", static_cast<unsigned>(kSectionFd));
  std::vector<std::string> argv{a.exe, "--pep", "1", "--session", FormatSessionId(a.id), "--section", section,
                                "--reply-hwnd", hwnd, "--reply-pid", pid, "--theme", "dark"};
  if (a.topmost) argv.push_back("--topmost");
  if (!a.lang.empty()) {
    argv.push_back("--lang");
    argv.push_back(a.lang);
  }
  return argv;
}

// Strings follow the 128-byte header, each with a two-byte terminator, and the pixels start at the
// next multiple of 4. With lengths 3, 0, 0, 0 the offsets are 128, 136, 138 and 140, the strings
// end at 142 and the pixels begin at 144.
const char* ComputeLayout(const std::u16string strings[4], std::uint32_t width, std::uint32_t height, SectionLayout* out) {
  std::uint64_t at = 128;
  for (int i = 0; i < 4; ++i) {
    if (strings[i].size() > kMaxStringUnits) return "string-too-long";
    out->stringOffsets[i] = at;
    at += 2ull * strings[i].size() + 2;
  }
  out->pixelOffset = (at + 3) & ~3ull;
  out->pixelBytes = 4ull * width * height;
  out->totalBytes = out->pixelOffset + out->pixelBytes;
  if (out->totalBytes > kMaxSectionBytes) return "too-large";
  return nullptr;
}

int CreateSection(const SectionInput& in, std::uint64_t* totalBytes, const char** reason) {
  std::u16string strings[4];
  for (int i = 0; i < 4; ++i) strings[i] = plat::WideToUtf16(in.strings[i]);
  const std::uint32_t width = in.pixels ? in.pixels->width : in.width;
  const std::uint32_t height = in.pixels ? in.pixels->height : in.height;
  SectionLayout layout;
  if (const char* why = ComputeLayout(strings, width, height, &layout)) {
    *reason = why;
    return -1;
  }
  // Without MFD_ALLOW_SEALING the seals added at the end would be refused.
  const int fd = ::memfd_create("pellavo-editor-section", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(layout.totalBytes)) != 0) {
    if (fd >= 0) ::close(fd);
    *reason = "section";
    return -1;
  }
  // Populated at once: one call gives the section its pages instead of a fault for each. A
  // writer makes the pages as it reaches them, so that what it writes from can be let go first.
  const int populate = in.pixels || !in.write ? MAP_POPULATE : 0;
  // This mapping has to be gone before the seals are added: F_SEAL_WRITE fails while a writable
  // shared mapping exists.
  void* view = ::mmap(nullptr, layout.totalBytes, PROT_READ | PROT_WRITE, MAP_SHARED | populate, fd, 0);
  if (view == MAP_FAILED) {
    ::close(fd);
    *reason = "map";
    return -1;
  }
  auto* base = static_cast<std::uint8_t*>(view);
  Put32(base + 0, kPehMagic);
  Put32(base + 4, 128);
  Put32(base + 8, 1);
  Put32(base + 12, in.flags);
  Put32(base + 16, width);
  Put32(base + 20, height);
  Put32(base + 24, 4 * width);
  Put32(base + 28, 1);
  Put64(base + 32, layout.pixelOffset);
  Put64(base + 40, layout.pixelBytes);
  Put64(base + 48, layout.totalBytes);
  Put32(base + 56, in.srcWidth);
  Put32(base + 60, in.srcHeight);
  // Entry i takes eight bytes from 64 + 8 * i: the offset, then the length in units without the
  // terminator. Terminators need no write, because ftruncate left the new file zeroed.
  for (int i = 0; i < 4; ++i) {
    Put32(base + 64 + 8 * i, static_cast<std::uint32_t>(layout.stringOffsets[i]));
    Put32(base + 68 + 8 * i, static_cast<std::uint32_t>(strings[i].size()));
    std::memcpy(base + layout.stringOffsets[i], strings[i].data(), 2 * strings[i].size());
  }
  std::uint8_t* dst = base + layout.pixelOffset;
  // src stays equal to dst when the writer fills the section, so the alpha conversion runs in
  // place and the plain copy is skipped.
  const std::uint8_t* src = dst;
  if (in.pixels)
    src = in.pixels->bytes.data();
  else if (in.write)
    in.write(dst);
  if (in.hasAlpha)
    WriteStraight(dst, src, static_cast<std::size_t>(width) * height);
  else if (src != dst)
    std::memcpy(dst, src, layout.pixelBytes);
  ::munmap(view, layout.totalBytes);
  // Sealed, the editor maps a file nobody can change or cut under it.
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    ::close(fd);
    *reason = "section";
    return -1;
  }
  *totalBytes = layout.totalBytes;
  return fd;
}

std::vector<std::uint8_t> BuildCopyRewrittenRecord(const std::uint8_t id[16], const std::wstring& path) {
  const std::u16string units = plat::WideToUtf16(path);
  if (units.size() > kMaxStringUnits) return {};
  // 48 header bytes, the path and a two-byte terminator supplied by the zero fill: 10 units make
  // 70 bytes.
  std::vector<std::uint8_t> r(50 + 2 * units.size(), 0);
  Put32(r.data(), kPephMagic);
  Put32(r.data() + 4, 1);
  std::memcpy(r.data() + 8, id, 16);
  Put32(r.data() + 24, 1);
  Put32(r.data() + 32, static_cast<std::uint32_t>(units.size()));
  std::memcpy(r.data() + 48, units.data(), 2 * units.size());
  return r;
}

// *out is written after the last check, so a refused reply leaves it as it was. The sender fields
// are left to AcceptCopyData.
bool ParseReply(std::uintptr_t dwData, const void* data, std::size_t size, ReplyCopy* out) {
  if (dwData != kPepeMagic || !data) return false;
  if (size < 74 || (size & 1)) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (Get32(p) != kPepeMagic || Get32(p + 4) != 1) return false;
  const std::uint32_t type = Get32(p + 24);
  if (type < 1 || type > 4) return false;
  // The units behind the 72-byte header include the terminator, so the stated length must be one
  // less: 80 bytes hold 4 units and need length 3.
  const std::size_t units = (size - 72) / 2;
  const std::uint32_t length = Get32(p + 52);
  if (units < 1 || length != units - 1 || length > kMaxStringUnits) return false;
  std::uint16_t terminator;
  std::memcpy(&terminator, p + 72 + 2ull * length, 2);
  if (terminator != 0) return false;
  out->magic = Get32(p);
  out->version = 1;
  std::memcpy(out->sessionId, p + 8, 16);
  out->type = type;
  out->flags = Get32(p + 28);
  out->w = Get32(p + 32);
  out->h = Get32(p + 36);
  out->saveCount = Get32(p + 40);
  out->elapsedMs = Get32(p + 44);
  out->errorCode = Get32(p + 48);
  out->textLength = length;
  std::memcpy(&out->hwnd, p + 56, 8);
  std::u16string text(length, u'\0');
  std::memcpy(text.data(), p + 72, 2ull * length);
  out->text = plat::Utf16ToWide(text);
  return true;
}

}  // namespace integration
