/*
 * Takes a BPG container apart and supplies what an ordinary HEVC decoder needs to read it.
 * ParseBpgHeader reads the fixed fields, the extensions and the short coding headers, which
 * BitReader unpacks. BuildBpgParameterSets expands such a coding header into full VPS, SPS and PPS
 * units through BitWriter, and SplitBpgNals cuts the remaining bytes into units by their start
 * codes. Header and units hold pointers into the input, so the input must outlive them.
 */
#include "core/decode/bpg_stream.h"

#include <cstring>

namespace vrellcore {

namespace {

// ue7(32): big-endian groups of seven bits, the high bit set on every byte but the last.
bool ReadUe7(const uint8_t* data, uint64_t size, uint64_t& pos, uint32_t& out) {
  // Five groups make up to 35 bits, so the value is gathered in 64 bits and checked against 32 at
  // the end. Bytes 0x87 0x40 give 7 * 128 + 64 = 960.
  uint64_t v = 0;
  for (int i = 0; i < 5; ++i) {
    if (pos >= size) return false;
    const uint8_t b = data[pos++];
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      if (v > 0xFFFFFFFFull) return false;
      out = static_cast<uint32_t>(v);
      return true;
    }
  }
  return false;
}

// Reads from the highest bit of each byte down. Each read reports false at the end of the data, so
// callers can chain reads and test once.
class BitReader {
 public:
  BitReader(const uint8_t* p, uint64_t n) : p_(p), n_(n) {}
  bool Bit(uint32_t& b) {
    if (pos_ >= n_ * 8) return false;
    b = (p_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    return true;
  }
  bool Bits(uint32_t n, uint32_t& v) {
    v = 0;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t b;
      if (!Bit(b)) return false;
      v = (v << 1) | b;
    }
    return true;
  }
  bool Flag(bool& f) {
    uint32_t b;
    if (!Bit(b)) return false;
    f = b != 0;
    return true;
  }
  // Exp-Golomb code: count the zeros before the first 1, then read that many more bits. 00101 has
  // two zeros and a rest of 1, so it gives 3 + 1 = 4. Stopping at 31 zeros keeps the result within
  // 32 bits.
  bool Ue(uint32_t& v) {
    uint32_t zeros = 0, b = 0;
    while (true) {
      if (!Bit(b)) return false;
      if (b) break;
      if (++zeros > 31) return false;
    }
    uint32_t rest;
    if (!Bits(zeros, rest)) return false;
    v = static_cast<uint32_t>((1ull << zeros) - 1 + rest);
    return true;
  }

 private:
  const uint8_t* p_;
  uint64_t n_;
  uint64_t pos_ = 0;
};

// The header carries its own length, and pos jumps past all of it however few bits are used here.
// On failure pos and h may be partly changed; ParseBpgHeader then drops both.
bool ReadHevcHeader(const uint8_t* data, uint64_t size, uint64_t& pos, BpgHevcHeader& h) {
  uint32_t len = 0;
  if (!ReadUe7(data, size, pos, len) || len > size - pos) return false;
  BitReader br(data + pos, len);
  pos += len;
  uint32_t v;
  if (!br.Ue(h.log2MinCbMinus3) || !br.Ue(h.log2DiffMaxMinCb) || !br.Ue(h.log2MinTbMinus2) ||
      !br.Ue(h.log2DiffMaxMinTb) || !br.Ue(h.maxTransformHierarchyDepthIntra) || !br.Flag(h.sao) || !br.Flag(h.pcm))
    return false;
  // BuildSps shifts by log2MinCbMinus3 + 3, so the limit of 3 keeps its minimum block between 8
  // and 64 pixels.
  if (h.log2MinCbMinus3 > 3 || h.log2MinCbMinus3 + h.log2DiffMaxMinCb > 3 || h.log2MinTbMinus2 > 3 ||
      h.log2DiffMaxMinTb > 3 || h.maxTransformHierarchyDepthIntra > 4)
    return false;
  if (h.pcm) {
    if (!br.Bits(4, h.pcmBitDepthLumaMinus1) || !br.Bits(4, h.pcmBitDepthChromaMinus1) ||
        !br.Ue(h.log2MinPcmCbMinus3) || !br.Ue(h.log2DiffMaxMinPcmCb) || !br.Flag(h.pcmLoopFilterDisabled))
      return false;
    if (h.log2MinPcmCbMinus3 > 2 || h.log2DiffMaxMinPcmCb > 2) return false;
  }
  if (!br.Flag(h.strongIntraSmoothing) || !br.Flag(h.spsExtension)) return false;
  if (h.spsExtension) {
    // The seven bits after the range flag are read only to step over them; BuildSps writes zeros
    // in their place.
    if (!br.Flag(h.rangeExtension) || !br.Bits(7, v)) return false;
  }
  if (h.rangeExtension) {
    // The nine range flags are kept as one pattern and written back in the same order by BuildSps,
    // without being looked at.
    if (!br.Bits(9, v)) return false;
    h.rangeFlags = static_cast<uint16_t>(v);
  }
  return true;
}

// Collects the payload bits of one unit, highest bit first. Finish closes the payload and wraps
// it, so it is the last call on a writer.
class BitWriter {
 public:
  void Put(uint32_t v, uint32_t n) {
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) PutBit((v >> i) & 1);
  }
  void Ue(uint32_t v) {
    // The code is v + 1 in binary after as many zeros as it has bits below its leading 1: 4
    // becomes 5, or 101, written as 00101. In 64 bits the + 1 cannot wrap.
    const uint64_t x = static_cast<uint64_t>(v) + 1;
    uint32_t bits = 0;
    while ((x >> bits) > 1) ++bits;
    Put(0, bits);
    for (int i = static_cast<int>(bits); i >= 0; --i) PutBit(static_cast<uint32_t>((x >> i) & 1));
  }
  // Signed values alternate around zero: 0, 1, -1, 2 map to 0, 1, 2, 3.
  void Se(int32_t v) { Ue(v <= 0 ? static_cast<uint32_t>(-2 * static_cast<int64_t>(v)) : static_cast<uint32_t>(2 * v - 1)); }
  // rbsp_trailing_bits, then the NAL unit with emulation prevention.
  std::vector<uint8_t> Finish(uint32_t nalType) {
    // The stop bit is written even when the payload already ends on a byte, so the last byte is
    // never zero.
    PutBit(1);
    while (bit_ != 0) PutBit(0);
    // The two-byte unit header: the type above the lowest bit, layer 0, and a temporal id field of
    // 1, which stands for id 0.
    std::vector<uint8_t> nal = {static_cast<uint8_t>(nalType << 1), 1};
    uint32_t zeros = 0;
    for (uint8_t b : bytes_) {
      // Two zeros followed by a byte of 3 or less could pass for a start code, so a 3 goes
      // between: 00 00 01 becomes 00 00 03 01. The inserted byte also ends the run of zeros.
      if (zeros >= 2 && b <= 3) {
        nal.push_back(3);
        zeros = 0;
      }
      nal.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return nal;
  }

 private:
  void PutBit(uint32_t b) {
    // bit_ is the next free bit of the last byte, and 0 means a new byte is due. New bytes start
    // as zero, so just the 1 bits need setting.
    if (bit_ == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<uint8_t>(0x80 >> bit_);
    bit_ = (bit_ + 1) & 7;
  }
  std::vector<uint8_t> bytes_;
  uint32_t bit_ = 0;
};

void ProfileTierLevel(BitWriter& w, uint32_t chromaFormat, uint32_t bitDepth) {
  // Main (1) covers grey and 4:2:0 at 8 bits, Main 10 (2) covers 4:2:0 up to 10 bits, and the rest
  // takes the range extensions profile (4). Grey at 10 bits therefore gets 4.
  const uint32_t profile = (chromaFormat == 1 || chromaFormat == 0) && bitDepth <= 8 ? 1
                           : chromaFormat == 1 && bitDepth <= 10                       ? 2
                                                                                       : 4;
  w.Put(0, 2);  // general_profile_space
  w.Put(0, 1);  // general_tier_flag
  w.Put(profile, 5);
  for (uint32_t j = 0; j < 32; ++j) w.Put(j == profile ? 1 : 0, 1);
  w.Put(1, 1);  // progressive_source_flag
  w.Put(0, 1);  // interlaced_source_flag
  w.Put(0, 1);  // non_packed_constraint_flag
  w.Put(1, 1);  // frame_only_constraint_flag
  w.Put(0, 32);  // 43 reserved bits and one more
  w.Put(0, 12);
  // The field holds 30 times the level, and the same level is declared whatever the picture's
  // size.
  w.Put(186, 8);  // general_level_idc 6.2
}

}  // namespace

// Everything is read into a local header that is moved to out at the end, so a failure leaves out
// as it was.
bool ParseBpgHeader(const uint8_t* data, uint64_t size, BpgHeader& out) {
  if (!data || size < 6 || data[0] != 'B' || data[1] != 'P' || data[2] != 'G' || data[3] != 0xFB) return false;
  BpgHeader h;
  // A fifth byte of 0x22 means pixel format 1, no first alpha flag and a depth of 2 + 8 = 10 bits.
  h.pixelFormat = data[4] >> 5;
  h.alpha1 = (data[4] >> 4) & 1;
  h.bitDepth = (data[4] & 15) + 8;
  h.colorSpace = data[5] >> 4;
  const bool extension = (data[5] >> 3) & 1;
  h.alpha2 = (data[5] >> 2) & 1;
  h.limitedRange = (data[5] >> 1) & 1;
  h.animation = data[5] & 1;
  if (h.pixelFormat > 5 || h.bitDepth > 14 || h.colorSpace > 5) return false;
  uint64_t pos = 6;
  uint32_t pictureLength = 0;
  if (!ReadUe7(data, size, pos, h.width) || !ReadUe7(data, size, pos, h.height) ||
      !ReadUe7(data, size, pos, pictureLength))
    return false;
  if (extension) {
    uint32_t extLength = 0;
    if (!ReadUe7(data, size, pos, extLength) || extLength > size - pos) return false;
    const uint64_t end = pos + extLength;
    // Reads inside the loop are bounded by the end of the extensions, not of the file. Tag 2 is
    // the ICC profile, where a later one replaces an earlier; other tags are stepped over by their
    // length.
    while (pos < end) {
      uint32_t tag = 0, len = 0;
      if (!ReadUe7(data, end, pos, tag) || !ReadUe7(data, end, pos, len) || len > end - pos) return false;
      if (tag == 2) h.icc.assign(data + pos, data + pos + len);
      pos += len;
    }
  }
  const uint64_t start = pos;
  if (pictureLength != 0 && pictureLength > size - start) return false;
  // A picture length of 0 means that the picture runs to the end of the input. The length counts
  // from the coding headers on, not from the first unit.
  const uint64_t end = pictureLength ? start + pictureLength : size;
  // The alpha coding header comes before the colour one in the file, so these two reads cannot
  // change places.
  if (h.hasAlpha() && !ReadHevcHeader(data, end, pos, h.alpha)) return false;
  if (!ReadHevcHeader(data, end, pos, h.colour)) return false;
  h.data = data + pos;
  h.dataSize = end - pos;
  out = std::move(h);
  return true;
}

namespace {

// The video parameter set: one layer, one sub-layer, no timing.
std::vector<uint8_t> BuildVps(uint32_t chromaFormat, uint32_t bitDepth) {
  BitWriter w;
  w.Put(0, 4);       // vps_video_parameter_set_id
  w.Put(3, 2);       // vps_base_layer_internal_flag, vps_base_layer_available_flag
  w.Put(0, 6);       // vps_max_layers_minus1
  w.Put(0, 3);       // vps_max_sub_layers_minus1
  w.Put(1, 1);       // vps_temporal_id_nesting_flag
  w.Put(0xFFFF, 16);
  ProfileTierLevel(w, chromaFormat, bitDepth);
  w.Put(0, 1);  // vps_sub_layer_ordering_info_present_flag
  // One triple for the single sub-layer: a buffer of one picture, no reordering and no latency
  // limit. BuildSps writes the same.
  w.Ue(0);
  w.Ue(0);
  w.Ue(0);
  w.Put(0, 6);  // vps_max_layer_id
  w.Ue(0);      // vps_num_layer_sets_minus1
  w.Put(0, 1);  // vps_timing_info_present_flag
  w.Put(0, 1);  // vps_extension_flag
  return w.Finish(32);
}

// The sequence parameter set: the coded size rounded up to whole minimum coding blocks with
// the picture cropped out of it, and the coding tools the BPG header names.
std::vector<uint8_t> BuildSps(const BpgHevcHeader& h, uint32_t width, uint32_t height, uint32_t chromaFormat,
                              uint32_t bitDepth) {
  const uint32_t minCb = 1u << (h.log2MinCbMinus3 + 3);
  // A width of 100 with 8-pixel blocks is coded as 104.
  const uint32_t codedW = (width + minCb - 1) / minCb * minCb, codedH = (height + minCb - 1) / minCb * minCb;
  const uint32_t subW = (chromaFormat == 1 || chromaFormat == 2) ? 2 : 1, subH = chromaFormat == 1 ? 2 : 1;
  BitWriter w;
  w.Put(0, 4);  // sps_video_parameter_set_id
  w.Put(0, 3);  // sps_max_sub_layers_minus1
  w.Put(1, 1);  // sps_temporal_id_nesting_flag
  ProfileTierLevel(w, chromaFormat, bitDepth);
  w.Ue(0);  // sps_seq_parameter_set_id
  w.Ue(chromaFormat);
  // The separate colour plane flag exists only in 4:4:4 streams; writing it for others would shift
  // each field after it.
  if (chromaFormat == 3) w.Put(0, 1);
  w.Ue(codedW);
  w.Ue(codedH);
  const bool crop = codedW != width || codedH != height;
  w.Put(crop ? 1 : 0, 1);
  if (crop) {
    w.Ue(0);
    // The offsets go left, right, top, bottom and count chroma samples, with the padding on the
    // right and bottom only. In 4:2:0, 104 coded columns for a width of 100 give (104 - 100) / 2 =
    // 2.
    w.Ue((codedW - width) / subW);
    w.Ue(0);
    w.Ue((codedH - height) / subH);
  }
  w.Ue(bitDepth - 8);
  w.Ue(bitDepth - 8);
  // Sets the picture order count in slice headers to 4 + 4 = 8 bits, so it has to agree with how
  // the slices were written.
  w.Ue(4);      // log2_max_pic_order_cnt_lsb_minus4
  w.Put(0, 1);  // sps_sub_layer_ordering_info_present_flag
  w.Ue(0);
  w.Ue(0);
  w.Ue(0);
  w.Ue(h.log2MinCbMinus3);
  w.Ue(h.log2DiffMaxMinCb);
  w.Ue(h.log2MinTbMinus2);
  w.Ue(h.log2DiffMaxMinTb);
  // The BPG header carries a single depth, so the inter field repeats the intra one.
  w.Ue(h.maxTransformHierarchyDepthIntra);  // inter
  w.Ue(h.maxTransformHierarchyDepthIntra);
  w.Put(0, 1);  // scaling_list_enabled_flag
  w.Put(0, 1);  // amp_enabled_flag
  w.Put(h.sao ? 1 : 0, 1);
  w.Put(h.pcm ? 1 : 0, 1);
  if (h.pcm) {
    w.Put(h.pcmBitDepthLumaMinus1, 4);
    w.Put(h.pcmBitDepthChromaMinus1, 4);
    w.Ue(h.log2MinPcmCbMinus3);
    w.Ue(h.log2DiffMaxMinPcmCb);
    w.Put(h.pcmLoopFilterDisabled ? 1 : 0, 1);
  }
  w.Ue(0);      // num_short_term_ref_pic_sets
  w.Put(0, 1);  // long_term_ref_pics_present_flag
  w.Put(0, 1);  // sps_temporal_mvp_enabled_flag
  w.Put(h.strongIntraSmoothing ? 1 : 0, 1);
  w.Put(0, 1);  // vui_parameters_present_flag
  w.Put(h.spsExtension ? 1 : 0, 1);
  if (h.spsExtension) {
    w.Put(h.rangeExtension ? 1 : 0, 1);
    w.Put(0, 7);
    if (h.rangeExtension) w.Put(h.rangeFlags, 9);
  }
  return w.Finish(33);
}

// The picture parameter set BPG pictures are coded with.
std::vector<uint8_t> BuildPps() {
  // Nothing here depends on the file. The decoder parses slices by these flags, so changing one
  // makes it misread slice data that is otherwise intact.
  BitWriter w;
  w.Ue(0);      // pps_pic_parameter_set_id
  w.Ue(0);      // pps_seq_parameter_set_id
  w.Put(0, 1);  // dependent_slice_segments_enabled_flag
  w.Put(0, 1);  // output_flag_present_flag
  w.Put(0, 3);  // num_extra_slice_header_bits
  w.Put(1, 1);  // sign_data_hiding_enabled_flag
  w.Put(0, 1);  // cabac_init_present_flag
  w.Ue(0);
  w.Ue(0);
  w.Se(0);      // init_qp_minus26
  w.Put(0, 1);  // constrained_intra_pred_flag
  w.Put(0, 1);  // transform_skip_enabled_flag
  w.Put(1, 1);  // cu_qp_delta_enabled_flag
  // Present only because the QP delta flag before it is 1; the two must change together.
  w.Ue(0);      // diff_cu_qp_delta_depth
  w.Se(0);
  w.Se(0);
  w.Put(0, 1);  // pps_slice_chroma_qp_offsets_present_flag
  w.Put(0, 1);  // weighted_pred_flag
  w.Put(0, 1);  // weighted_bipred_flag
  w.Put(0, 1);  // transquant_bypass_enabled_flag
  w.Put(0, 1);  // tiles_enabled_flag
  w.Put(0, 1);  // entropy_coding_sync_enabled_flag
  w.Put(1, 1);  // pps_loop_filter_across_slices_enabled_flag
  w.Put(0, 1);  // deblocking_filter_control_present_flag
  w.Put(0, 1);  // pps_scaling_list_data_present_flag
  w.Put(0, 1);  // lists_modification_present_flag
  w.Ue(0);      // log2_parallel_merge_level_minus2
  w.Put(0, 1);  // slice_segment_header_extension_present_flag
  w.Put(0, 1);  // pps_extension_present_flag
  return w.Finish(34);
}

}  // namespace

// The order follows the references: the SPS names VPS 0 and the PPS names SPS 0. Colour and alpha
// each get a set of their own, built from their own coding header.
std::vector<std::vector<uint8_t>> BuildBpgParameterSets(const BpgHevcHeader& h, uint32_t width, uint32_t height,
                                                        uint32_t chromaFormat, uint32_t bitDepth) {
  std::vector<std::vector<uint8_t>> sets;
  sets.push_back(BuildVps(chromaFormat, bitDepth));
  sets.push_back(BuildSps(h, width, height, chromaFormat, bitDepth));
  sets.push_back(BuildPps());
  return sets;
}

// Bytes before the first start code are skipped, and data without one gives an empty list.
std::vector<BpgNal> SplitBpgNals(const uint8_t* data, uint64_t size) {
  std::vector<BpgNal> nals;
  uint64_t i = 0;
  auto startCodeAt = [&](uint64_t p) { return p + 3 <= size && data[p] == 0 && data[p + 1] == 0 && data[p + 2] == 1; };
  while (i < size && !startCodeAt(i)) ++i;
  while (i < size) {
    const uint64_t begin = i + 3;
    uint64_t j = begin;
    while (j < size && !startCodeAt(j)) ++j;
    // In 00 00 01 44 01 C0 00 00 00 01 the next start code is found at offset 7, and trimming the
    // zero at 6 leaves the unit 44 01 C0. An HEVC unit does not end in a zero byte, so nothing of
    // it is lost.
    uint64_t end = j;
    while (end > begin && data[end - 1] == 0) --end;  // the zero of a four-byte start code
    // Shorter pieces lack a full unit header; HevcPicture relies on both bytes being there.
    if (end - begin >= 2) {
      // Joins the six-bit layer id from its two parts: a second byte of 0x09 after an even first
      // byte gives layer 1, the alpha stream.
      const uint32_t layer = ((data[begin] & 1u) << 5) | (data[begin + 1] >> 3);
      nals.push_back({data + begin, end - begin, layer});
    }
    i = j;
  }
  return nals;
}

}  // namespace vrellcore
