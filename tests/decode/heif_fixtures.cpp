/*
 * Encodes single-colour pictures with libheif's HEVC encoder and assembles Apple-style gain-map
 * photos from such pictures. AppleHeic calls EncodeHeic once per coded picture, takes the coded
 * data and properties out of each result, and lists them as numbered items joined by references in
 * a new file layout. All encodes for one dir go through the same enc.heic, so each result is read
 * back into memory before the next encode overwrites it.
 */
#include "tests/decode/heif_fixtures.h"

#include <libheif/heif.h>

#include "tests/decode/codec_tools.h"
#include "tests/decode/isobmff_fixtures.h"

namespace heiffix {

Bytes EncodeHeic(const HeicSpec& s, const std::string& dir) {
  const bool deep = s.bits > 8;
  // Above 8 bits a sample takes two bytes, low byte first, so a deep pixel is 6 bytes, or 8 with
  // alpha.
  const heif_chroma chroma = deep ? (s.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (s.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* img = nullptr;
  if (heif_image_create(int(s.width), int(s.height), heif_colorspace_RGB, chroma, &img).code != heif_error_Ok)
    return {};
  Bytes out;
  heif_context* ctx = heif_context_alloc();
  heif_encoder* enc = nullptr;
  if (heif_image_add_plane(img, heif_channel_interleaved, int(s.width), int(s.height), s.bits).code ==
          heif_error_Ok &&
      heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc).code == heif_error_Ok) {
    int stride = 0;
    uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    const int n = s.alpha ? 4 : 3;
    for (uint32_t y = 0; y < s.height; ++y)
      for (uint32_t x = 0; x < s.width; ++x)
        for (int k = 0; k < n; ++k) {
          if (deep) {
            // The stride is already in bytes, so only the sample index is doubled. A 10-bit value
            // of 700 (0x2BC) is stored as BC 02.
            uint8_t* q = p + y * stride + (x * n + k) * 2;
            q[0] = uint8_t(s.rgba[k]);
            q[1] = uint8_t(s.rgba[k] >> 8);
          } else {
            p[y * stride + x * n + k] = uint8_t(s.rgba[k]);
          }
        }
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    heif_encoding_options* opt = heif_encoding_options_alloc();
    // A transfer of zero leaves both the image and the encoding options without this profile,
    // whatever primaries and matrix say.
    if (s.transfer != 0 && nclx) {
      nclx->color_primaries = heif_color_primaries(s.primaries);
      nclx->transfer_characteristics = heif_transfer_characteristics(s.transfer);
      nclx->matrix_coefficients = heif_matrix_coefficients(s.matrix);
      nclx->full_range_flag = 1;
      heif_image_set_nclx_color_profile(img, nclx);
      // The options hold just the pointer, so nclx must live until the encode is over; it is freed
      // after opt below.
      opt->output_nclx_profile = nclx;
      // Unless this is cleared, libheif may leave the nclx box out of the file for the sake of
      // macOS.
      opt->macOS_compatibility_workaround_no_nclx_profile = 0;
    }
    if (!s.icc.empty()) heif_image_set_raw_color_profile(img, "prof", s.icc.data(), s.icc.size());
    if (s.lossless) heif_encoder_set_lossless(enc, 1);
    else heif_encoder_set_lossy_quality(enc, 90);
    heif_encoder_set_parameter_string(enc, "chroma", "444");
    const std::string path = dir + "/enc.heic";
    if (heif_context_encode_image(ctx, img, enc, opt, nullptr).code == heif_error_Ok &&
        heif_context_write_to_file(ctx, path.c_str()).code == heif_error_Ok)
      out = codectools::ReadBytes(path);
    heif_encoding_options_free(opt);
    if (nclx) heif_nclx_color_profile_free(nclx);
    heif_encoder_release(enc);
  }
  heif_context_free(ctx);
  heif_image_release(img);
  return out;
}

Bytes AppleHeic(const std::string& dir, const AppleHeadroom& where, uint16_t grey, bool alpha, const Bytes& icc) {
  auto coded = [&](uint32_t w, uint32_t h, uint16_t v, const Bytes& profile = {}) {
    heiffix::HeicSpec s;
    s.icc = profile;
    s.width = w;
    s.height = h;
    s.lossless = true;
    s.rgba[0] = s.rgba[1] = s.rgba[2] = v;
    return isofix::ExtractCodedImage(heiffix::EncodeHeic(s, dir));
  };
  const isofix::CodedImage b = coded(128, 64, grey, icc);
  const isofix::CodedImage g = coded(64, 64, 255);
  if (b.data.empty() || g.data.empty()) return {};
  isofix::FileLayout f;
  f.brand = "heic";
  f.items.push_back({1, "hvc1", "", b.data, b.properties, false});
  // Item 1 is the primary and item 2 the gain map; the auxl reference below runs from the
  // auxiliary item to the primary.
  isofix::Item aux{2, "hvc1", "", g.data, g.properties, true};
  aux.properties.push_back(isofix::AuxType("urn:com:apple:photo:2020:aux:hdrgainmap"));
  f.items.push_back(aux);
  f.references.push_back({"auxl", 2, {1}});
  // Ids from 3 on go to whichever optional items are asked for. With alpha and both XMP texts,
  // alpha is 3 and the texts are 4 and 5.
  uint32_t next = 3;
  if (alpha) {
    isofix::Item a{next, "hvc1", "", {}, {}, true};
    const isofix::CodedImage half = coded(128, 64, 128);
    a.data = half.data;
    a.properties = half.properties;
    a.properties.push_back(isofix::AuxType("urn:mpeg:hevc:2015:auxid:1"));
    f.items.push_back(a);
    f.references.push_back({"auxl", next++, {1}});
  }
  auto xmp = [&](const std::string& headroom, uint32_t owner) {
    if (headroom.empty()) return;
    const std::string text = isofix::AppleXmp(headroom);
    f.items.push_back({next, "mime", "application/rdf+xml", Bytes(text.begin(), text.end()), {}, true});
    // The item above and this reference must carry the same id, so next advances only here.
    f.references.push_back({"cdsc", next++, {owner}});
  };
  xmp(where.auxXmp, 2);
  xmp(where.primaryXmp, 1);
  if (where.makerNote) {
    // An Exif item starts with a four-byte offset to its TIFF header; zero means that the header
    // follows at once.
    Bytes exif = {0, 0, 0, 0};
    const Bytes tiff = isofix::AppleExif(1, 1, 0, 1);
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    f.items.push_back({next, "Exif", "", exif, {}, true});
    f.references.push_back({"cdsc", next++, {1}});
  }
  return isofix::BuildItemFile(f);
}


}  // namespace heiffix
