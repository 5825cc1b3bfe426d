#pragma once
// One settag argument IFD.TAG=TYPE:VALUE, parsed apart from the byte order and encoded once
// the target block's byte order is known.
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/metadata/edit/tag_edit.h"

namespace metaedit_tool {

struct TagSetting {
  std::uint32_t ifdKind = 0;  // 0 IFD0, 1 Exif, 2 GPS
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::vector<std::uint64_t> numbers;  // byte, short, long; rational as numerator, denominator pairs
  std::vector<std::uint8_t> bytes;     // ascii (with its NUL) and undef
};

// False with a message in *error when the text is not a SETTING.
bool ParseTagSetting(const std::string& text, TagSetting& out, std::string* error);
// Adds the parsed argument to its IFD's list, encoded in the given byte order.
void AddTagSetting(const TagSetting& setting, bool littleEndian, metadata::TagChanges& changes);

}  // namespace metaedit_tool
