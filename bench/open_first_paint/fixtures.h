#pragma once
// The pictures the runs open, generated for each run of the benchmark: photo-like content
// (gradients with grain, so the entropy decoders have real work) around a flat centre
// block the screen probe looks for.
#include <string>
#include <vector>

namespace openfirstpaint {

struct Rgb {
  unsigned char r, g, b;
};

std::vector<unsigned char> JpegPicture(int w, int h, Rgb centre, bool photo);
std::vector<unsigned char> PngPicture(int w, int h, Rgb centre);
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

// A folder of `files` pictures: tiny JPEGs (or copies of `filler` when given) around the named
// picture in the middle, as a camera folder would be. Returns the named picture's path, or ""
// on failure.
std::string MakeFolder(const std::string& dir, int files, const std::string& name,
                       const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& filler = {});

}  // namespace openfirstpaint
