// Seeds of the metadata targets: camera-like EXIF blocks in both byte orders, a block with an
// embedded XMP packet and ICC profile, small blocks of every value type, XMP packets, and
// sets of PNG text chunks of the six generation tools' forms.
//   fuzz_meta_seeds FOLDER   (writes FOLDER/tiff/*, FOLDER/xmp/*, FOLDER/icc/*, FOLDER/sd/*)
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/sd_chunks.h"
#include "tests/metadata/sd_fixtures.h"
#include "tests/metadata/tiff_builder.h"

namespace {

// True only when the bytes also reach the disk: fclose runs even after a short fwrite, and a
// failed last flush counts as failure. Empty bytes give an empty file and true.
bool Write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The range copy keeps embedded NUL bytes, which binary blocks contain.
bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return Write(path, std::string(bytes.begin(), bytes.end()));
}

// One packet mixes the forms an XMP reader meets: properties as attributes and as elements, a Bag
// and two Alts, a named entity, a hexadecimal character reference, CDATA, a comment and a
// parseType='Resource' structure. It holds no NUL before its terminator, so converting it to
// std::string keeps all of it.
const char kXmp[] =
    "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
    "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/' "
    "xmlns:exif='http://ns.adobe.com/exif/1.0/' xmp:Rating='5' xmp:CreatorTool='Tool &amp; Co'>"
    "<dc:subject><rdf:Bag><rdf:li>cat</rdf:li><rdf:li>dog</rdf:li></rdf:Bag></dc:subject>"
    "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Hi &#x4E2D; bye</rdf:li></rdf:Alt></dc:title>"
    "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'><![CDATA[a <b> c]]></rdf:li></rdf:Alt>"
    "</dc:description><!-- note --><exif:Flash rdf:parseType='Resource'><exif:Fired>True</exif:Fired>"
    "</exif:Flash></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

// A version 4 profile header with an "mluc" description.
std::string Profile() {
  // Layout: header in bytes 0 to 127, tag count at 128, the single 12-byte table entry at 132, tag
  // data from 144. Both lambdas grow their string when a write passes its end, so the fields go in
  // by ascending offset, except the sizes known only once the tag is built.
  std::string p(128, '\0');
  p[8] = 4;
  p[9] = 0x30;
  p.replace(12, 12, "mntrRGB XYZ ");
  p.replace(36, 4, "acsp");
  // Stores v most significant byte first, as ICC numbers are: 144 becomes 00 00 00 90.
  auto be32 = [&](std::size_t at, std::uint32_t v) {
    if (p.size() < at + 4) p.resize(at + 4);
    for (int k = 0; k < 4; ++k) p[at + k] = static_cast<char>(v >> (24 - 8 * k));
  };
  be32(128, 1);
  // Makes room for the whole table entry: the count has grown the string only to 132 bytes.
  p.resize(144);
  p.replace(132, 4, "desc");
  be32(136, 144);
  std::string tag = "mluc";
  tag.resize(8, '\0');
  // The explicit length is needed because the UTF-16BE text starts with a NUL: 7 characters make
  // 14 bytes.
  const std::string text("\0D\0i\0s\0p\0l\0a\0y", 14);
  auto tagBe32 = [&](std::size_t at, std::uint32_t v) {
    if (tag.size() < at + 4) tag.resize(at + 4);
    for (int k = 0; k < 4; ++k) tag[at + k] = static_cast<char>(v >> (24 - 8 * k));
  };
  tagBe32(8, 1);
  tagBe32(12, 12);
  tag.resize(16);
  // The append lands at offset 16, right after the record count and record size, so the string
  // must be exactly 16 bytes long here.
  tag += "enUS";
  tagBe32(20, static_cast<std::uint32_t>(text.size()));
  // The text offset counts from the start of the tag, not of the profile. The string is 28 bytes
  // long after this write, so the text appended next starts there.
  tagBe32(24, 28);
  tag += text;
  // The tag is 28 + 14 = 42 bytes, so the profile ends at 144 + 42 = 186, the size stored at
  // offset 0 below.
  be32(140, static_cast<std::uint32_t>(tag.size()));
  p += tag;
  be32(0, static_cast<std::uint32_t>(p.size()));
  return p;
}

// Chunk puts the length and type in front of the body, so results can be joined with + into a set
// that ForEachChunk splits again.
std::string Text(const std::string& keyword, const std::string& text) {
  const sdfix::Bytes b = sdfix::TextChunk(keyword, text);
  return sdchunks::Chunk("tEXt", std::string(b.begin(), b.end()));
}

// One seed per generation tool: the chunk texts the tool writes.
bool WriteSdSeeds(const std::string& dir) {
  // The positive prompt takes two links: the sampler points to node 6, whose text points to node
  // 8, "a dog". The negative one takes a single link, to node 7.
  const std::string graph =
      R"({"3":{"class_type":"KSampler","inputs":{"positive":["6",0],"negative":["7",0],"seed":42,"steps":20,"cfg":7.0,)"
      R"("sampler_name":"euler","scheduler":"normal","denoise":1.0}},"4":{"class_type":"CheckpointLoaderSimple",)"
      R"("inputs":{"ckpt_name":"sd.safetensors"}},"5":{"class_type":"EmptyLatentImage","inputs":{"width":512,"height":512}},)"
      R"("6":{"class_type":"CLIPTextEncode","inputs":{"text":["8",0]}},"7":{"class_type":"CLIPTextEncode","inputs":{"text":"bad"}},)"
      R"("8":{"class_type":"PrimitiveNode","inputs":{"text":"a dog"}}})";
  // Here the widget values stand by position, without names, unlike the inputs of the graph above.
  const std::string workflow =
      R"({"nodes":[{"type":"CLIPTextEncode","widgets_values":["a dog"]},{"type":"CLIPTextEncode","widgets_values":["bad"]},)"
      R"({"type":"KSamplerAdvanced","widgets_values":["enable",42,"randomize",30,6.5,"euler","normal"]}]})";
  const std::string a1111 = "a cat\nNegative prompt: blurry\nSteps: 20, Sampler: Euler a, CFG scale: 7, Seed: 1234";
  const sdfix::Bytes z = sdfix::ZtxtChunk("parameters", a1111);
  const sdfix::Bytes i = sdfix::ItxtChunk("parameters", a1111, 1, 0);
  // The invokeai seed is 2^64 - 1, the largest unsigned 64-bit value. The fooocus comment is an
  // escaped literal because its resolution contains )" and would end a raw string early.
  const std::pair<const char*, std::string> seeds[] = {
      {"a1111", Text("parameters", a1111)},
      {"a1111-ztxt", sdchunks::Chunk("zTXt", std::string(z.begin(), z.end()))},
      {"a1111-itxt", sdchunks::Chunk("iTXt", std::string(i.begin(), i.end()))},
      {"comfyui", Text("prompt", graph) + Text("workflow", workflow) + Text("parameters", a1111)},
      {"comfyui-workflow", Text("workflow", workflow)},
      {"novelai", Text("Software", "NovelAI") + Text("Source", "NAI Diffusion") + Text("Description", "1girl") +
                      Text("Comment", R"({"prompt":"1girl","uc":"lowres","sampler":"k_euler","seed":3,"steps":28,"scale":5.0,"width":832,"height":1216})")},
      {"invokeai", Text("invokeai_metadata", R"({"positive_prompt":"p","model":{"model_name":"sdxl"},"scheduler":"dpmpp","seed":18446744073709551615,"width":1024,"height":768})")},
      {"invokeai-legacy", Text("sd-metadata", R"({"model_weights":"sd15","image":{"prompt":[{"prompt":"castle"}],"sampler":"k_lms","steps":50}})")},
      {"fooocus", Text("fooocus_scheme", "fooocus") +
                      Text("Comment", "{\"prompt\":\"p\",\"base_model\":\"juggernaut\",\"resolution\":\"(1024, 1024)\"}")},
      {"fooocus-a1111", Text("fooocus_scheme", "a1111") + Text("parameters", a1111)},
      {"swarmui", Text("parameters", R"({"sui_image_params":{"prompt":"p","negativeprompt":"n","model":"flux","cfgscale":3.5}})")},
  };
  bool ok = true;
  // After the first failure the && skips the remaining writes.
  for (const auto& s : seeds) ok = ok && Write(dir + "/sd/" + s.first + ".chunks", s.second);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_meta_seeds FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The results are ignored: a folder left from an earlier run is fine, and any other failure
  // shows when a file in it cannot be opened. FOLDER itself must exist, as mkdir makes one level
  // only.
  for (const char* sub : {"/tiff", "/xmp", "/icc", "/sd"}) ::mkdir((dir + sub).c_str(), 0755);
  using namespace metafix;
  bool ok = Write(dir + "/tiff/camera-le.tif", CameraBlock(true)) && Write(dir + "/tiff/camera-be.tif", CameraBlock(false));
  for (bool le : {true, false}) {
    TiffBuilder b(le);
    b.Ascii(kIfd0, 271, "Make");
    b.Bytes(kIfd0, 700, 1, kXmp);
    b.Bytes(kIfd0, 34675, 7, Profile());
    b.Bytes(kIfd0, 40092, 1, Utf16Le(u"comment"));
    // Values are given as bit patterns. As signed types, 0x80 is -128 and the all-ones values of
    // the next two lines are -1; the floats are 2.5 and -1.0, the double 1.5.
    b.Add(kIfd0, 50000, 6, 2, {0x80, 1});
    b.Add(kIfd0, 50001, 8, 1, {0xFFFF});
    b.Add(kIfd0, 50002, 9, 1, {0xFFFFFFFF});
    b.Add(kIfd0, 50003, 11, 2, {0x40200000, 0xBF800000});
    b.Add(kIfd0, 50004, 12, 1, {0x3FF8000000000000ull});
    b.SRationals(kExifIfd, 37380, {{-2, 3}});
    b.Bytes(kExifIfd, 37510, 7, std::string("UNICODE\0\xFF\xFEH\0i\0", 12));
    b.Rationals(kGpsIfd, 7, {{7, 1}, {8, 1}, {9, 1}});
    // The character code is padded with NULs to 8 bytes, so the length is 8 + 3 = 11; without it
    // the string would end at the first NUL.
    b.Bytes(kGpsIfd, 27, 7, std::string("ASCII\0\0\0GPS", 11));
    b.Ascii(kInteropIfd, 1, "R98");
    b.Shorts(kIfd1, 259, {6});
    ok = ok && Write(dir + (le ? "/tiff/embedded-le.tif" : "/tiff/embedded-be.tif"), b.Build());
  }
  // 85 takes the place of TIFF's usual 42 in the header, as in .rw2 files.
  TiffBuilder raw(true, 85);
  raw.Shorts(kIfd0, 23, {200});
  ok = ok && Write(dir + "/tiff/panasonic.rw2", raw.Build());
  ok = ok && Write(dir + "/xmp/packet.xmp", std::string(kXmp));
  ok = ok && Write(dir + "/icc/v4-mluc.icc", Profile());
  ok = ok && WriteSdSeeds(dir);
  // Files written before the failure stay in place.
  if (!ok) std::fprintf(stderr, "fuzz_meta_seeds: cannot write below %s\n", dir.c_str());
  return ok ? 0 : 1;
}
