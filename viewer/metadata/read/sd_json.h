#pragma once
// The JSON side of the generation-parameter readers: parsing a source text without
// exceptions, and JSON values as display text. Values are only read after their type has
// been checked, so no call here throws.
#include <cstddef>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

namespace metadata {

using json = nlohmann::json;

// The largest source text a reader parses (a source slot's cap).
inline constexpr std::size_t kSdTextLimit = 4u << 20;

// The text parsed in the non-throwing mode: a discarded value for invalid JSON, and also
// for an empty text or one longer than kSdTextLimit. Values nested deeper than any reader
// looks are left out.
json ParseSdJson(const std::string& text);

// A string through TextFromBytes, a boolean as "true"/"false", an integer in decimal, a
// floating-point number through FormatDecimal; null, objects, arrays and binaries give empty.
std::wstring JsonText(const json& value);

// The first of `keys` present in `object` with a non-empty JsonText; empty when none is or
// `object` is no object.
std::wstring JsonFirstText(const json& object, std::initializer_list<const char*> keys);

// The member `key` of `object`, or null when `object` is no object or lacks it.
const json* JsonMember(const json& object, const char* key);

// A non-empty array whose first element is a string: a node link of a ComfyUI graph.
bool IsJsonLink(const json& value);

}  // namespace metadata
