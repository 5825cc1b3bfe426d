#pragma once
// PNG text chunks of the generation-parameter sources (tEXt, zTXt, iTXt data without length
// and CRC) and one resolve over a set of them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"

namespace sdfix {

using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<std::pair<std::wstring, std::wstring>>;
using Texts = std::vector<std::pair<std::string, std::string>>;  // keyword, text

Bytes TextChunk(const std::string& keyword, const std::string& text);
// zlib at its best level; `method` is the stored compression-method byte.
Bytes ZtxtChunk(const std::string& keyword, const std::string& text, std::uint8_t method = 0);
Bytes ItxtChunk(const std::string& keyword, const std::string& text, std::uint8_t flag, std::uint8_t method);
std::string Deflate(const std::string& text);

// Offers each {keyword, text} as a tEXt in order, then resolves into a fresh record.
metadata::ExifInfo ResolveTexts(const Texts& texts, metadata::MetaDump* dump = nullptr);

}  // namespace sdfix
