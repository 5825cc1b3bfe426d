// JPEG through libjpeg-turbo: 4:2:0 (or 4:4:4 when asked) at the asked quality, the profile in APP2 segments and the
// metadata in their own segments (EXIF and XMP in APP1, IPTC in APP13, comments in COM).
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/imaging/encode_sink.h"
#include "platform/imaging/image_encode.h"

namespace plat::imaging {
namespace {

// Compresses one picture held in memory to a JPEG on a file descriptor, which is left open.
// EncodeJpeg checks the input, sets the parameters, then writes metadata, profile and comments
// ahead of the rows. libjpeg fills the sink's buffer and calls back to write it out when it is
// full and once more at the end. Any library error, a failed write included, jumps back into
// EncodeJpeg, which frees the compressor and returns a short error word.
constexpr size_t kSinkBuffer = 1u << 16;

// mgr must stay the first member: the callbacks get only c->dest and cast it back to the whole
// Sink.
struct Sink {
  jpeg_destination_mgr mgr;
  int fd;
  bool failed = false;
  std::vector<JOCTET> buffer;
};

void InitSink(j_compress_ptr c) {
  auto* s = reinterpret_cast<Sink*>(c->dest);
  s->mgr.next_output_byte = s->buffer.data();
  s->mgr.free_in_buffer = s->buffer.size();
}
boolean FlushSink(j_compress_ptr c) {
  auto* s = reinterpret_cast<Sink*>(c->dest);
  // libjpeg calls this when the buffer is full, so all of it is written, without consulting
  // free_in_buffer.
  if (!detail::WriteFully(s->fd, s->buffer.data(), s->buffer.size())) {
    s->failed = true;
    ERREXIT(c, JERR_FILE_WRITE);
  }
  InitSink(c);
  return TRUE;
}
void TermSink(j_compress_ptr c) {
  auto* s = reinterpret_cast<Sink*>(c->dest);
  // Only the filled part of the last buffer goes out: with 65536 bytes and 65000 still free, 536
  // are written.
  const size_t used = s->buffer.size() - s->mgr.free_in_buffer;
  if (used && !detail::WriteFully(s->fd, s->buffer.data(), used)) {
    s->failed = true;
    ERREXIT(c, JERR_FILE_WRITE);
  }
}

struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
void OnError(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); }
void OnMessage(j_common_ptr) {}

// IPTC records wrapped as a Photoshop image resource (0x0404) of an APP13 segment.
std::vector<uint8_t> PhotoshopIptc(const std::vector<uint8_t>& iptc) {
  // The 14 bytes are the 13 characters and their terminating zero, which belongs to the signature.
  std::vector<uint8_t> seg(reinterpret_cast<const uint8_t*>("Photoshop 3.0"), reinterpret_cast<const uint8_t*>("Photoshop 3.0") + 14);
  const uint8_t head[] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};
  seg.insert(seg.end(), head, head + sizeof head);
  const uint32_t n = uint32_t(iptc.size());
  const uint8_t len[] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  seg.insert(seg.end(), len, len + 4);
  seg.insert(seg.end(), iptc.begin(), iptc.end());
  // Resource data is padded to an even length, but the length field keeps the unpadded count: 5
  // bytes of IPTC give 14 + 8 + 4 + 5 + 1 = 32.
  if (n & 1) seg.push_back(0);
  return seg;
}

}  // namespace

// Returns an empty string on success, "write" when the descriptor refused data and "encode" for
// bad input or any other library error.
std::string EncodeJpeg(int fd, const EncodePixels& px, const EncodeExtras& extras) {
  if (!px.data || px.width == 0 || px.height == 0 || px.width > JPEG_MAX_DIMENSION || px.height > JPEG_MAX_DIMENSION ||
      (px.channels != 3 && px.channels != 4))
    return "encode";
  jpeg_compress_struct c{};
  ErrorJump err{};
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnError;
  err.mgr.output_message = OnMessage;
  Sink sink{};
  sink.fd = fd;
  sink.buffer.resize(kSinkBuffer);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    return sink.failed ? "write" : "encode";
  }
  jpeg_create_compress(&c);
  sink.mgr.init_destination = InitSink;
  sink.mgr.empty_output_buffer = FlushSink;
  sink.mgr.term_destination = TermSink;
  c.dest = &sink.mgr;
  c.image_width = px.width;
  c.image_height = px.height;
  // Four channels are read as B, G, R and an ignored fourth byte.
  c.input_components = px.channels;
  c.in_color_space = px.channels == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  // The defaults depend on in_color_space, so it is set before this call; quality, sampling and
  // density come after, or they would be overwritten.
  jpeg_set_defaults(&c);
  int q = extras.quality;
  q = q < 1 ? 1 : q > 100 ? 100 : q;
  jpeg_set_quality(&c, q, TRUE);
  // jpeg_set_defaults chose 2x2 luma sampling (4:2:0); full chroma samples luma 1x1 too.
  if (extras.fullChroma) {
    c.comp_info[0].h_samp_factor = 1;
    c.comp_info[0].v_samp_factor = 1;
  }
  if (extras.dpi > 0) {
    c.density_unit = 1;
    c.X_density = c.Y_density = static_cast<UINT16>(extras.dpi > 65535 ? 65535 : extras.dpi);
  }
  // Extra markers are accepted only between this call and the first scanline, so all of them are
  // written here.
  jpeg_start_compress(&c, TRUE);
  if (const MetadataBlocks* m = extras.metadata) {
    if (!m->exif.empty()) {
      if (m->exif.size() <= kMaxJpegExif) {
        std::vector<uint8_t> seg = {'E', 'x', 'i', 'f', 0, 0};
        seg.insert(seg.end(), m->exif.begin(), m->exif.end());
        jpeg_write_marker(&c, JPEG_APP0 + 1, seg.data(), unsigned(seg.size()));
      } else if (extras.note) {
        *extras.note += "exif-too-large ";
      }
    }
    if (!m->xmp.empty()) {
      static constexpr char kNs[] = "http://ns.adobe.com/xap/1.0/";
      // A segment's 16-bit length counts its own two bytes, leaving 65533 for data; the namespace
      // takes 29 with its zero, so XMP may have up to 65504.
      if (m->xmp.size() + sizeof kNs <= 65533) {
        std::vector<uint8_t> seg(kNs, kNs + sizeof kNs);
        seg.insert(seg.end(), m->xmp.begin(), m->xmp.end());
        jpeg_write_marker(&c, JPEG_APP0 + 1, seg.data(), unsigned(seg.size()));
      } else if (extras.note) {
        *extras.note += "xmp-too-large ";
      }
    }
    if (!m->iptc.empty()) {
      const std::vector<uint8_t> seg = PhotoshopIptc(m->iptc);
      if (seg.size() <= 65533) jpeg_write_marker(&c, JPEG_APP0 + 13, seg.data(), unsigned(seg.size()));
      else if (extras.note) *extras.note += "iptc-too-large ";
    }
  }
  // The library splits the profile over as many APP2 segments as it needs, hence no size check.
  if (extras.icc && !extras.icc->empty()) jpeg_write_icc_profile(&c, extras.icc->data(), unsigned(extras.icc->size()));
  if (const MetadataBlocks* m = extras.metadata)
    for (const std::string& comment : m->comments)
      if (!comment.empty() && comment.size() <= 65533)
        jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()), unsigned(comment.size()));
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(px.data + size_t(c.next_scanline) * px.stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  // This flushes the remaining data through TermSink, so a write error can still jump back from
  // here.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return {};
}

}  // namespace plat::imaging
