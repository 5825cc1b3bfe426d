/*
 * Encodes a picture to JPEG XL in memory with libjxl and hands the finished bytes to
 * WriteEncodedFile, so a failed encode never touches the output path. The pixels become straight
 * RGBA, or RGB when alpha is not wanted or says nothing. A single ok flag then carries through the
 * libjxl steps, each of which runs while the earlier ones succeeded. Encoder and runner are
 * released at one place before the result is looked at.
 */
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include "viewer/output/image_convert.h"
#include "viewer/output/platform_encoder.h"

namespace output {

// Two straight lines that meet at quality 90, where both give distance 1.0. Quality 100 gives 0,
// 95 gives 0.5, 89 about 1.157 and 1 about 15.0.
float JxlDistance(int quality) {
  if (quality >= 90) return float(100 - quality) * 0.1f;
  return 1.0f + float(90 - quality) * 0.15730338f;
}

bool EncodeJxl(const vrellcore::ImageData& image, const std::wstring& path, int quality, bool alphaAsked,
               const std::vector<std::uint8_t>& icc, std::wstring& error) {
  std::vector<std::uint8_t> pixels = ToStraightRgba(image);
  if (pixels.empty()) {
    error = L"JXL 인코딩 실패";
    return false;
  }
  bool alpha = alphaAsked;
  // An alpha channel that is opaque everywhere says nothing and doubles libjxl's work.
  if (alpha) {
    bool opaque = true;
    for (size_t i = 3; i < pixels.size() && opaque; i += 4) opaque = pixels[i] == 255;
    alpha = !opaque;
  }
  if (!alpha) {
    size_t j = 0;
    // Packs RGBA to RGB inside the same buffer. The write position j never passes the read
    // position i (pixel 1 is read at 4 and written at 3), so no unread byte is overwritten.
    for (size_t i = 0; i < pixels.size(); i += 4, j += 3) pixels[j] = pixels[i], pixels[j + 1] = pixels[i + 1], pixels[j + 2] = pixels[i + 2];
    pixels.resize(j);
  }
  JxlEncoder* enc = JxlEncoderCreate(nullptr);
  void* runner = JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
  std::vector<std::uint8_t> out;
  bool ok = enc && runner && JxlEncoderSetParallelRunner(enc, JxlThreadParallelRunner, runner) == JXL_ENC_SUCCESS;
  if (ok) {
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = image.width;
    info.ysize = image.height;
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.num_extra_channels = alpha ? 1 : 0;
    info.alpha_bits = alpha ? 8 : 0;
    // Lossy frames are coded in XYB even with a profile: the profile is stored as the picture's
    // own and decoders return to it. Coding in the profile's space instead takes twice the time
    // and several times the memory of the libraries' own tool for the same distance.
    info.uses_original_profile = quality >= 100 ? JXL_TRUE : JXL_FALSE;
    ok = JxlEncoderSetBasicInfo(enc, &info) == JXL_ENC_SUCCESS;
  }
  if (ok) {
    if (icc.empty()) {
      JxlColorEncoding color;
      JxlColorEncodingSetToSRGB(&color, JXL_FALSE);
      ok = JxlEncoderSetColorEncoding(enc, &color) == JXL_ENC_SUCCESS;
    } else if (JxlEncoderSetICCProfile(enc, icc.data(), icc.size()) != JXL_ENC_SUCCESS) {
      error = L"JXL ICC 동봉 실패";
      ok = false;
    }
  }
  if (ok) {
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
    ok = settings != nullptr;
    // The threshold of 100 must match the one that sets uses_original_profile above: libjxl codes
    // a frame losslessly in the original profile, not in XYB.
    if (ok && quality >= 100) ok = JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS;
    else if (ok) ok = JxlEncoderSetFrameDistance(settings, JxlDistance(quality)) == JXL_ENC_SUCCESS;
    const JxlPixelFormat format{alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    ok = ok && JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) == JXL_ENC_SUCCESS;
  }
  if (ok) {
    // Tells libjxl that no further frame follows; the output loop reaches JXL_ENC_SUCCESS only
    // once the input is closed.
    JxlEncoderCloseInput(enc);
    out.resize(64 * 1024);
    size_t written = 0;
    for (;;) {
      // Taken anew from the offset in each round, because the resize below may move the buffer and
      // leave an older pointer dangling.
      std::uint8_t* next = out.data() + written;
      size_t avail = out.size() - written;
      const JxlEncoderStatus s = JxlEncoderProcessOutput(enc, &next, &avail);
      written = size_t(next - out.data());
      if (s == JXL_ENC_NEED_MORE_OUTPUT) {
        out.resize(out.size() + 64 * 1024);
        continue;
      }
      ok = s == JXL_ENC_SUCCESS;
      break;
    }
    out.resize(written);
  }
  if (runner) JxlThreadParallelRunnerDestroy(runner);
  if (enc) JxlEncoderDestroy(enc);
  if (!ok) {
    // Keeps the more exact text of a refused ICC profile when one was set above.
    if (error.empty()) error = L"JXL 인코딩 실패";
    return false;
  }
  return WriteEncodedFile(path, out.data(), out.size(), error);
}

}  // namespace output
