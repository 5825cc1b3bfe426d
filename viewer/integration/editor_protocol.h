#pragma once
// The viewer's half of the editor session protocol: the editor's arguments, the sealed PEH1
// memory file, the PEPH notification record and the first acceptance rules of a PEPE reply.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/integration/editor_prepare.h"

namespace integration {

constexpr std::uint32_t kPehMagic = 0x50454831;   // "PEH1"
constexpr std::uint32_t kPephMagic = 0x50455048;  // "PEPH"
constexpr std::uint32_t kPepeMagic = 0x50455045;  // "PEPE"
constexpr std::uint64_t kMaxSectionBytes = 0x80000000ull;
constexpr std::uint32_t kMaxStringUnits = 32767;
// The descriptors the editor inherits.
constexpr int kSectionFd = 3;
constexpr int kSessionFd = 4;

// 32 lower-case hexadecimal digits, byte 0 first.
std::string FormatSessionId(const std::uint8_t id[16]);

struct EditorArgs {
  std::string exe;
  std::uint8_t id[16] = {};
  std::uint64_t replyWindow = 0;
  std::uint32_t replyPid = 0;
  bool topmost = false;
  std::string lang;
};
// argv of the editor, the executable first.
std::vector<std::string> BuildEditorArgv(const EditorArgs& a);

struct SectionLayout {
  std::uint64_t stringOffsets[4] = {};
  std::uint64_t pixelOffset = 0;
  std::uint64_t pixelBytes = 0;
  std::uint64_t totalBytes = 0;
};
// Null with the layout, else "string-too-long" or "too-large".
const char* ComputeLayout(const std::u16string strings[4], std::uint32_t width, std::uint32_t height, SectionLayout* out);

struct SectionInput {
  const PixelBuffer* pixels = nullptr;  // premultiplied BGRA, tight
  // Without a buffer: the size and the writer of its width × height premultiplied BGRA pixels,
  // tight, straight into the section, whose pages the writer makes as it goes.
  std::uint32_t width = 0, height = 0;
  std::function<void(std::uint8_t* dst)> write;
  bool hasAlpha = false;
  std::uint32_t flags = 0;
  std::uint32_t srcWidth = 0;
  std::uint32_t srcHeight = 0;
  std::wstring strings[4];  // sourcePath, outDir, suggestedLeaf, displayName
};
// A sealed memory file (SHRINK, GROW, WRITE, SEAL) holding the section; close-on-exec.
// -1 with *reason: "string-too-long", "too-large", "section", "map".
int CreateSection(const SectionInput& in, std::uint64_t* totalBytes, const char** reason);

// The PEPH record for one rewritten file; empty when the path is longer than 32767 units.
std::vector<std::uint8_t> BuildCopyRewrittenRecord(const std::uint8_t id[16], const std::wstring& path);

// A PEPE reply as the viewer keeps it.
struct ReplyCopy {
  std::uint32_t magic = 0, version = 0;
  std::uint8_t sessionId[16] = {};
  std::uint32_t type = 0, flags = 0, w = 0, h = 0, saveCount = 0, elapsedMs = 0, errorCode = 0, textLength = 0;
  std::uint64_t hwnd = 0;
  std::wstring text;
  std::uint32_t senderPid = 0;
  std::uint64_t senderWindow = 0;
};
// Rules 1 to 5 of a reply (size, magic, version, type, text); false refuses it.
bool ParseReply(std::uintptr_t dwData, const void* data, std::size_t size, ReplyCopy* out);

}  // namespace integration
