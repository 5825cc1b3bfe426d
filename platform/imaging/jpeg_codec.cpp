// JPEG through libjpeg, streamed by rows: gray and YCbCr straight to BGRA; CMYK and YCCK
// through libjpeg's CMYK output and Little CMS (the embedded CMYK profile into sRGB, or
// the plain complement formula without one). CMYK samples are taken as stored inverted,
// 255 for no ink, whether or not an Adobe marker is there, as libjpeg's own readers and
// ImageMagick take them: files without the marker hold the same inverted samples. An RGB
// file's profile is reported as the frame's colour context; a CMYK profile is used up
// here, since the pixels leave as sRGB.
// Opening reads the header only. The library's memory is held to the decode's limit (a
// progressive file needs coefficients for the whole picture); the scans of a multi-scan
// file are read first, each one checked for the stop request, and reading ends after a
// scan whose data ran out, since the scans after it have nothing left to refine. Asked
// for a reduced picture, a frame decodes at libjpeg's DCT scaling of n/8 (the smallest n
// that still covers the size asked), so a vast picture shown small is never decoded whole.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>
#include <lcms2.h>

#include <algorithm>
#include <climits>

#include "platform/imaging/codecs.h"
#include "platform/imaging/jpeg_coefficients.h"

namespace plat::imaging::detail {

namespace {

// libjpeg-turbo's own bound on the scans of one file (its scan limit).
constexpr int kMaxScans = 500;
// DCT scaling is asked in eighths: 8/8 is the full size.
constexpr unsigned kFullScale = 8;

struct ErrorJump {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  bool dataEnded = false;
};
void OnError(j_common_ptr c) { longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); }
void OnMessage(j_common_ptr) {}
// Warnings: the entropy data of a scan ended before the scan did (a marker, or the end).
void OnEmit(j_common_ptr c, int level) {
  if (level < 0 && (c->err->msg_code == JWRN_HIT_MARKER || c->err->msg_code == JWRN_JPEG_EOF))
    reinterpret_cast<ErrorJump*>(c->err)->dataEnded = true;
}

std::vector<uint8_t> JoinIcc(jpeg_decompress_struct& c) {
  // APP2 "ICC_PROFILE\0" seq total, in sequence order.
  std::vector<std::pair<int, std::vector<uint8_t>>> parts;
  for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 2 && m->data_length > 14 && std::memcmp(m->data, "ICC_PROFILE\0", 12) == 0)
      parts.emplace_back(m->data[12], std::vector<uint8_t>(m->data + 14, m->data + m->data_length));
  std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint8_t> icc;
  for (auto& p : parts) icc.insert(icc.end(), p.second.begin(), p.second.end());
  return icc;
}

class JpegFrame : public Frame {
 public:
  JpegFrame(const uint8_t* d, size_t n, std::shared_ptr<DecodeLimits> limits, unsigned scaleEighths = kFullScale)
      : d_(d), n_(n), limits_(std::move(limits)), scaleNum_(scaleEighths) {}
  ~JpegFrame() override {
    Stop();
    if (xform_) cmsDeleteTransform(xform_);
  }
  bool Open() {
    if (!Start()) return false;
    if (cmyk_) {
      if (icc_.size() >= 128) {
        cmsHPROFILE in = cmsOpenProfileFromMem(icc_.data(), static_cast<cmsUInt32Number>(icc_.size()));
        if (in && cmsGetColorSpace(in) == cmsSigCmykData) {
          cmsHPROFILE out = cmsCreate_sRGBProfile();
          xform_ = cmsCreateTransform(in, TYPE_CMYK_8_REV, out, TYPE_BGRA_8,
                                      INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
          cmsCloseProfile(out);
        }
        if (in) cmsCloseProfile(in);
      }
    } else if (!icc_.empty()) {
      profiles_.push_back(icc_);
    }
    return true;
  }
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  PixelFormat Format() const override { return kFormat32bppBGR; }
  const std::vector<std::vector<uint8_t>>& ColorContexts() const override { return profiles_; }

  std::unique_ptr<BitmapSource> Reduced(uint32_t minW, uint32_t minH) override {
    if (scaleNum_ != kFullScale || minW == 0 || minH == 0) return nullptr;
    // libjpeg's output side at n/8 is the coded side times n / 8, rounded up.
    const uint64_t W = imageW_, H = imageH_;
    unsigned n = 1;
    while (n < kFullScale && ((W * n + 7) / 8 < minW || (H * n + 7) / 8 < minH)) ++n;
    if (n == kFullScale) return nullptr;
    auto f = std::make_unique<JpegFrame>(d_, n_, limits_, n);
    if (!f->Open()) return nullptr;
    return f;
  }

  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
    if (static_cast<uint64_t>(y) + count > h_) return false;
    if (y < next_ || !started_) {
      Stop();
      if (!Start() || !Begin()) return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(w_) * 4);
    while (next_ < y)
      if (!ReadRow(row.data())) return false;
    for (uint32_t k = 0; k < count; ++k)
      if (!ReadRow(buffer + k * stride)) return false;
    return true;
  }

 private:
  bool Start() {
    c_ = new jpeg_decompress_struct();
    err_ = new ErrorJump();
    c_->err = jpeg_std_error(&err_->mgr);
    err_->mgr.error_exit = OnError;
    err_->mgr.output_message = OnMessage;
    err_->mgr.emit_message = OnEmit;
    if (setjmp(err_->jump)) {
      Stop();
      return false;
    }
    jpeg_create_decompress(c_);
    created_ = true;
    jpeg_save_markers(c_, JPEG_APP0 + 2, 0xFFFF);
    jpeg_mem_src(c_, d_, static_cast<unsigned long>(n_));
    if (jpeg_read_header(c_, TRUE) != JPEG_HEADER_OK) {
      Stop();
      return false;
    }
    cmyk_ = c_->jpeg_color_space == JCS_CMYK || c_->jpeg_color_space == JCS_YCCK;
    if (icc_.empty()) icc_ = JoinIcc(*c_);
    c_->out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_BGRA;
    c_->scale_num = scaleNum_;
    c_->scale_denom = kFullScale;
    imageW_ = c_->image_width, imageH_ = c_->image_height;
    jpeg_calc_output_dimensions(c_);
    w_ = c_->output_width, h_ = c_->output_height;
    next_ = 0;
    if (!SizeOk(w_, h_)) {
      Stop();
      return false;
    }
    return true;
  }
  // Starts the decompression of a header read by Start: the input of a multi-scan file
  // is consumed first.
  bool Begin() {
    if (!c_) return false;
    if (setjmp(err_->jump)) {
      Stop();
      return false;
    }
    // The whole-picture coefficients of a multi-scan file are the one large allocation.
    c_->mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(limits_->memoryBytes, LONG_MAX));
    const bool multi = jpeg_has_multiple_scans(c_);
    if (multi && plat::imaging::JpegWholeCoefficientBytes(*c_) > limits_->memoryBytes) {
      Stop();
      return false;
    }
    c_->buffered_image = multi ? TRUE : FALSE;
    jpeg_start_decompress(c_);
    if (multi) {
      for (uint32_t step = 0;; ++step) {
        if ((step & 63) == 0 && limits_->Stopped()) {
          Stop();
          return false;
        }
        const int r = jpeg_consume_input(c_);
        if (r == JPEG_REACHED_EOI || r == JPEG_SUSPENDED) break;
        if (r == JPEG_SCAN_COMPLETED && err_->dataEnded) break;
        if (c_->input_scan_number > kMaxScans) {
          Stop();
          return false;
        }
      }
      jpeg_start_output(c_, c_->input_scan_number);
    }
    started_ = true;
    return true;
  }
  void Stop() {
    if (c_) {
      if (created_) jpeg_destroy_decompress(c_);
      delete c_;
      delete err_;
    }
    c_ = nullptr;
    err_ = nullptr;
    created_ = false;
    started_ = false;
  }
  bool ReadRow(uint8_t* out) {
    if (!c_) return false;
    if ((next_ & 63) == 0 && limits_->Stopped()) return false;
    if (setjmp(err_->jump)) {
      Stop();
      return false;
    }
    JSAMPROW rows[1] = {out};
    if (jpeg_read_scanlines(c_, rows, 1) != 1) return false;
    ++next_;
    if (cmyk_) {
      if (xform_) {
        cmsDoTransform(xform_, out, out, w_);
      } else {
        for (uint32_t x = 0; x < w_; ++x) {
          uint8_t* p = out + x * 4;
          const uint32_t C = p[0], M = p[1], Y = p[2], K = p[3];
          p[0] = static_cast<uint8_t>((Y * K + 127) / 255);
          p[1] = static_cast<uint8_t>((M * K + 127) / 255);
          p[2] = static_cast<uint8_t>((C * K + 127) / 255);
        }
      }
      for (uint32_t x = 0; x < w_; ++x) out[x * 4 + 3] = 255;
    }
    return true;
  }

  const uint8_t* d_;
  size_t n_;
  std::shared_ptr<DecodeLimits> limits_;
  jpeg_decompress_struct* c_ = nullptr;
  ErrorJump* err_ = nullptr;
  bool created_ = false;
  bool started_ = false;
  bool cmyk_ = false;
  unsigned scaleNum_;
  uint32_t imageW_ = 0, imageH_ = 0;
  uint32_t w_ = 0, h_ = 0, next_ = 0;
  std::vector<uint8_t> icc_;
  cmsHTRANSFORM xform_ = nullptr;
  std::vector<std::vector<uint8_t>> profiles_;
};

}  // namespace

std::unique_ptr<Decoder> OpenJpeg(const uint8_t* data, size_t size, const std::shared_ptr<DecodeLimits>& limits) {
  auto probe = std::make_unique<JpegFrame>(data, size, limits);
  if (!probe->Open()) return nullptr;
  return MakeDecoder(Container::Jpeg, 1, [data, size, limits](uint32_t) -> std::unique_ptr<Frame> {
    auto f = std::make_unique<JpegFrame>(data, size, limits);
    if (!f->Open()) return nullptr;
    return f;
  });
}

}  // namespace plat::imaging::detail
