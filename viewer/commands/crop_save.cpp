#include "viewer/commands/crop_save.h"

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "platform/fs/file_api.h"
#include "platform/fs/temp_owner.h"
#include "platform/win/last_error.h"
#include "viewer/commands/safe_save.h"
#include "viewer/metadata/edit/metadata_location.h"
#include "viewer/metadata/edit/tiff_structure.h"
#include "viewer/metadata/side_info.h"
#include "viewer/output/safe_output.h"

namespace commands {

using output::kOutBmp;
using output::OutputFormat;

namespace {

// MCU sizes by TurboJPEG subsampling value 0..8; only the first TJ_NUMSAMP are the library's.
constexpr int kMcuW[9] = {8, 16, 16, 8, 8, 32, 8, 32, 16};
constexpr int kMcuH[9] = {8, 8, 16, 8, 16, 8, 32, 16, 32};

CropSaveResult Fail(const char* why) {
  CropSaveResult r;
  r.detail = why;
  return r;
}

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The finished temporary file takes the target's name.
bool Replace(const std::wstring& temp, const std::wstring& target) { return metadata::ReplaceFile(temp, target, 0); }

// Writes the bytes to a new temporary file (never an existing one) and replaces the target.
// Where the file system allows, the temporary file has no name until it is complete.
bool WriteThroughTemp(const std::wstring& outPath, const unsigned char* data, unsigned long size) {
  const std::size_t slash = outPath.rfind(L'/');
  const std::wstring folder = slash == std::wstring::npos ? L"." : slash == 0 ? L"/" : outPath.substr(0, slash);
  std::wstring temp;
  HANDLE h = plat::CreateUnnamedFile(folder);
  if (h != INVALID_HANDLE_VALUE) {
    if (!commands::WriteAll(h, data, size)) {
      CloseHandle(h);
      return false;
    }
    temp = commands::NameUnnamedTemp(h, outPath);
    if (temp.empty()) return false;
  } else {
    if (GetLastError() != ERROR_NOT_SUPPORTED) return false;
    temp = TempSiblingPath(outPath);
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    plat::NoteTempFile(temp);
    const bool written = commands::WriteAll(h, data, size);
    CloseHandle(h);
    if (!written) {
      DeleteFileW(temp.c_str());
      return false;
    }
  }
  if (Replace(temp, outPath)) return true;
  DeleteFileW(temp.c_str());
  return false;
}

void StoreU16(unsigned char* p, bool little, std::uint16_t v) {
  p[little ? 0 : 1] = static_cast<unsigned char>(v);
  p[little ? 1 : 0] = static_cast<unsigned char>(v >> 8);
}

void StoreU32(unsigned char* p, bool little, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[little ? i : 3 - i] = static_cast<unsigned char>(v >> (8 * i));
}

// The size tags the cut's EXIF block already holds take the cut's width and height, in the
// cut's own bytes before they are written: an entry of one value keeps its four-byte field,
// SHORT while the value fits, else LONG; none is added. So the new file is written once, and
// no edit of it (with the backup copy an edit of a user's file makes) follows. True when a tag
// was set.
bool SetSizeTags(unsigned char* jpeg, unsigned long size, int width, int height) {
  metadata::MetadataLocation where;
  if (!metadata::WalkJpeg(jpeg, size, where) || !where.hasExif || where.tiffOffset + where.tiffLength > size)
    return false;
  unsigned char* block = jpeg + where.tiffOffset;
  metadata::TiffStructure t;
  if (!metadata::ParseTiff(block, where.tiffLength, t, false) || (t.exifPointerSeen && !t.exif.present)) return false;
  bool set = false;
  const auto put = [&](const metadata::IfdRecord& ifd, std::uint16_t tag, std::uint32_t value) {
    const metadata::IfdEntry* e = metadata::FindEntry(ifd, tag);
    if (!e || e->count != 1 || e->entryPos + 12 > where.tiffLength) return;
    unsigned char* entry = block + e->entryPos;
    if (e->type == metadata::kShort && value <= 0xFFFF) {
      StoreU16(entry + 8, t.littleEndian, static_cast<std::uint16_t>(value));
      StoreU16(entry + 10, t.littleEndian, 0);
    } else {
      StoreU16(entry + 2, t.littleEndian, metadata::kLong);
      StoreU32(entry + 8, t.littleEndian, value);
    }
    set = true;
  };
  const std::uint32_t w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  if (t.exif.present) {
    put(t.exif, 0xA002, w);
    put(t.exif, 0xA003, h);
  }
  put(t.ifd0, 0x0100, w);
  put(t.ifd0, 0x0101, h);
  return set;
}

}  // namespace

std::wstring TempSiblingPath(const std::wstring& target) { return output::MakeTempSiblingPath(target); }

CropSaveResult CropJpegLossless(const std::uint8_t* jpeg, std::size_t size, int left, int top, int right, int bottom,
                                const std::wstring& outPath) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!jpeg || size < 4 || outPath.empty()) return Fail("bad-args");
  tjhandle tj = tjInitTransform();
  if (!tj) return Fail("tj-init-failed");
  int W = 0, H = 0, subsamp = -1, colorspace = 0;
  if (tjDecompressHeader3(tj, jpeg, static_cast<unsigned long>(size), &W, &H, &subsamp, &colorspace) != 0 || W <= 0 ||
      H <= 0) {
    tjDestroy(tj);
    return Fail("header-parse-failed");
  }
  if (subsamp < 0 || subsamp >= TJ_NUMSAMP || subsamp > 8) {
    tjDestroy(tj);
    return Fail("subsamp-unknown");
  }
  const int mw = kMcuW[subsamp], mh = kMcuH[subsamp];
  left = std::clamp(left, 0, W);
  right = std::clamp(right, 0, W);
  top = std::clamp(top, 0, H);
  bottom = std::clamp(bottom, 0, H);
  if (!(left < right && top < bottom)) {
    tjDestroy(tj);
    return Fail("empty-rect");
  }
  const int x = left / mw * mw, y = top / mh * mh;
  const int rx = (right + mw - 1) / mw * mw, by = (bottom + mh - 1) / mh * mh;
  const int width = std::min(W, rx) - x, height = std::min(H, by) - y;
  if (width < 16 || height < 16) {
    tjDestroy(tj);
    return Fail("too-small");
  }
  tjtransform xf{};
  xf.r.x = x;
  xf.r.y = y;
  xf.r.w = width;
  xf.r.h = height;
  xf.op = TJXOP_NONE;
  xf.options = TJXOPT_CROP;
  // The output goes into one buffer of its largest size (the cut's worst-case coding plus every
  // marker of the source), which the system maps only as far as it is written: growing from a
  // small buffer would copy and fault in the output several times over. Should it still be too
  // small (an unusual component layout), the library's growing buffer takes over.
  unsigned long outSize = tjBufSize(width, height, subsamp);
  unsigned char* out = outSize == static_cast<unsigned long>(-1) || outSize > ~0ul - size
                           ? nullptr
                           : tjAlloc(static_cast<int>(std::min<unsigned long>(outSize + size, 0x7FFFFFFF)));
  int rc = -1;
  if (out) {
    outSize = std::min<unsigned long>(outSize + size, 0x7FFFFFFF);
    rc = tjTransform(tj, jpeg, static_cast<unsigned long>(size), 1, &out, &outSize, &xf, TJFLAG_NOREALLOC);
    if (rc != 0 && tjGetErrorCode(tj) != TJERR_WARNING) {
      tjFree(out);
      out = nullptr;
    }
  }
  if (!out) {
    outSize = 0;
    rc = tjTransform(tj, jpeg, static_cast<unsigned long>(size), 1, &out, &outSize, &xf, 0);
  }
  if (rc != 0) {
    if (tjGetErrorCode(tj) == TJERR_WARNING && out && outSize > 0) {
      perf::Log("cropsave", "jpeg transform warning-ok %s", tjGetErrorStr2(tj));
    } else {
      perf::Log("cropsave", "jpeg transform FAIL %s", tjGetErrorStr2(tj));
      if (out) tjFree(out);
      tjDestroy(tj);
      return Fail("transform-failed");
    }
  }
  tjDestroy(tj);
  if (!out || outSize == 0) return Fail("transform-failed");
  const bool dimsUpdated = SetSizeTags(out, outSize, width, height);
  if (!WriteThroughTemp(outPath, out, outSize)) {
    tjFree(out);
    return Fail("write-failed");
  }
  tjFree(out);
  CropSaveResult r;
  r.ok = true;
  r.x = x;
  r.y = y;
  r.width = r.outWidth = width;
  r.height = r.outHeight = height;
  r.lossless = true;
  r.exifDimsUpdated = dimsUpdated;
  r.detail = "jpeg-lossless";
  perf::Log("cropsave", "jpeg src=%dx%d subsamp=%d mcu=%dx%d req=(%d,%d,%d,%d) snap=(%d,%d %dx%d) out=%luB exif=%d %.1fms",
            W, H, subsamp, mw, mh, left, top, right, bottom, x, y, width, height, outSize, r.exifDimsUpdated ? 1 : 0,
            MsSince(t0));
  return r;
}

CropSaveResult CropReencode(const std::uint8_t* bytes, std::size_t size, const wchar_t* nameHint, int left, int top,
                            int right, int bottom, OutputFormat format, const std::wstring& outPath) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!bytes || size == 0 || outPath.empty()) return Fail("bad-args");
  vrellcore::DecodeThreadContext& dc = vrellcore::ThreadDecodeContext();
  struct Restore {
    ~Restore() { vrellcore::ResetThreadColorDeferral(); }
  } restore;
  dc.colorMode = format == kOutBmp ? vrellcore::SrgbArtifact : vrellcore::StashIcc;
  dc.stashedIcc.clear();
  vrellcore::ImageData image;
  if (!vrellcore::LoadImageFromMemory(bytes, size, 0, 0, vrellcore::ScaleMode::Cover, image, nullptr, nullptr, nameHint) ||
      !image.IsValid()) {
    return Fail("decode-failed");
  }
  std::vector<std::uint8_t> icc = std::move(dc.stashedIcc);
  vrellcore::ResetThreadColorDeferral();
  left = std::clamp(left, 0, static_cast<int>(image.width));
  right = std::clamp(right, 0, static_cast<int>(image.width));
  top = std::clamp(top, 0, static_cast<int>(image.height));
  bottom = std::clamp(bottom, 0, static_cast<int>(image.height));
  const int width = right - left, height = bottom - top;
  if (width < 16 || height < 16) return Fail("too-small");
  vrellcore::ImageData cut;
  const size_t stride = static_cast<size_t>(width) * 4;
  cut.pixels.reset(new (std::nothrow) std::uint8_t[stride * static_cast<size_t>(height)]);
  if (!cut.pixels) return Fail("out-of-memory");
  cut.width = cut.srcWidth = static_cast<uint32_t>(width);
  cut.height = cut.srcHeight = static_cast<uint32_t>(height);
  cut.stride = static_cast<uint32_t>(stride);
  for (int row = 0; row < height; ++row)
    std::memcpy(cut.pixels.get() + stride * static_cast<size_t>(row),
                image.pixels.get() + static_cast<size_t>(top + row) * image.stride + static_cast<size_t>(left) * 4, stride);
  const uint32_t orientation = image.orientation;
  cut.orientation = orientation;
  if (orientation != 1) cut.ApplyOrientation();
  const std::wstring temp = TempSiblingPath(outPath);
  // The last candidate comes unchecked: a name that is taken is never written over.
  if (GetFileAttributesW(temp.c_str()) != INVALID_FILE_ATTRIBUTES) return Fail("write-failed");
  std::wstring error;
  if (!output::WriteImageFile(cut, temp, format, 100, true, error, icc.empty() ? nullptr : &icc)) {
    DeleteFileW(temp.c_str());
    perf::Log("cropsave", "pixel encode FAIL %ls", error.c_str());
    return Fail("encode-failed");
  }
  // The encoder names its own file: it is noted for the sweep until it takes the target's name.
  plat::NoteTempFile(temp);
  if (!Replace(temp, outPath)) {
    DeleteFileW(temp.c_str());
    return Fail("write-failed");
  }
  CropSaveResult r;
  r.ok = true;
  r.x = left;
  r.y = top;
  r.width = width;
  r.height = height;
  r.outWidth = static_cast<int32_t>(cut.width);
  r.outHeight = static_cast<int32_t>(cut.height);
  r.detail = "pixel";
  perf::Log("cropsave", "pixel src=%ux%u rect=(%d,%d %dx%d) fmt=%d orient=%u %.1fms", image.width, image.height, left,
            top, width, height, static_cast<int>(format), orientation, MsSince(t0));
  return r;
}

}  // namespace commands
