// Finding and setting simple XMP properties in the packet's text.
#include "viewer/metadata/xmptext/xmp_text.h"

#include <cstring>

namespace metadata {

namespace {

// Finds and changes simple properties in an XMP packet by searching and splicing its string.
// UpsertProperty asks the two finders for an existing value, which they report as offsets of its
// first character and of the one past its last, and replaces that range. When neither finds one,
// it picks an rdf:Description start tag and inserts a new attribute just before the tag closes.
// Offsets hold only until the string changes, so each change is the last step before returning.
constexpr const char* kXmpNamespace = "http://ns.adobe.com/xap/1.0/";

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-' ||
         c == '_' || c == '.';
}
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The '>' ending the start tag that begins at `open`, skipping any inside quoted values.
std::size_t StartTagEnd(const std::string& xmp, std::size_t open) {
  // Holds the quote character that opened the current value, or 0 outside values. Only the same
  // character closes it, so the apostrophe in "it's" and the '>' in "a>b" do not end anything.
  char quote = 0;
  for (std::size_t i = open + 1; i < xmp.size(); ++i) {
    const char c = xmp[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string::npos;
}

// Where an rdf:Description start tag begins that holds `decl` (or the first one with decl
// null); npos when none does.
std::size_t FindDescription(const std::string& xmp, const char* decl) {
  static const char kTag[] = "<rdf:Description";
  for (std::size_t at = xmp.find(kTag); at != std::string::npos; at = xmp.find(kTag, at + 1)) {
    const std::size_t after = at + sizeof kTag - 1;
    if (after < xmp.size() && IsNameChar(xmp[after])) continue;  // a longer element name
    const std::size_t end = StartTagEnd(xmp, at);
    // This tag never closes, so no later tag is tried.
    if (end == std::string::npos) return std::string::npos;
    if (!decl) return at;
    const std::size_t d = xmp.find(decl, at);
    // The search for `decl` runs on past this tag, so the hit counts only before the tag's '>'. A
    // declaration in a nested element does not qualify this one.
    if (d != std::string::npos && d < end) return at;
  }
  return std::string::npos;
}

}  // namespace

bool FindAttributeValue(const std::string& xmp, const char* name, std::size_t& valueBegin, std::size_t& valueEnd) {
  const std::size_t length = std::strlen(name);
  for (std::size_t at = xmp.find(name); at != std::string::npos; at = xmp.find(name, at + 1)) {
    if (at > 0 && IsNameChar(xmp[at - 1])) continue;
    std::size_t i = at + length;
    while (i < xmp.size() && IsBlank(xmp[i])) ++i;
    // Longer names fail here too: looking for xmp:Rating in xmp:RatingPercent="80" leaves 'P'
    // where '=' is needed. An element's <xmp:Rating> leaves '>' and is left to FindElementValue.
    if (i >= xmp.size() || xmp[i] != '=') continue;
    ++i;
    while (i < xmp.size() && IsBlank(xmp[i])) ++i;
    if (i >= xmp.size() || (xmp[i] != '"' && xmp[i] != '\'')) continue;
    const std::size_t close = xmp.find(xmp[i], i + 1);
    if (close == std::string::npos) return false;
    valueBegin = i + 1;
    valueEnd = close;
    return true;
  }
  return false;
}

bool FindElementValue(const std::string& xmp, const char* name, std::size_t& valueBegin, std::size_t& valueEnd) {
  const std::string open = std::string("<") + name + ">";
  const std::size_t at = xmp.find(open);
  if (at == std::string::npos) return false;
  const std::size_t close = xmp.find(std::string("</") + name + ">", at + open.size());
  if (close == std::string::npos) return false;
  // An empty element gives two equal offsets, and replacing that range simply inserts the value.
  valueBegin = at + open.size();
  valueEnd = close;
  return true;
}

bool UpsertProperty(std::string& xmp, const char* name, const std::string& value) {
  std::size_t b = 0, e = 0;
  // The attribute form wins: the element form is searched only when no attribute matched.
  if (FindAttributeValue(xmp, name, b, e) || FindElementValue(xmp, name, b, e)) {
    xmp.replace(b, e - b, value);
    return true;
  }
  // The prefix of the name, and the declaration that binds it.
  const char* colon = std::strchr(name, ':');
  // For "xmp:Rating" this is "xmlns:xmp="; a name without a colon gives an empty string and goes
  // straight to the first description.
  const std::string decl = colon ? "xmlns:" + std::string(name, colon) + "=" : std::string();
  std::size_t at = decl.empty() ? std::string::npos : FindDescription(xmp, decl.c_str());
  bool declare = false;
  if (at == std::string::npos) {
    at = FindDescription(xmp, nullptr);
    declare = !decl.empty() && std::strncmp(name, "xmp:", 4) == 0 && xmp.find(decl) == std::string::npos;
  }
  if (at == std::string::npos) return false;
  std::size_t insert = StartTagEnd(xmp, at);
  if (insert == std::string::npos) return false;
  // In a self-closing tag the attribute has to go before the '/', not between '/' and '>'.
  if (xmp[insert - 1] == '/') --insert;
  std::string text;
  if (declare) text += std::string(" xmlns:xmp=\"") + kXmpNamespace + "\"";
  // The leading blank separates the attribute from whatever precedes it in the tag.
  text += std::string(" ") + name + "=\"" + value + "\"";
  xmp.insert(insert, text);
  return true;
}

}  // namespace metadata
