// The editor's side of a viewer session's hand-over: the inherited, sealed memory file of the
// PEH1 layout is mapped read-only, one copy of its header is checked field by field, and the
// pixels and strings are copied into the session before the mapping and the descriptor go.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <new>

#include "editor/base/editor_log.h"
#include "editor/base/editor_path.h"
#include "editor/base/wide_format.h"
#include "editor/document/image_writer.h"
#include "editor/session/session_link.h"
#include "platform/text/text.h"

namespace {

// Compared as a 32-bit number in the machine's own byte order, not as four characters.
constexpr std::uint32_t kMagic = 0x50454831;  // "PEH1"
// The smallest header accepted. A sender may declare a larger one, and strings and pixels must
// then start after the declared size.
constexpr std::uint32_t kHeaderBytes = 128;
constexpr std::uint64_t kMaxTotal = 0x80000000ull;
// A full row at this width is 4 × 16383 = 65532 bytes, so kMaxStride leaves room for row padding.
constexpr std::uint32_t kMaxSide = 16383;
constexpr std::uint32_t kMaxStride = 131072;
constexpr std::uint32_t kMaxSourceSide = 1048576;
// Counted in UTF-16 units without the terminator, so the longest string takes 2 × 32767 + 2 =
// 65536 bytes.
constexpr std::uint32_t kMaxChars = 32767;
constexpr int kNeededSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// offset counts bytes from the start of the mapping and chars counts UTF-16 units without the
// terminator. When chars is 0 the string is empty and offset is ignored.
struct StringRef {
  std::uint32_t offset;
  std::uint32_t chars;
};

// The order of the fields leaves no padding: 32 bytes of 32-bit fields, 24 of 64-bit ones, 8 for
// the source size, 32 of references and 32 reserved make 128. A new field has to come out of
// reserved, or the memcpy in Attach reads the others from the wrong places.
struct Header {
  std::uint32_t magic, headerBytes, version, flags, width, height, stride, pixelFormat;
  std::uint64_t pixelOffset, pixelBytes, totalBytes;
  std::uint32_t sourceWidth, sourceHeight;
  StringRef strings[4];
  std::uint8_t reserved[32];
};
static_assert(sizeof(Header) == kHeaderBytes, "the PEH1 header is 128 bytes");

// The mapping and the descriptor, released together.
class SectionView {
 public:
  // Takes ownership of the descriptor, so each return in Attach after the view is built closes it.
  explicit SectionView(int fd) : fd_(fd) {}
  ~SectionView() {
    // view_ is null when Map was never reached and MAP_FAILED when mmap refused; neither may go to
    // munmap.
    if (view_ && view_ != MAP_FAILED) munmap(view_, size_);
    // Descriptors 0 to 2 are the standard streams and stay open even when the section number names
    // one of them.
    if (fd_ > 2) close(fd_);
  }
  // A copy would unmap and close the same resources a second time.
  SectionView(const SectionView&) = delete;
  SectionView& operator=(const SectionView&) = delete;
  bool Map(std::size_t size) {
    size_ = size;
    view_ = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
    return view_ != MAP_FAILED;
  }
  const std::uint8_t* Bytes() const { return static_cast<const std::uint8_t*>(view_); }
  int Fd() const { return fd_; }

 private:
  int fd_;
  void* view_ = nullptr;
  std::size_t size_ = 0;
};

// Range check only; ReadString relies on it before touching the bytes. With offset 128 and chars
// 10 the string ends at 128 + 20 + 2 = 150, which total must reach.
bool RefValid(const StringRef& r, std::uint64_t headerBytes, std::uint64_t total) {
  if (r.chars == 0) return true;
  if (r.chars > kMaxChars || (r.offset & 1) || r.offset < headerBytes) return false;
  // The sum is made in 64 bits, because an offset near the 32-bit limit would otherwise wrap to a
  // small number and pass.
  return static_cast<std::uint64_t>(r.offset) + 2ull * r.chars + 2 <= total;
}

// The string of a checked reference; its terminator must be there and lone surrogates become
// U+FFFD. False when the terminator is missing.
bool ReadString(const std::uint8_t* base, const StringRef& r, std::wstring* out) {
  out->clear();
  if (r.chars == 0) return true;
  std::u16string units(r.chars + 1, u'\0');
  // Copies the terminator along with the text, and copying bytes puts no alignment demand on the
  // source.
  std::memcpy(units.data(), base + r.offset, 2ull * (r.chars + 1));
  if (units[r.chars] != 0) return false;
  units.resize(r.chars);
  *out = plat::Utf16ToWide(units);
  for (wchar_t& c : *out)
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  return true;
}

// Same order as Header::strings, since Attach uses one index for both; the names appear only in
// refusal messages.
const wchar_t* const kRefNames[4] = {L"sourcePath", L"outDir", L"suggestedLeaf", L"displayName"};

}  // namespace

// Returns the code it was given, so a check in Attach can log, answer the viewer and leave in one
// return statement.
int SessionLink::Reject(int code, const wchar_t* format, ...) const {
  wchar_t detail[1024];
  va_list args;
  va_start(args, format);
  const std::size_t n = editorfmt::FormatCut(detail, 1024, format, args);
  va_end(args);
  // The formatter's result is capped at the last element, so a detail that fills the buffer still
  // ends in a zero.
  detail[n < 1024 ? n : 1023] = 0;
  editorlog::Log(L"[Host] PEP 거부 — %s (코드 %d)", detail, code);
  if (replyWindow != 0)
    Reply(nullptr, ReplyKind::Error, 0, 0, 0, 0, static_cast<std::uint32_t>(code), nullptr, std::wstring());
  return code;
}

// The checks build on each other: arguments, descriptor, header, strings, then the pixel copy.
// Each later step uses values that an earlier one has bounded, so moving a check down can expose
// arithmetic or a read that depends on it.
int SessionLink::Attach(EditorSession& out) const {
  if (version != 1) return Reject(3, L"--pep %u ≠ %u", version, 1u);
  if (!idValid) return Reject(2, L"--session 이 16진수 32자가 아니다");
  // The upper bound is the largest int, so the cast below cannot turn the number into a negative
  // descriptor.
  if (section == 0 || section == UINT64_MAX || section > 0x7FFFFFFF) return Reject(2, L"--section 이 없다");
  if (replyWindow == 0 || replyPid == 0) return Reject(2, L"--reply-hwnd/--reply-pid 가 없다");
  SectionView view(static_cast<int>(section));
  struct stat st {};
  if (fstat(view.Fd(), &st) != 0) return Reject(4, L"MapViewOfFile 실패 err=%lu", static_cast<unsigned long>(errno));
  if (!S_ISREG(st.st_mode)) return Reject(4, L"MapViewOfFile 실패 err=%lu", 6ul);
  // Sealed, the viewer can neither change nor cut what the editor reads.
  const int seals = fcntl(view.Fd(), F_GET_SEALS);
  // All three seals are required and additional ones are accepted. A file that cannot be sealed
  // makes fcntl return -1, which the message shows as 0x0.
  if (seals < 0 || (seals & kNeededSeals) != kNeededSeals)
    return Reject(4, L"섹션 봉인 0x%X — SHRINK·GROW·WRITE 가 아니다", static_cast<unsigned>(seals < 0 ? 0 : seals));
  const std::size_t mapped = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so this case gets its own message first.
  if (mapped == 0) return Reject(4, L"매핑 크기 0");
  if (!view.Map(mapped)) return Reject(4, L"MapViewOfFile 실패 err=%lu", static_cast<unsigned long>(errno));
  if (mapped < kHeaderBytes) return Reject(4, L"매핑 %zu 바이트 < 헤더 %zu", mapped, static_cast<std::size_t>(kHeaderBytes));
  const std::uint8_t* base = view.Bytes();
  Header h;
  std::memcpy(&h, base, sizeof h);
  if (h.magic != kMagic) return Reject(4, L"magic 0x%08X ≠ PEH1", h.magic);
  if (h.version != 1) return Reject(3, L"헤더 version %u ≠ %u", h.version, 1u);
  // Sizes above 128 are accepted in steps of 8: 136 passes, 130 does not.
  if (h.headerBytes < kHeaderBytes || h.headerBytes % 8 != 0 || h.headerBytes > mapped)
    return Reject(4, L"headerBytes %u", h.headerBytes);
  // The total may be smaller than the mapping, and bytes past it are ignored. The pixel and string
  // ranges below are measured against this total, which is why it must first be held within the
  // mapping.
  if (h.totalBytes < h.headerBytes || h.totalBytes > kMaxTotal || h.totalBytes > mapped)
    return Reject(4, L"totalBytes %llu (매핑 %zu, 상한 %llu)", static_cast<unsigned long long>(h.totalBytes), mapped,
                  static_cast<unsigned long long>(kMaxTotal));
  if (h.pixelFormat != 1) return Reject(4, L"pixelFormat %u", h.pixelFormat);
  if (h.width < 1 || h.height < 1 || h.width > kMaxSide || h.height > kMaxSide)
    return Reject(4, L"크기 %ux%u (상한 %u)", h.width, h.height, kMaxSide);
  if (h.sourceWidth < 1 || h.sourceHeight < 1 || h.sourceWidth > kMaxSourceSide || h.sourceHeight > kMaxSourceSide)
    return Reject(4, L"원본 크기 %ux%u", h.sourceWidth, h.sourceHeight);
  // Rows may carry padding. A width of 100 needs 400 bytes, so 400 and 416 pass while 402 fails
  // the multiple-of-4 test.
  if (h.stride < 4ull * h.width || h.stride % 4 != 0 || h.stride > kMaxStride)
    return Reject(4, L"stride %u (폭 %u)", h.stride, h.width);
  const std::uint64_t rowsBytes = static_cast<std::uint64_t>(h.stride) * h.height;
  if (h.pixelBytes != rowsBytes)
    return Reject(4, L"pixelBytes %llu ≠ stride×height %llu", static_cast<unsigned long long>(h.pixelBytes),
                  static_cast<unsigned long long>(rowsBytes));
  // pixelBytes is at most 131072 × 16383, so the sum cannot wrap once the offset is below 2^63.
  if (h.pixelOffset < h.headerBytes || h.pixelOffset % 4 != 0 || h.pixelOffset > h.totalBytes ||
      h.pixelBytes > h.totalBytes - h.pixelOffset)
    return Reject(4, L"pixelOffset %llu + pixelBytes %llu > totalBytes %llu", static_cast<unsigned long long>(h.pixelOffset),
                  static_cast<unsigned long long>(h.pixelBytes), static_cast<unsigned long long>(h.totalBytes));
  std::wstring strings[4];
  for (int i = 0; i < 4; ++i) {
    const StringRef& r = h.strings[i];
    if (!RefValid(r, h.headerBytes, h.totalBytes) || !ReadString(base, r, &strings[i]))
      return Reject(4, L"%s 참조 (offset %u chars %u)", kRefNames[i], r.offset, r.chars);
  }
  const std::wstring& sourcePath = strings[0];
  const std::wstring& outDir = strings[1];
  const std::wstring& proposed = strings[2];
  if (outDir.empty() || outDir[0] != L'/') return Reject(4, L"outDir 이 비었거나 상대 경로 '%s'", outDir.c_str());
  // Either kind of separator is refused so the name cannot lead out of outDir. A bare ".." gets
  // past this line, but SanitizeLeaf trims it to nothing and the empty test refuses it.
  if (proposed.empty() || proposed.find_first_of(L"\\/") != std::wstring::npos)
    return Reject(4, L"suggestedLeaf '%s'", proposed.c_str());
  const std::wstring leaf = editorpath::SanitizeLeaf(proposed);
  if (leaf.empty()) return Reject(4, L"suggestedLeaf 가 정제 뒤 비었다 '%s'", proposed.c_str());
  // Tested on the cleaned name, because trimming can change the ending: "a.png." becomes "a.png".
  if (ImageWriter::FormatFromExtension(leaf) == ImageWriter::kUnknown)
    return Reject(4, L"suggestedLeaf 확장자를 모른다 '%s'", leaf.c_str());
  // The comparison also uses the cleaned name, since cleaning may turn a different proposal into
  // the name of the source itself.
  const std::wstring joined = editorpath::JoinPath(outDir, leaf);
  if (!sourcePath.empty() && editorpath::SameFile(joined, sourcePath))
    return Reject(4, L"제안 경로가 원본과 같다 '%s'", joined.c_str());
  const std::size_t row = 4 * static_cast<std::size_t>(h.width);
  SBgraImage image;
  try {
    // At the largest size this is 4 × 16383 × 16383 = 1073610756 bytes, so running out of memory
    // is a real case and is reported as code 5.
    image.pixels.resize(row * h.height);
  } catch (const std::bad_alloc&) {
    return Reject(5, L"픽셀 버퍼 %ux%u 메모리 부족", h.width, h.height);
  }
  image.width = static_cast<int>(h.width);
  image.height = static_cast<int>(h.height);
  image.stride = static_cast<int>(row);
  image.hasAlpha = (h.flags & 1) != 0;
  const std::uint8_t* pixels = base + h.pixelOffset;
  // The copy is always tightly packed. With width 100 and stride 416, the row loop takes 400 bytes
  // and skips 16 each time; equal strides need just one copy.
  if (h.stride == row) {
    std::memcpy(image.pixels.data(), pixels, row * h.height);
  } else {
    for (std::uint32_t y = 0; y < h.height; ++y)
      std::memcpy(image.pixels.data() + y * row, pixels + static_cast<std::size_t>(y) * h.stride, row);
  }
  // Without the alpha flag the fourth byte of each pixel is forced to opaque, whatever the sender
  // left there.
  if (!image.hasAlpha)
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  if (!image.Valid()) return Reject(4, L"픽셀 사본이 무효 %ux%u", h.width, h.height);
  if (leaf != proposed) editorlog::Log(L"[Host] PEP 제안 이름 정제 '%s' → '%s'", proposed.c_str(), leaf.c_str());
  // out is first written here, after the last refusal, so a failed Attach leaves the caller's
  // session as it was.
  out.image = std::move(image);
  out.sourcePath = sourcePath;
  out.outDir = outDir;
  out.suggestedLeaf = leaf;
  out.displayName = strings[3].empty() ? leaf : strings[3];
  out.outputPath = editorpath::EditOutputPath(outDir, leaf);
  out.flags = h.flags;
  out.sourceWidth = h.sourceWidth;
  out.sourceHeight = h.sourceHeight;
  // The stride logged is that of the packed copy, not the header's, and alpha is read from
  // out.image because image has been moved from.
  editorlog::Log(L"[Host] PEP 가져옴 %ux%u stride=%u 알파=%d 원본=%ux%u 플래그=0x%X 저장=%s 이름=%s 원본경로=%s", h.width,
                 h.height, static_cast<unsigned>(row), out.image.hasAlpha ? 1 : 0, h.sourceWidth, h.sourceHeight, h.flags,
                 out.outputPath.c_str(), out.displayName.c_str(), sourcePath.empty() ? L"(없음)" : sourcePath.c_str());
  return 0;
}
