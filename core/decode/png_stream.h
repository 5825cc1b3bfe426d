#pragma once
// A still PNG file decoded while it is read: the file comes through a small buffered
// stream, its rows are decoded one at a time (8-bit RGB and RGBA inflated on the calling
// thread and unfiltered on a second one, png_scanlines.h; every other kind by libspng),
// and each row goes straight into the reduced picture that still covers the box
// (png_reduce.h), reduced beside the decode on that second thread (png_row_pipe.h).
// Neither the whole file nor the full-size picture is ever held. An animated PNG gives its
// default image, marked animated, as the whole decode does: its frames are the animation
// stream's. Files the row route cannot serve as the whole decode would (interlaced, HDR or
// ICC-described, 16-bit with a stated gamma, larger than the platform route's sides, or not
// at least twice the box) are left to the whole-file decode.
#include <cstdint>
#include <string>

#include "core/decode/cancel.h"
#include "core/decode/image_data.h"

namespace vrellcore {

enum class StreamedPng {
  NotTaken,   // not a file this route serves: nothing decoded, the whole-file decode follows
  Decoded,    // out holds the reduced picture
  Failed,     // the file is cut short or damaged: out unchanged
  Cancelled,  // the token said cancelled: out unchanged
};

// `path` is a plain file (not an archive entry) and `ext` its lower-case extension.
StreamedPng DecodePngFileStreamed(const std::wstring& path, const std::wstring& ext, uint32_t maxW, uint32_t maxH,
                                  ImageData& out, DecodeStats* stats, const CancelToken* cancel);

// The buffered input the decoder reads through: exactly `length` bytes at a time from the
// file's current offset, in reads of kPiece bytes. Like the whole-file decoder's window
// it hands out only the chunks the pixels need (the signature, IHDR, PLTE, tRNS, IDAT,
// IEND and any other critical chunk); other ancillary chunks are stepped over unread.
// Exposed for tests.
class PngFileStream {
 public:
  static constexpr uint64_t kPiece = 262144;
  PngFileStream(int fd, const CancelToken* cancel);
  ~PngFileStream();
  PngFileStream(const PngFileStream&) = delete;
  PngFileStream& operator=(const PngFileStream&) = delete;
  // False on a read past the end of the file (a cut file), a read error or a cancelled token.
  bool Read(uint8_t* dest, uint64_t length);
  uint64_t bytesRead() const { return fileBytes_; }
  uint64_t mostBuffered() const { return kPiece; }

 private:
  bool Take(uint8_t* dest, uint64_t length);  // raw bytes, no chunk rules
  bool Skip(uint64_t length);
  bool Fill();
  int fd_;
  const CancelToken* cancel_;
  uint8_t* buf_;
  uint64_t have_ = 0, at_ = 0;
  uint64_t pos_ = 0;        // stream offset of the next byte handed out or skipped
  uint64_t chunkLeft_ = 0;  // bytes of the current chunk not yet handed out
  uint64_t fileBytes_ = 0;
};

}  // namespace vrellcore
