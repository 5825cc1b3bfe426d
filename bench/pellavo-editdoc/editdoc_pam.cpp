/*
 * Moves pictures between files and the editor's BGRA pixels. Loading looks at the first three
 * bytes: a PAM is unpacked here, anything else goes to the editor's image writer. Saving writes a
 * four-channel PAM row by row, swapping red and blue back.
 */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "bench/pellavo-editdoc/editdoc.h"
#include "editor/document/bgra_ops.h"
#include "editor/document/image_writer.h"
#include "platform/text/text.h"

namespace editdoc {
namespace {

// Expects bytes to start with "P7\n", which LoadPicture has checked; the header text is taken from
// just after it.
bool ReadPam(const std::string& bytes, SBgraImage& out, std::string& error) {
  const std::size_t end = bytes.find("ENDHDR\n");
  if (end == std::string::npos) {
    error = "bad PAM header";
    return false;
  }
  std::istringstream head(bytes.substr(3, end - 3));
  long w = 0, h = 0, depth = 0, maxval = 0;
  std::string key;
  while (head >> key) {
    if (key == "WIDTH") head >> w;
    else if (key == "HEIGHT") head >> h;
    else if (key == "DEPTH") head >> depth;
    else if (key == "MAXVAL") head >> maxval;
    else if (key == "TUPLTYPE") head >> key;
  }
  // A field that is absent or not a number is 0 here and is refused with the sizes out of range.
  if (w <= 0 || h <= 0 || w > 16383 || h > 16383 || maxval != 255 || depth < 1 || depth > 4 || depth == 2) {
    error = "unsupported PAM";
    return false;
  }
  const std::size_t data = end + 7;
  // The product is computed in size_t; a 2 x 1 picture of depth 3 needs 6 bytes. Bytes beyond the
  // needed ones are ignored.
  if (bytes.size() - data < static_cast<std::size_t>(w) * h * depth) {
    error = "truncated PAM";
    return false;
  }
  if (!BgraImage::Allocate(out, static_cast<int>(w), static_cast<int>(h), false)) {
    error = "out of memory";
    return false;
  }
  bool alpha = false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + data + i * depth);
    std::uint8_t* q = &out.pixels[4 * i];
    if (depth >= 3) {
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    } else {
      q[0] = q[1] = q[2] = p[0];
    }
    q[3] = depth == 4 ? p[3] : 255;
    // Alpha follows the pixels, not the depth: a four-channel file whose alpha bytes are all 255
    // counts as opaque.
    alpha = alpha || q[3] != 255;
  }
  out.hasAlpha = alpha;
  return true;
}

}  // namespace

bool LoadPicture(const std::string& path, SBgraImage& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  char magic[3] = {};
  in.read(magic, 3);
  // A file shorter than three bytes leaves zeros in magic, fails this test and goes to the image
  // writer.
  if (std::memcmp(magic, "P7\n", 3) == 0) {
    in.seekg(0);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadPam(bytes, out, error);
  }
  in.close();
  const std::shared_ptr<SBgraImage> image = ImageWriter::LoadFile(plat::Utf8ToWide(path));
  if (!image) {
    error = "no decoder takes " + path;
    return false;
  }
  out = std::move(*image);
  return true;
}

bool WritePam(const std::string& path, const SBgraImage& image) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", image.width, image.height);
  std::vector<std::uint8_t> row(4u * static_cast<std::size_t>(image.width));
  bool ok = true;
  for (int y = 0; y < image.height && ok; ++y) {
    // Rows are located by stride, so padding at a row's end is not written.
    const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
    for (int x = 0; x < image.width; ++x) {
      row[4 * x] = p[4 * x + 2];
      row[4 * x + 1] = p[4 * x + 1];
      row[4 * x + 2] = p[4 * x];
      row[4 * x + 3] = image.hasAlpha ? p[4 * x + 3] : 255;
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  // fclose comes first in the test so the file is closed even after a short write, and its own
  // failure, such as a failed flush, also counts.
  return std::fclose(f) == 0 && ok;
}

}  // namespace editdoc
