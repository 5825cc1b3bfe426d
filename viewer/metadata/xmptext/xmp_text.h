#pragma once
// XMP packets changed as text, never through an XML parser: simple properties found and set in
// place, in either attribute quoting ('...' as exiftool writes, "..." as others do) or as an
// element; values are written as given (callers pass digits and plain words).
#include <cstddef>
#include <string>

namespace metadata {

// The first attribute `name` = quoted value (blanks around "=" allowed, either quote, the name
// not the tail of a longer name): the value's range, between its quotes.
bool FindAttributeValue(const std::string& xmp, const char* name, std::size_t& valueBegin, std::size_t& valueEnd);
// The first "<name>" and the "</name>" after it: the range between them.
bool FindElementValue(const std::string& xmp, const char* name, std::size_t& valueBegin, std::size_t& valueEnd);
// Replaces the property's value, or adds it as an attribute to the rdf:Description that
// declares the name's prefix (else the first one, adding the declaration of the XMP basic
// namespace there for an "xmp:" name when the packet declares it nowhere). False, text unchanged,
// when there is no rdf:Description start tag to take it.
bool UpsertProperty(std::string& xmp, const char* name, const std::string& value);

}  // namespace metadata
