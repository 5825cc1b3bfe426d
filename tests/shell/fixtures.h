#pragma once
// Fixtures of the plug-in suites: pictures and archives made by Debian tools or written here
// byte by byte (ustar headers, PNG headers), in a fresh folder of the test's private root.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace shellfix {

// A fresh folder for one test's files.
std::string Folder(const std::string& hint);
// Runs `command` in `folder` through the shell; true when it exited 0 (a missing listed tool
// fails the running test).
bool In(const std::string& folder, const std::string& command);
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// One ustar header block (size in octal unless `base256`) with its checksum.
std::string TarHeader(const std::string& name, uint64_t size, const std::string& prefix = {}, bool base256 = false);
// The body padded to whole blocks.
std::string TarBody(const std::string& bytes);
// The two zero blocks that end an archive.
std::string TarEnd();

// A PNG of w x h (8-bit RGBA) whose IDAT holds `rows` rows of transparent black: all of
// them for a whole picture, fewer for one that announces more than it holds.
std::string Png(uint32_t w, uint32_t h, uint32_t rows);

// A QOI file of w x h of one colour, every pixel a QOI_OP_RGBA.
std::string Qoi(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// The tEXt chunks of a PNG file, keyword and text.
std::vector<std::pair<std::string, std::string>> PngTexts(const std::string& png);

}  // namespace shellfix
