/*
 * Parses a source text into a JSON tree without exceptions and reads display texts out of it. A
 * failed parse gives a discarded value, which is neither object nor array, so the lookups answer
 * null or empty and a caller may skip its own failure test. JsonFirstText sends what it finds
 * through JsonText, where the type switch is made. AddSdSize builds on the same lookups to put a
 * size into the record.
 */
#include "viewer/metadata/read/sd_json.h"

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/read/meta_text.h"

namespace metadata {

namespace {

// The readers look a few levels deep; values below kKeptDepth are dropped while parsing, so
// a text of nothing but '[' costs the parser's stacks, not a value per bracket.
constexpr int kKeptDepth = 32;

bool KeepShallow(int depth, json::parse_event_t, json&) { return depth <= kKeptDepth; }

}  // namespace

json ParseSdJson(const std::string& text) {
  if (text.empty() || text.size() > kSdTextLimit) return json(json::value_t::discarded);
  return json::parse(text.begin(), text.end(), KeepShallow, false);
}

std::wstring JsonText(const json& value) {
  switch (value.type()) {
    case json::value_t::string: {
      const auto* s = value.get_ptr<const json::string_t*>();
      return TextFromBytes(s->data(), s->size());
    }
    case json::value_t::boolean:
      return *value.get_ptr<const json::boolean_t*>() ? L"true" : L"false";
    case json::value_t::number_integer:
      return IntText(*value.get_ptr<const json::number_integer_t*>());
    // The parser stores non-negative integers as unsigned, so a seed above the signed 64-bit range
    // keeps its digits.
    case json::value_t::number_unsigned:
      return UIntText(*value.get_ptr<const json::number_unsigned_t*>());
    case json::value_t::number_float:
      // At most two decimals survive: 7.0 gives "7" and 0.333 gives "0.33".
      return FormatDecimal(*value.get_ptr<const json::number_float_t*>());
    default:
      return {};
  }
}

const json* JsonMember(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  // The pointer leads into object itself, so it must not outlive the parsed tree.
  return it == object.end() ? nullptr : &*it;
}

std::wstring JsonFirstText(const json& object, std::initializer_list<const char*> keys) {
  if (!object.is_object()) return {};
  for (const char* key : keys) {
    const auto it = object.find(key);
    if (it == object.end()) continue;
    std::wstring text = JsonText(*it);
    // A key that is present but null, empty or an object does not end the search; the next key
    // gets its turn.
    if (!text.empty()) return text;
  }
  return {};
}

bool IsJsonLink(const json& value) { return value.is_array() && !value.empty() && value.front().is_string(); }

void ExifInfo::AddSdSize(const nlohmann::json& object) {
  const nlohmann::json* width = metadata::JsonMember(object, "width");
  const nlohmann::json* height = metadata::JsonMember(object, "height");
  // Only JSON numbers count. 1024 and 768 give "1024x768", while the string "1024" adds no size.
  if (!width || !height || !width->is_number() || !height->is_number()) return;
  std::wstring w = metadata::JsonText(*width), h = metadata::JsonText(*height);
  if (w.empty() || h.empty()) return;
  AddSdParam(L"Size", w + L"x" + h);
}

}  // namespace metadata
