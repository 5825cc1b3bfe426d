#pragma once
// The pixel and naming work of an editor hand-over: tight BGRA buffers (stride 4 × width),
// quarter turns, the box reduction to the editor's limits, region cuts, and the names and
// folders proposed for the edited copy.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace integration {

constexpr std::uint32_t kEditorMaxSide = 16383;
constexpr std::uint64_t kEditorMaxArea = 100000000ull;

struct PixelBuffer {
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Lower-case text after the file name's last '.'; empty without one.
std::wstring ExtensionOf(const std::wstring& path);
std::wstring StripExtension(const std::wstring& name);
std::wstring SanitizeLeafName(const std::wstring& name);
std::wstring StripEditSuffixes(const std::wstring& name);
// The path's folder (text before the last '/'), empty when there is none.
std::wstring DirectoryOf(const std::wstring& path);
std::wstring FileNameOf(const std::wstring& path);
// The path as it is spelt, with "|l,t,r,b" for a region.
std::wstring SessionKey(const std::wstring& path, bool region, int left, int top, int right, int bottom);
bool IsSlowDecodeExtension(const std::wstring& ext);
// bytes may be null (then only the extension decides).
bool IsLossySource(const std::wstring& ext, const std::uint8_t* bytes, std::size_t size);

bool CopyPixelsTight(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
                     PixelBuffer& out);
bool RotateQuarterTurns(PixelBuffer& image, int quarterTurns);
bool BoxDownscale(PixelBuffer& image, std::uint32_t newWidth, std::uint32_t newHeight);
void FitEditorLimits(std::uint32_t width, std::uint32_t height, std::uint32_t* outWidth, std::uint32_t* outHeight);
// Null on success (the cut replaces `out`), else "region-empty" or "alloc".
const char* CropRegion(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
                       std::uint32_t sourceWidth, std::uint32_t sourceHeight, int left, int top, int right, int bottom,
                       PixelBuffer& out);
void MirrorHorizontal(PixelBuffer& image);
void MirrorVertical(PixelBuffer& image);
// The view's rotation in degrees as quarter turns 0..3, to the nearest one.
int QuarterTurnsOf(int rotationDegrees);

// Temporary or Trash folders ($TMPDIR, /tmp, /var/tmp, $XDG_RUNTIME_DIR, the Trash folders).
bool IsTempOrRecycleFolder(const std::wstring& folder);
// The folder with symbolic links resolved; the input when that fails.
std::wstring LongPathOf(const std::wstring& path);
// XDG_PICTURES_DIR; empty when unknown.
std::wstring PicturesFolder();
// The folder exists and this user may create files in it (effective ids).
bool FolderWritable(const std::wstring& folder);

}  // namespace integration
