#include "shell/thumbnail/provider.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/decode/image_data.h"
#include "core/ugoira/ugoira.h"
#include "platform/text/text.h"
#include "shell/thumbnail/cover.h"

namespace vrellshell {

namespace {

constexpr uint64_t kMaxStream = 0x20000000;  // 512 MiB
constexpr uint32_t kReadStep = 0x100000;     // 1 MiB
constexpr uint32_t kDefaultSide = 96;
constexpr uint32_t kMaxSide = 2048;

bool Failed(int32_t hr) { return hr < 0; }

}  // namespace

std::atomic<int32_t>& ObjectCount() {
  static std::atomic<int32_t> count{0};
  return count;
}

std::atomic<int32_t>& LockCount() {
  static std::atomic<int32_t> count{0};
  return count;
}

ThumbnailProvider::ThumbnailProvider() {
  // The zipped-frame animations decode through the archive layer's reader, installed in the
  // core's seam once per process.
  static const bool ugoira = (vrellcore::RegisterUgoiraReader(), true);
  (void)ugoira;
  ObjectCount().fetch_add(1);
}

ThumbnailProvider::~ThumbnailProvider() { ObjectCount().fetch_sub(1); }

uint32_t ThumbnailProvider::AddRef() { return refCount_.fetch_add(1) + 1; }

uint32_t ThumbnailProvider::Release() {
  const uint32_t left = refCount_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

int32_t ThumbnailProvider::Initialize(const PellavoShellStream* stream) {
  if (!stream || !stream->read) return PELLAVOSHELL_E_POINTER;
  if (initialised_) return PELLAVOSHELL_E_ALREADY_INITIALIZED;
  uint64_t reported = 0;
  if (stream->stat) {
    const char* name = nullptr;
    uint64_t size = 0;
    if (!Failed(stream->stat(stream->user, &name, &size))) {
      if (name) extension_ = ExtensionOf(plat::Utf8ToWide(name));
      // The size only sizes the buffer (one past kMaxStream is not reserved for): an archive
      // of any size is opened from its file below, and what is read into memory stops at
      // kMaxStream whatever was reported.
      if (size <= kMaxStream) reported = size;
    }
  }
  try {
    data_.clear();
    // One step beyond the reported size, so that the last read, which finds the end, needs
    // no second buffer and no copy of everything read before it.
    const uint64_t room = std::min<uint64_t>(reported + kReadStep, kMaxStream);
    if (reported != 0 && room > data_.capacity()) data_.reserve(static_cast<size_t>(room));
    for (;;) {
      const size_t n = data_.size();
      if (n >= kMaxStream) return PELLAVOSHELL_E_FAIL;
      const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(kMaxStream - n, kReadStep));
      data_.resize(n + chunk);
      uint32_t got = 0;
      const int32_t hr = stream->read(stream->user, data_.data() + n, chunk, &got);
      data_.resize(n + std::min(got, chunk));
      if (Failed(hr)) return hr;
      // An archive other than a tar (which is scanned in memory) is opened from its file, and
      // a PSD is read from its file for the box, whatever its size.
      if (n == 0 && stream->path && *stream->path) {
        if (HasArchiveSignature(data_.data(), data_.size())) {
          archivePath_ = stream->path;
          break;
        }
        if (HasPsdSignature(data_.data(), data_.size())) {
          psdPath_ = stream->path;
          break;
        }
      }
      if (got == 0 || hr == PELLAVOSHELL_S_FALSE) break;
    }
  } catch (const std::bad_alloc&) {
    data_.clear();
    data_.shrink_to_fit();
    return PELLAVOSHELL_E_OUTOFMEMORY;
  }
  if (data_.empty()) return PELLAVOSHELL_E_FAIL;
  initialised_ = true;
  return PELLAVOSHELL_S_OK;
}

int32_t ThumbnailProvider::GetThumbnail(uint32_t side, PellavoShellBitmap** bitmap, int32_t* alphaType) {
  if (!bitmap || !alphaType) return PELLAVOSHELL_E_POINTER;
  *bitmap = nullptr;
  *alphaType = PELLAVOSHELL_ALPHA_UNKNOWN;
  if (!initialised_ || data_.empty()) return PELLAVOSHELL_E_UNEXPECTED;
  if (side == 0) side = kDefaultSide;
  side = std::min(side, kMaxSide);
  vrellcore::ImageData image;
  bool decoded = false;
  if (!archivePath_.empty())
    decoded = ArchiveFileCover(archivePath_, side, image);
  else if (!psdPath_.empty())
    decoded = PsdFileThumbnail(psdPath_, side, extension_, kMaxStream, image);
  else
    decoded = DecodeThumbnail(data_.data(), data_.size(), side, extension_,
                              IsArchiveData(data_.data(), data_.size(), extension_), image);
  if (!decoded || !image.IsValid()) return PELLAVOSHELL_E_FAIL;
  image.ApplyOrientation();
  image.DownscaleToMaxSide(side);
  if (!image.IsValid()) return PELLAVOSHELL_E_OUTOFMEMORY;
  const uint64_t row = static_cast<uint64_t>(image.width) * 4;
  auto* out = static_cast<PellavoShellBitmap*>(std::calloc(1, sizeof(PellavoShellBitmap)));
  if (!out) return PELLAVOSHELL_E_OUTOFMEMORY;
  out->pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(row * image.height)));
  if (!out->pixels) {
    std::free(out);
    return PELLAVOSHELL_E_OUTOFMEMORY;
  }
  out->width = image.width;
  out->height = image.height;
  out->stride = static_cast<uint32_t>(row);
  for (uint32_t y = 0; y < image.height; ++y)
    std::memcpy(out->pixels + y * row, image.pixels.get() + static_cast<uint64_t>(y) * image.stride, row);
  *bitmap = out;
  *alphaType = PELLAVOSHELL_ALPHA_ARGB;
  return PELLAVOSHELL_S_OK;
}

}  // namespace vrellshell
