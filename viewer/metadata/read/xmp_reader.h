#pragma once
// A tolerant one-pass scanner of XMP packets (UTF-8 XML): it never fails, keeps what it can
// read and flattens the RDF structure into one row per leaf property, list items joined by
// "; ".
#include <cstddef>
#include <cstdint>
#include <string>

namespace metadata {

struct MetaDump;

inline constexpr std::size_t kXmpMaxText = 8192;   // bytes of one element's text or attribute value
inline constexpr std::size_t kXmpMaxName = 256;    // bytes of an element or attribute name
inline constexpr std::size_t kXmpMaxDepth = 64;    // frames on the element stack
inline constexpr std::size_t kXmpMaxAttributes = 64;

// Sets xmpSeen, adds `size` to xmpBytes and appends the packet's properties.
void ParseXmpPacket(const std::uint8_t* data, std::size_t size, MetaDump& dump);

// Appends {name, value} as wide text (the value cut to kXmpMaxText bytes at a character
// boundary) when both are non-empty and fewer than 256 rows are there.
void AddXmpProperty(MetaDump& dump, const std::string& name, const std::string& value);

// Resolves the five named references and numeric ones; unknown or invalid references
// (including surrogate code points) are dropped, a '&' without ';' within 11 bytes stays.
std::string XmlUnescape(const char* text, std::size_t length);

// "rdf:", "x:", "xml:", "xmlns:" prefixes, and "xmlns" and "about".
bool IsXmpStructuralName(const std::string& name);

}  // namespace metadata
