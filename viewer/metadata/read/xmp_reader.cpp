/*
 * Scans the packet once with a single cursor and turns RDF markup into name and value rows in the
 * dump. Scanner recognises the markup and reports opened elements, text and closed elements;
 * XmpHandler keeps the stack of open elements and decides, as each one closes, whether it becomes
 * a row. Text stays escaped in its frame until then. A closing child leaves its result on the
 * nearest enclosing property, so parents are judged after their children. Attributes of
 * rdf:Description skip the stack and become rows at once.
 */
#include "viewer/metadata/read/xmp_reader.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/meta_text.h"

namespace metadata {
namespace {

// One open element. `listText` and `hasChildProperty` are filled by descendants as they close, and
// both are read when this element closes.
struct XmpFrame {
  std::string name;
  std::string text;
  std::string listText;
  bool hasChildProperty = false;
};

// A property needs a prefix before its colon: "dc:title" passes, while "title", ":title" and
// "rdf:li" do not.
bool IsPropertyElementName(const std::string& name) {
  const std::size_t colon = name.find(':');
  return colon != std::string::npos && colon > 0 && !IsXmpStructuralName(name);
}

bool IsPropertyAttributeName(const std::string& name) {
  return name.find(':') != std::string::npos && !IsXmpStructuralName(name);
}

// Appends `bytes` to `out` while `out` stays within `cap` bytes, cut back to a whole character.
void AppendCapped(std::string& out, const char* bytes, std::size_t length, std::size_t cap) {
  // Without this return, `cap - out.size()` would wrap to a huge unsigned room once `out` is
  // longer than `cap`.
  if (out.size() >= cap) return;
  out.append(bytes, Utf8CutLength(bytes, length, cap - out.size()));
}

// Control bytes count as space too. The unsigned cast matters: with a signed char, UTF-8 bytes
// from 0x80 up would be negative and get trimmed as well.
void TrimSpaceBytes(std::string& s) {
  std::size_t first = 0, last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
  if (first > 0 || last < s.size()) s = s.substr(first, last - first);
}

// Writes the shortest form: U+00E9 gives 0xC0|3 and 0x80|0x29, the bytes C3 A9. There is no range
// check here; the caller has already dropped surrogates and values above 0x10FFFF.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A numeric reference's code point; 0 for a stray character or no digits.
std::uint32_t NumericReference(std::string_view ref) {
  // `ref` must start with '#', which the caller has checked. "#x41" loses two characters and gives
  // 4*16+1 = 65; "#65" loses one and gives the same.
  unsigned base = 10;
  if (ref.size() >= 2 && (ref[1] == 'x' || ref[1] == 'X')) {
    base = 16;
    ref.remove_prefix(2);
  } else {
    ref.remove_prefix(1);
  }
  if (ref.empty()) return 0;
  std::uint64_t v = 0;
  for (char ch : ref) {
    unsigned d;
    if (ch >= '0' && ch <= '9')
      d = static_cast<unsigned>(ch - '0');
    else if (base == 16 && ch >= 'a' && ch <= 'f')
      d = static_cast<unsigned>(ch - 'a' + 10);
    else if (base == 16 && ch >= 'A' && ch <= 'F')
      d = static_cast<unsigned>(ch - 'A' + 10);
    else
      return 0;
    v = v * base + d;
    if (v > 0x10FFFF) return 0;  // ten digits at most, so no overflow before this check
  }
  return static_cast<std::uint32_t>(v);
}

class XmpHandler {
 public:
  explicit XmpHandler(MetaDump& dump) : dump_(dump) { stack_.reserve(16); }

  bool Empty() const { return stack_.empty(); }
  // The pointer goes into the vector, so use it before the next Push or Pop.
  XmpFrame* Top() { return stack_.empty() ? nullptr : &stack_.back(); }
  void Push(std::string name) {
    if (stack_.size() >= kXmpMaxDepth) return;
    stack_.emplace_back();
    stack_.back().name = std::move(name);
  }
  void Pop() {
    if (stack_.empty()) return;
    // The frame leaves the stack before it is judged; otherwise NearestProperty would find the
    // element itself instead of its ancestor.
    XmpFrame frame = std::move(stack_.back());
    stack_.pop_back();
    EndElement(frame);
  }

  // Called for each element that is closed (already off the stack).
  void EndElement(XmpFrame& frame) {
    TrimSpaceBytes(frame.text);
    XmpFrame* owner = NearestProperty();
    // Containers such as rdf:Bag are structural, so an item goes past them to the property around
    // them: items "red" and "blue" in dc:subject make one row, "red; blue". Empty items add no
    // separator.
    if (frame.name == "rdf:li") {
      if (!owner || frame.text.empty()) return;
      if (!owner->listText.empty()) owner->listText += "; ";
      owner->listText += frame.text;
      return;
    }
    if (!IsPropertyElementName(frame.name)) return;
    // List items win over the element's own text, and that text counts only when no property was
    // nested inside, since beside nested properties it is no leaf value.
    if (!frame.listText.empty())
      AddXmpProperty(dump_, frame.name, XmlUnescape(frame.listText.data(), frame.listText.size()));
    else if (!frame.text.empty() && !frame.hasChildProperty)
      AddXmpProperty(dump_, frame.name, XmlUnescape(frame.text.data(), frame.text.size()));
    // Marks the owner even when this element was empty and gave no row.
    if (owner) owner->hasChildProperty = true;
  }

 private:
  XmpFrame* NearestProperty() {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
      if (IsPropertyElementName(it->name)) return &*it;
    return nullptr;
  }

  MetaDump& dump_;
  std::vector<XmpFrame> stack_;
};

struct Attribute {
  std::string name;
  std::string value;
};

// The data has no terminating zero, so every look ahead is bounded by `n_`. `i_` never passes
// `n_`, which keeps `n_ - i_` from wrapping.
class Scanner {
 public:
  Scanner(const char* data, std::size_t size, XmpHandler& handler, MetaDump& dump)
      : p_(data), n_(size), h_(handler), dump_(dump) {}

  // Each branch moves the cursor on, so the loop ends. "<!" must be tested after "<!--" and
  // "<![CDATA[", which it would also match. Elements still open at the end are popped, so a
  // truncated packet still gives the rows it can.
  void Run() {
    while (i_ < n_) {
      if (p_[i_] != '<') {
        CharacterData();
      } else if (Starts("<?")) {
        SkipPast(i_ + 2, "?>");
      } else if (Starts("<!--")) {
        SkipPast(i_ + 4, "-->");
      } else if (Starts("<![CDATA[")) {
        Cdata();
      } else if (Starts("<!")) {
        SkipPast(i_ + 2, ">");
      } else if (Starts("</")) {
        EndTag();
      } else {
        StartTag();
      }
    }
    while (!h_.Empty()) h_.Pop();
  }

 private:
  bool Starts(const char* s) const {
    const std::size_t k = std::strlen(s);
    return n_ - i_ >= k && std::memcmp(p_ + i_, s, k) == 0;
  }
  // Moves past the first `end` at or after `from`, or to the end of the data.
  void SkipPast(std::size_t from, const char* end) {
    const std::string_view rest(p_ + from, n_ - from);
    const std::size_t at = rest.find(end);
    i_ = at == std::string_view::npos ? n_ : from + at + std::strlen(end);
  }
  void AppendText(const char* bytes, std::size_t length) {
    if (XmpFrame* top = h_.Top()) AppendCapped(top->text, bytes, length, kXmpMaxText);
  }
  void CharacterData() {
    const void* lt = std::memchr(p_ + i_, '<', n_ - i_);
    const std::size_t end = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - p_) : n_;
    AppendText(p_ + i_, end - i_);
    i_ = end;
  }
  void Cdata() {
    const std::size_t from = i_ + 9;
    const std::string_view rest(p_ + from, n_ - from);
    const std::size_t at = rest.find("]]>");
    // An unclosed section takes everything up to the end of the data as text.
    const std::size_t length = at == std::string_view::npos ? rest.size() : at;
    AppendText(p_ + from, length);
    i_ = at == std::string_view::npos ? n_ : from + at + 3;
  }
  static bool Space(char c) { return static_cast<unsigned char>(c) <= ' '; }
  // A name: bytes up to one of the stops, at most kXmpMaxName of them kept (cut at a
  // character boundary); the rest of a longer name is passed over.
  std::string Name(bool stopAtEquals) {
    const std::size_t start = i_;
    while (i_ < n_ && !Space(p_[i_]) && p_[i_] != '/' && p_[i_] != '>' && !(stopAtEquals && p_[i_] == '=')) ++i_;
    return std::string(p_ + start, Utf8CutLength(p_ + start, i_ - start, kXmpMaxName));
  }
  // The name is passed over without being compared, so an end tag closes the innermost open
  // element whatever it is called.
  void EndTag() {
    i_ += 2;
    std::size_t k = 0;
    while (i_ < n_ && p_[i_] != '>' && !Space(p_[i_]) && k < kXmpMaxName) ++i_, ++k;
    SkipPast(i_, ">");
    h_.Pop();
  }
  void StartTag() {
    ++i_;
    std::string name = Name(false);
    bool selfClosing = false;
    std::vector<Attribute> attributes;
    while (i_ < n_) {
      const char c = p_[i_];
      if (Space(c)) {
        ++i_;
        continue;
      }
      if (c == '>') {
        ++i_;
        break;
      }
      if (c == '/') {
        // A slash inside a quoted value does not get here, because the value is consumed whole
        // further down.
        selfClosing = true;
        ++i_;
        continue;
      }
      // A stray '=' gives an empty name, but the '=' is then consumed as the separator, so the
      // loop still advances.
      std::string attrName = Name(true);
      while (i_ < n_ && Space(p_[i_])) ++i_;
      if (i_ >= n_ || p_[i_] != '=') continue;  // a name without a value is dropped
      ++i_;
      while (i_ < n_ && Space(p_[i_])) ++i_;
      if (i_ >= n_) break;
      const char quote = p_[i_];
      if (quote != '"' && quote != '\'') {
        // An unquoted value ends the reading of this tag; the attributes gathered before it are
        // kept and the element still opens.
        SkipPast(i_, ">");
        break;
      }
      const std::size_t from = ++i_;
      const void* close = std::memchr(p_ + from, quote, n_ - from);
      const std::size_t end = close ? static_cast<std::size_t>(static_cast<const char*>(close) - p_) : n_;
      i_ = close ? end + 1 : n_;
      // Attributes over the limit are parsed but not stored, so the cursor stays in step with the
      // tag.
      if (!attrName.empty() && attributes.size() < kXmpMaxAttributes) {
        Attribute a;
        a.name = std::move(attrName);
        a.value.assign(p_ + from, Utf8CutLength(p_ + from, end - from, kXmpMaxText));
        attributes.push_back(std::move(a));
      }
    }
    if (name.empty()) return;
    // RDF lets simple properties be written as attributes here: xmp:Rating="5" gives the same row
    // as an xmp:Rating element holding 5. Attributes of other elements are dropped.
    if (name == "rdf:Description")
      for (const Attribute& a : attributes)
        if (IsPropertyAttributeName(a.name)) AddXmpProperty(dump_, a.name, XmlUnescape(a.value.data(), a.value.size()));
    // A self-closing element is never pushed, so it gives no element row and does not mark its
    // owner.
    if (!selfClosing) h_.Push(std::move(name));
  }
  const char* p_;
  std::size_t n_;
  std::size_t i_ = 0;
  XmpHandler& h_;
  MetaDump& dump_;
};

}  // namespace

bool IsXmpStructuralName(const std::string& name) {
  const std::string_view n(name);
  // The colon belongs to each prefix, so "x:" matches "x:xmpmeta" but not "xmp:Rating".
  return n.rfind("rdf:", 0) == 0 || n.rfind("x:", 0) == 0 || n.rfind("xml:", 0) == 0 || n.rfind("xmlns:", 0) == 0 ||
         n == "xmlns" || n == "about";
}

std::string XmlUnescape(const char* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c != '&') {
      out.push_back(c);
      continue;
    }
    // Zero can mean "not found" because the search starts at `i + 1`.
    std::size_t semi = 0;
    for (std::size_t j = i + 1; j < length && j <= i + 11; ++j)
      if (text[j] == ';') {
        semi = j;
        break;
      }
    if (!semi) {
      out.push_back('&');
      continue;
    }
    const std::string_view ref(text + i + 1, semi - i - 1);
    if (ref == "amp")
      out.push_back('&');
    else if (ref == "lt")
      out.push_back('<');
    else if (ref == "gt")
      out.push_back('>');
    else if (ref == "quot")
      out.push_back('"');
    else if (ref == "apos")
      out.push_back('\'');
    else if (!ref.empty() && ref[0] == '#') {
      const std::uint32_t cp = NumericReference(ref);
      // A surrogate's UTF-8 would make the whole value invalid UTF-8, so it goes like 0 does.
      if (cp != 0 && !(cp >= 0xD800 && cp <= 0xDFFF)) AppendUtf8(out, cp);
    }
    // Continues after the ';' and never rescans the output, so "&amp;lt;" becomes "&lt;" and not
    // "<".
    i = semi;
  }
  return out;
}

void AddXmpProperty(MetaDump& dump, const std::string& name, const std::string& value) {
  if (dump.xmpProps.size() >= MetaDump::kMaxXmpProps) return;
  std::wstring wideName = TextFromBytes(name.data(), name.size());
  if (wideName.empty()) return;
  // The cut is needed here as well: each item is capped on its own, but a joined list can be
  // longer.
  std::wstring wideValue = TextFromBytes(value.data(), Utf8CutLength(value.data(), value.size(), kXmpMaxText));
  if (wideValue.empty()) return;
  dump.xmpProps.emplace_back(std::move(wideName), std::move(wideValue));
}

void ParseXmpPacket(const std::uint8_t* data, std::size_t size, MetaDump& dump) {
  if (!data || size == 0) return;
  // Set before scanning, so a packet that yields no rows still counts as seen.
  dump.xmpSeen = true;
  dump.xmpBytes += size;
  XmpHandler handler(dump);
  Scanner scanner(reinterpret_cast<const char*>(data), size, handler, dump);
  scanner.Run();
}

}  // namespace metadata
