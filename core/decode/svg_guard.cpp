/*
 * Scans SVG text once from front to back and estimates what rendering it would cost, without
 * building a tree. Run moves from one '<' to the next; StartTag reads a tag's attributes and
 * AddElement counts the element in a node, where node 0 is the document and further nodes are
 * elements with an id. References are stored as views into the text and resolved only in Finish,
 * because a target may come after its use. Finish then lays the nodes out as a graph, totals them
 * from the leaves up, and sets the reject code. The text must stay in place for the whole scan.
 */
#include "core/decode/svg_guard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace vrellcore {

namespace {

// Bounds the node table, so that a node index fits in 32 bits and never equals IdMap::kEmpty. Once
// it is reached, an element with an id is counted in its enclosing node.
constexpr uint32_t kMaxNodes = 0xFFFFFF;
// Ceiling at which expanded counts stop growing. It lies far above kSvgMaxUseExpansion (500000),
// so nested uses cannot wrap a count back below the limit.
constexpr uint64_t kCountCap = 4000000000ull;
// Reference depths stop here; being above kSvgMaxRefDepth (32), a capped depth is still rejected.
constexpr uint32_t kDepthCap = 128;
// Larger magnitudes are left out of the extent, not clamped to this value.
constexpr double kMaxCoordinate = 1e12;

// Character classes by table: the scan asks them of nearly every byte inside tags.
enum : uint8_t { kSpaceClass = 1, kNameClass = 2 };
// Built at compile time. No byte has both classes, which is why the tests below can compare with
// == instead of masking. Bytes from 128 up have neither class, so they end a name.
struct CharClasses {
  uint8_t of[256] = {};
  constexpr CharClasses() {
    for (int c = 0; c < 256; ++c) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') of[c] = kSpaceClass;
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == ':' || c == '_')
        of[c] = kNameClass;
    }
  }
};
constexpr CharClasses kClasses;
// The cast matters: where char is signed, a byte above 127 would otherwise index the table with a
// negative number.
bool IsSpace(char c) { return kClasses.of[static_cast<uint8_t>(c)] == kSpaceClass; }
bool IsNameChar(char c) { return kClasses.of[static_cast<uint8_t>(c)] == kNameClass; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whole-name comparison with ASCII letters folded; `lower` is already lower case.
bool NameIs(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (Lower(name[i]) != lower[i]) return false;
  return true;
}
// Tests a prefix only; what follows it is up to the caller. p must not lie beyond end, since the
// negative difference would turn into a huge size and pass the length check.
bool StartsFolded(const char* p, const char* end, std::string_view lower) {
  if (static_cast<size_t>(end - p) < lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i)
    if (Lower(p[i]) != lower[i]) return false;
  return true;
}

// Returns end rather than null on a miss, so callers can use the result directly as the limit of a
// range.
const char* Find(const char* p, const char* end, char c) {
  if (p >= end) return end;
  const void* q = std::memchr(p, c, static_cast<size_t>(end - p));
  return q ? static_cast<const char*>(q) : end;
}
// The first occurrence of needle at or after p, or end.
const char* FindSeq(const char* p, const char* end, std::string_view needle) {
  if (p >= end || static_cast<size_t>(end - p) < needle.size()) return end;
  const void* q = memmem(p, static_cast<size_t>(end - p), needle.data(), needle.size());
  return q ? static_cast<const char*>(q) : end;
}
// The next 'y' or 'Y' at or after p (the last letter of "stroke-dasharray"), or end.
const char* FindY(const char* p, const char* end) {
  const char* a = Find(p, end, 'y');
  // Searching only up to a is enough, as a 'Y' matters only if it comes before the first 'y'; it
  // also keeps the second search short.
  const char* b = Find(p, a, 'Y');
  return b < a ? b : a;
}

// Powers up to 1e22 are exact as doubles, so the table adds no rounding of its own. Outside it pow
// may give infinity or 0, which is why callers of ParseSvgNumber test for finite values.
double Pow10(int64_t e) {
  static const double kSmall[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (e >= 0 && e <= 22) return kSmall[e];
  if (e < 0 && e >= -22) return 1.0 / kSmall[-e];
  return std::pow(10.0, static_cast<double>(e));
}

// How an edge counts in Finish: a child adds its elements, a url reference only lengthens the
// chain, and a use does both.
enum : uint8_t { kEdgeChild = 0, kEdgeUrl = 1, kEdgeUse = 2 };

struct Node {
  // Elements counted directly here: the node's own element plus descendants that have no nearer
  // ancestor with a node. A group with an id around three elements without ids gives 4.
  uint64_t own = 0;
  // Own elements plus those of children and use targets; set by Finish and valid once state is 2.
  uint64_t expanded = 0;
  uint32_t parent = 0;
  // Longest chain of references starting anywhere inside this node.
  uint32_t refDepth = 0;
  // 0 not visited, 1 on the stack of the walk, 2 totals ready.
  uint8_t state = 0;
};

// A reference as written, its id still a view into the text. The owner is the node of the
// referring element, or the nearest enclosing one when that has no id.
struct RawRef {
  uint32_t owner;
  std::string_view id;
  bool fromUse;
};

// Id text to node, first entry wins: open addressing over a power-of-two table of 16-byte
// slots that name their id by offset and length in the document (a large drawing's ids are
// hundreds of thousands of lookups, each a cache miss; small slots keep more of them near).
class IdMap {
 public:
  // Ids passed to Insert must be views into the text that starts at base, since a slot keeps only
  // the distance from it.
  explicit IdMap(const char* base) : base_(base) {}
  // Adds the id unless present. Offsets are 32-bit: an id beyond 4 GiB into a document
  // (larger than any source the readers accept) is never a reference target.
  void Insert(std::string_view id, uint32_t node) {
    if (static_cast<uint64_t>(id.data() - base_) + id.size() > UINT32_MAX) return;
    // Keeps the table at most half full, so that a probe always meets an empty slot and ends. The
    // first insert allocates it too; with 1024 slots the 513th id makes it double.
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const uint64_t h = Hash(id);
    // The index comes from the low bits and the tag from the high ones, so ids that share a slot
    // are mostly told apart without reading the document.
    const uint32_t tag = static_cast<uint32_t>(h >> 32);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.node == kEmpty) {
        s = {tag, static_cast<uint32_t>(id.data() - base_), static_cast<uint32_t>(id.size()), node};
        ++count_;
        return;
      }
      // A repeated id leaves the first entry in place.
      if (s.tag == tag && Same(s, id)) return;
    }
  }
  // The node of the id, or kEmpty.
  uint32_t Find(std::string_view id) const {
    // Before the first insert there are no slots, and probing would read outside the vector.
    if (count_ == 0) return kEmpty;
    const uint64_t h = Hash(id);
    const uint32_t tag = static_cast<uint32_t>(h >> 32);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.node == kEmpty) return kEmpty;
      if (s.tag == tag && Same(s, id)) return s.node;
    }
  }
  static constexpr uint32_t kEmpty = UINT32_MAX;

 private:
  struct Slot {
    uint32_t tag = 0;  // high half of the hash
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t node = kEmpty;
  };
  static uint64_t Hash(std::string_view id) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : id) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
    // FNV's low bits mix poorly; the table indexes by them.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
  }
  // Compares the sizes first, so memcmp reads only bytes that belong to both ids.
  bool Same(const Slot& s, std::string_view id) const {
    return s.size == id.size() && std::memcmp(base_ + s.offset, id.data(), id.size()) == 0;
  }
  // Doubles the table and places each entry anew under the wider mask. The hash is computed again
  // because a slot keeps only its upper half; ids are already unique, so no comparison is needed.
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    // Sizes start at 1024 and double, staying powers of two as the mask requires.
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot());
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.node == kEmpty) continue;
      size_t i = Hash(std::string_view(base_ + s.offset, s.size)) & mask_;
      while (slots_[i].node != kEmpty) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }
  const char* base_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// Addition that stops at kCountCap. The first test ensures a is below the cap, so the subtraction
// in the second cannot wrap: 3000000000 + 2000000000 gives 4000000000.
uint64_t SatAdd(uint64_t a, uint64_t b) {
  return (a >= kCountCap || b >= kCountCap - a) ? kCountCap : a + b;
}

// State of one scan of one document, meant for a single Run. It writes into the caller's report
// and keeps views into the text, so both must outlive it.
class Scanner {
 public:
  Scanner(SvgScanReport& out, const char* text, const char* end, bool collect)
      : out_(out), base_(text), end_(end), collect_(collect), ids_(text) {
    // Node 0 is the document itself and takes in elements that have no ancestor with an id. Its
    // entry at the bottom of owners_ is never popped, so owners_.back() is valid even when end
    // tags outnumber start tags.
    nodes_.emplace_back();
    owners_.push_back(0);
  }

  void Run() {
    const char* p = base_;
    while (p < end_) {
      const char* lt = Find(p, end_, '<');
      // Covers both a missing '<' and one that is the last byte; otherwise lt[1] would be read
      // past the end.
      if (lt + 1 >= end_) break;
      const char c = lt[1];
      if (c == '?') {
        const char* q = FindSeq(lt + 2, end_, "?>");
        p = q == end_ ? end_ : q + 2;
      } else if (c == '!') {
        p = SkipDeclaration(lt);
      } else if (c == '/') {
        // End tags are not matched by name; each closes one level. A surplus one leaves the depth
        // at 0.
        if (depth_ > 0) --depth_;
        // With a filter opened at depth 2, filterDepth_ is 3: a primitive's end tag brings the
        // depth from 4 to 3 and keeps the filter open, the filter's own end tag brings it to 2 and
        // closes it.
        if (openFilter_ != kNoFilter && depth_ < filterDepth_) openFilter_ = kNoFilter;
        if (owners_.size() >= 2) owners_.pop_back();
        const char* q = Find(lt + 2, end_, '>');
        p = q == end_ ? end_ : q + 1;
      } else if (IsNameChar(c)) {
        p = StartTag(lt + 1);
      } else {
        // A '<' that starts no tag is plain text; moving one byte on lets the next '<' be found.
        p = lt + 1;
      }
    }
    Finish();
  }

 private:
  enum class Kind { Other, Use, Svg, Style, Script, Filter, Primitive };

  // Steps over a comment, a CDATA section or a declaration such as DOCTYPE, so that markup inside
  // them is not counted. lt is at the '<'; one that is never closed runs to the end of the text.
  const char* SkipDeclaration(const char* lt) {
    const char* p = lt + 2;
    if (end_ - p >= 2 && p[0] == '-' && p[1] == '-') {
      const char* q = FindSeq(p + 2, end_, "-->");
      return q == end_ ? end_ : q + 3;
    }
    if (StartsFolded(p, end_, "[cdata[")) {
      const char* q = FindSeq(p + 7, end_, "]]>");
      return q == end_ ? end_ : q + 3;
    }
    // A DOCTYPE may hold an internal subset in square brackets whose declarations have their own
    // '>'. Only a '>' outside the brackets ends it.
    int bracket = 0;
    for (; p < end_; ++p) {
      if (*p == '[') {
        ++bracket;
      } else if (*p == ']') {
        if (bracket > 0) --bracket;
      } else if (*p == '>' && bracket == 0) {
        return p + 1;
      }
    }
    return end_;
  }

  // What a start tag says that the graph and the report need.
  struct TagFacts {
    // Views into the document; an empty useTarget means there is no local target.
    std::string_view id, useTarget;
    bool hasId = false;
    bool selfClosing = false;
    double width = 0, height = 0, vbW = 0, vbH = 0;
    SvgPrimitiveFacts primitive;
  };

  static Kind KindOf(std::string_view name) {
    if (NameIs(name, "use")) return Kind::Use;
    if (NameIs(name, "svg")) return Kind::Svg;
    if (NameIs(name, "style")) return Kind::Style;
    if (NameIs(name, "script")) return Kind::Script;
    if (NameIs(name, "filter")) return Kind::Filter;
    if (IsSvgPrimitiveName(name)) return Kind::Primitive;
    return Kind::Other;
  }

  // p is the first character of the element name.
  const char* StartTag(const char* p) {
    const char* nameBegin = p;
    while (p < end_ && IsNameChar(*p)) ++p;
    const std::string_view name(nameBegin, static_cast<size_t>(p - nameBegin));
    const Kind kind = KindOf(name);
    // Only the first svg element sets the document size; nested ones are ordinary elements.
    const bool rootSvg = kind == Kind::Svg && !rootTaken_;
    TagFacts tag;
    // The list is reused from tag to tag: ReadAttributes fills it and AddElement turns it into
    // references, so leftovers would be charged to the wrong element.
    urls_.clear();
    p = ReadAttributes(p, kind, rootSvg, tag);
    p = p < end_ ? p + 1 : end_;
    // Done before any later tag is read, so that percentages in later dash lists find the
    // reference length.
    if (rootSvg) TakeRootSize(tag);
    // Must come before the push onto owners_ below, as AddElement takes the top entry for the
    // parent.
    const uint32_t owner = AddElement(tag);
    // Primitives outside an open filter cost nothing here and are ignored.
    if (kind == Kind::Primitive && openFilter_ != kNoFilter) AddSvgPrimitive(filterDefs_[openFilter_], name, tag.primitive);
    // A filter inside another gets no definition of its own, so its primitives go to the outer
    // one. A self-closing filter has no content and is not recorded.
    if (kind == Kind::Filter && openFilter_ == kNoFilter && !tag.selfClosing) {
      openFilter_ = filterDefs_.size();
      // depth_ has not yet been raised for this tag, hence the + 1.
      filterDepth_ = depth_ + 1;
      filterDefs_.emplace_back();
      if (tag.hasId) filterIds_.emplace(tag.id, openFilter_);
    }
    // A self-closing tag has no end tag to undo these steps, so it must change neither the depth
    // nor the owners.
    if (!tag.selfClosing) {
      ++depth_;
      maxDepth_ = std::max(maxDepth_, depth_);
      owners_.push_back(owner);
      if (kind == Kind::Style || kind == Kind::Script) return SkipRawText(p, kind == Kind::Style ? "style" : "script");
    }
    return p;
  }

  // The attributes up to the tag's '>' (returned): its id, a use's target, the root's size,
  // coordinates, dash lists and style text when collecting, and url references of every value.
  const char* ReadAttributes(const char* p, Kind kind, bool rootSvg, TagFacts& tag) {
    while (p < end_ && *p != '>') {
      if (IsSpace(*p)) {
        ++p;
        continue;
      }
      if (*p == '/') {
        tag.selfClosing = true;
        ++p;
        continue;
      }
      if (!IsNameChar(*p)) {
        ++p;
        continue;
      }
      const char* an = p;
      while (p < end_ && IsNameChar(*p)) ++p;
      const std::string_view attr(an, static_cast<size_t>(p - an));
      while (p < end_ && IsSpace(*p)) ++p;
      // An attribute without a value is dropped; the loop goes on from the character that stopped
      // it, possibly the tag's '>'.
      if (p >= end_ || *p != '=') continue;
      ++p;
      while (p < end_ && IsSpace(*p)) ++p;
      const char* vb;
      const char* ve;
      if (p < end_ && (*p == '"' || *p == '\'')) {
        vb = p + 1;
        // Searching for the same quote character lets the value contain '>' and the other kind of
        // quote. Without a closing quote the value runs to the end of the text.
        ve = Find(vb, end_, *p);
        p = ve < end_ ? ve + 1 : end_;
      } else {
        vb = p;
        while (p < end_ && !IsSpace(*p) && *p != '>') ++p;
        ve = p;
      }
      const std::string_view value(vb, static_cast<size_t>(ve - vb));

      if (NameIs(attr, "id")) {
        tag.id = value;
        // An empty id counts as none, so the element gets no node.
        tag.hasId = !value.empty();
      } else if (kind == Kind::Primitive && NameIs(attr, "radius")) {
        tag.primitive.radius = value;
      } else if (kind == Kind::Primitive && NameIs(attr, "order")) {
        tag.primitive.order = value;
      } else if (kind == Kind::Primitive && NameIs(attr, "numoctaves")) {
        tag.primitive.numOctaves = value;
      } else if (NameIs(attr, "filter")) {
        FilterUrl(value);
      } else if (kind == Kind::Use && (NameIs(attr, "href") || NameIs(attr, "xlink:href"))) {
        // Only references within the document count: "#a" gives "a", anything else leaves the
        // target empty.
        if (!value.empty() && value[0] == '#') tag.useTarget = value.substr(1);
      } else if (rootSvg && (NameIs(attr, "width") || NameIs(attr, "height"))) {
        const char* c = vb;
        double v = 0;
        // Text after the number is ignored, so "10em" gives 10. A value that cannot be read leaves
        // the size at 0, meaning unknown.
        if (ParseSvgNumber(c, ve, v) && std::isfinite(v)) (NameIs(attr, "width") ? tag.width : tag.height) = std::fabs(v);
      } else if (rootSvg && NameIs(attr, "viewbox")) {
        ReadViewBox(vb, ve, tag.vbW, tag.vbH);
      } else if (collect_) {
        if (NameIs(attr, "d") || NameIs(attr, "points")) {
          ScanCoordinates(vb, ve);
        } else if (NameIs(attr, "stroke-dasharray")) {
          double total = 0;
          // The entry's offset is that of the attribute name, not of its value.
          if (SumSvgDashList(vb, ve, out_.refLength, total))
            out_.dashes.push_back({static_cast<uint64_t>(an - base_), total});
        } else if (NameIs(attr, "style")) {
          StyleScan(vb, ve);
        }
      }
      // Apart from the chain above because filter costs are gathered even when collect_ is off.
      if (NameIs(attr, "style")) FilterStyleScan(vb, ve);
      FindUrls(vb, ve);
    }
    return p;
  }

  // The root svg's size (its viewBox before width and height) and the reference length for
  // percentages in dash lists.
  void TakeRootSize(const TagFacts& tag) {
    // Set even if the root gives no size, so that a nested svg is never taken instead.
    rootTaken_ = true;
    // Each axis falls back on its own, so a viewBox with a zero width still supplies the height.
    rootW_ = tag.vbW > 0 ? tag.vbW : tag.width;
    rootH_ = tag.vbH > 0 ? tag.vbH : tag.height;
    // The root mean square of the two sides: 300 by 400 gives sqrt(125000), about 353.6. A length
    // of 0 makes SumSvgDashList refuse percentages.
    out_.refLength = (rootW_ > 0 || rootH_ > 0) ? std::sqrt((rootW_ * rootW_ + rootH_ * rootH_) / 2.0) : 0.0;
  }

  // The element counted in its owner: a new node when it has an id (while nodes are left),
  // else the nearest enclosing node; its references recorded. Returns the owner of its content.
  uint32_t AddElement(const TagFacts& tag) {
    uint32_t owner = owners_.back();
    if (tag.hasId && nodes_.size() < kMaxNodes) {
      const uint32_t n = static_cast<uint32_t>(nodes_.size());
      nodes_.emplace_back();
      nodes_[n].parent = owner;
      // An element with a repeated id still has its own node and is counted, but references lead
      // to the first one.
      ids_.Insert(tag.id, n);
      owner = n;
    }
    ++nodes_[owner].own;
    ++out_.elements;
    // Recorded after the owner is settled, so that a use with an id owns its own reference.
    if (!tag.useTarget.empty()) refs_.push_back({owner, tag.useTarget, true});
    for (const std::string_view u : urls_) refs_.push_back({owner, u, false});
    return owner;
  }

  // The content of a style or script element, up to its end tag (which the main loop reads).
  const char* SkipRawText(const char* p, std::string_view name) {
    const char* q = p;
    for (;;) {
      q = FindSeq(q, end_, "</");
      if (q == end_) break;
      if (StartsFolded(q + 2, end_, name)) break;
      // Another end tag inside the raw text; stepping past it keeps the search moving.
      q += 2;
    }
    if (collect_ && name == "style") StyleScan(p, q);
    if (name == "style") FilterStyleScan(p, q);
    // Left at the end tag, not behind it, so that Run lowers the depth and pops the owner that
    // StartTag pushed.
    return q;
  }

  // The id a filter value names ("url(#id)", spaces and quotes allowed), noted as one
  // application of that filter.
  void FilterUrl(std::string_view value) {
    // Repeated names are all kept, since Finish counts them. A value that does not begin with url(
    // or names no local id adds nothing.
    const char* p = value.data();
    const char* end = p + value.size();
    while (p < end && IsSpace(*p)) ++p;
    if (!StartsFolded(p, end, "url(")) return;
    p += 4;
    while (p < end && (IsSpace(*p) || *p == '"' || *p == '\'')) ++p;
    if (p >= end || *p != '#') return;
    const char* ib = ++p;
    while (p < end && *p != ')' && !IsSpace(*p) && *p != '"' && *p != '\'') ++p;
    if (p > ib) filterRefs_.emplace_back(ib, static_cast<size_t>(p - ib));
  }

  // Every "filter:" property of a style attribute or sheet.
  void FilterStyleScan(const char* p, const char* end) {
    static constexpr std::string_view kName = "filter";
    for (const char* s = FindSeq(p, end, kName); s < end; s = FindSeq(s + 1, end, kName)) {
      // A name character in front means a longer property: the "filter" in "backdrop-filter"
      // follows a '-' and is skipped.
      if (s > p && (IsNameChar(s[-1]))) continue;
      const char* q = s + kName.size();
      while (q < end && IsSpace(*q)) ++q;
      if (q >= end || *q != ':') continue;
      const char* vb = q + 1;
      const char* ve = vb;
      while (ve < end && *ve != ';' && *ve != '}') ++ve;
      FilterUrl(std::string_view(vb, static_cast<size_t>(ve - vb)));
    }
  }

  void ReadViewBox(const char* p, const char* end, double& w, double& h) {
    double v[4];
    int n = 0;
    while (n < 4) {
      while (p < end && (IsSpace(*p) || *p == ',')) ++p;
      if (p >= end || !ParseSvgNumber(p, end, v[n])) break;
      ++n;
    }
    // All four numbers or nothing: "0 0 300 150" gives 300 and 150, while a shorter list leaves w
    // and h as they were.
    if (n == 4 && std::isfinite(v[2]) && std::isfinite(v[3])) {
      w = std::fabs(v[2]);
      h = std::fabs(v[3]);
    }
  }

  // The largest coordinate magnitude of a `d` or `points` value. A number without an
  // exponent whose integer part cannot raise the maximum is stepped over without being
  // converted; every other number is read by ParseSvgNumber.
  void ScanCoordinates(const char* p, const char* end) {
    while (p < end) {
      const char c = *p;
      if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) {
        ++p;
        continue;
      }
      const char* before = p;
      const char* q = p;
      // The sign is stepped over by hand because this quick pass only needs the integer part and
      // where the number ends.
      if (*q == '+' || *q == '-') ++q;
      uint64_t whole = 0;
      int wholeDigits = 0, digits = 0;
      while (q < end && *q >= '0' && *q <= '9') {
        // Nineteen decimal digits fit in 64 bits, twenty may not. Later digits are only counted,
        // which sends the number to the full conversion.
        if (wholeDigits < 19) whole = whole * 10 + static_cast<uint64_t>(*q - '0');
        ++wholeDigits;
        ++q;
      }
      digits = wholeDigits;
      if (q < end && *q == '.') {
        const char* f = q + 1;
        while (f < end && *f >= '0' && *f <= '9') ++f;
        digits += static_cast<int>(f - q - 1);
        if (digits > 0) q = f;
      }
      if (digits == 0) {
        p = before + 1;
        continue;
      }
      // An 'e' belongs to the number only if a digit follows, with or without a sign; this is
      // ParseSvgNumber's rule too, so both agree on where a number ends.
      const bool exponent =
          q + 1 < end && (*q == 'e' || *q == 'E') &&
          ((q[1] >= '0' && q[1] <= '9') || ((q[1] == '+' || q[1] == '-') && q + 2 < end && q[2] >= '0' && q[2] <= '9'));
      // With a maximum of 100, "99.7" is skipped because 99 + 1 is not above it, while "100.5" is
      // converted and raises it. An exponent could make a small integer part large, so such
      // numbers are never skipped.
      if (!exponent && wholeDigits < 19 && static_cast<double>(whole) + 1.0 <= coordMax_) {
        p = q;  // its magnitude lies below whole + 1
        continue;
      }
      double v = 0;
      p = before;
      if (ParseSvgNumber(p, end, v) && p > before) {
        const double m = std::fabs(v);
        if (std::isfinite(m) && m <= kMaxCoordinate && m > coordMax_) coordMax_ = m;
      } else {
        // Always moves at least one byte, so the loop ends even on text that does not convert.
        p = before + 1;
      }
    }
  }

  // "url(" references: the '(' is found by a byte search and "url" checked before it.
  void FindUrls(const char* vb, const char* ve) {
    const char* p = vb;
    for (;;) {
      const char* paren = Find(p, ve, '(');
      if (paren == ve) return;
      // Walks back over spaces between the name and the '(', but never before the value's first
      // byte.
      const char* u = paren;
      while (u > vb && IsSpace(u[-1])) --u;
      // Six characters are the shortest reference that names an id, such as url(#a.
      if (u - vb >= 3 && StartsFolded(u - 3, ve, "url") && ve - (u - 3) >= 6) {
        const char* q = paren + 1;
        while (q < ve && (IsSpace(*q) || *q == '"' || *q == '\'')) ++q;
        if (q < ve && *q == '#') {
          const char* ib = ++q;
          while (q < ve && *q != ')' && !IsSpace(*q) && *q != '"' && *q != '\'') ++q;
          if (q > ib) urls_.emplace_back(ib, static_cast<size_t>(q - ib));
          p = q;
          continue;
        }
      }
      p = paren + 1;
    }
  }

  // "stroke-dasharray:" declarations inside CSS text.
  void StyleScan(const char* p, const char* end) {
    static constexpr std::string_view kName = "stroke-dasharray";
    // The name's only 'y' is its last letter, so looking for that letter finds the candidates. The
    // first can stand no earlier than 15 bytes into the text.
    const char* y = p + kName.size() - 1;
    while (y < end) {
      y = FindY(y, end);
      if (y >= end) return;
      const char* s = y - (kName.size() - 1);
      // A candidate must lie wholly inside the text and not be the tail of a longer name.
      if (s < p || !StartsFolded(s, end, kName) || (s > base_ && IsNameChar(s[-1]))) {
        ++y;
        continue;
      }
      const char* q = s + kName.size();
      while (q < end && IsSpace(*q)) ++q;
      if (q < end && *q == ':') {
        const char* vb = q + 1;
        const char* ve = vb;
        while (ve < end && *ve != ';' && *ve != '}') ++ve;
        double total = 0;
        if (SumSvgDashList(vb, ve, out_.refLength, total))
          out_.dashes.push_back({static_cast<uint64_t>(s - base_), total});
        // The next name can begin at ve at the earliest, so its 'y' is at least 15 bytes further
        // on.
        y = ve + kName.size() - 1;
      } else {
        // No colon, so not a declaration; the next name begins after these 16 characters and ends
        // no earlier than 31 bytes from s.
        y = s + 2 * kName.size() - 1;
      }
    }
  }

  // Builds the edge lists, totals each node after its targets, then settles filters and the
  // verdict. It must run after the whole scan, when all ids are known.
  void Finish() {
    const size_t n = nodes_.size();
    // Edges of each node: its children in document order, then its references in order.
    std::vector<uint32_t> start(n + 1, 0);
    std::vector<std::pair<uint32_t, bool>> resolved;
    resolved.reserve(refs_.size());
    std::vector<uint32_t> owners;
    owners.reserve(refs_.size());
    for (const RawRef& r : refs_) {
      const uint32_t target = ids_.Find(r.id);
      // A reference to an id the document does not define has no edge.
      if (target == IdMap::kEmpty) continue;
      resolved.emplace_back(target, r.fromUse);
      owners.push_back(r.owner);
    }
    // Counts go one place to the right, so that the running sum below turns them into start
    // positions: 2, 0 and 1 edges become 0, 2, 2, 3, and node i owns the range from start[i] to
    // start[i + 1].
    for (size_t i = 1; i < n; ++i) ++start[nodes_[i].parent + 1];
    for (uint32_t o : owners) ++start[o + 1];
    for (size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<uint32_t> edges(start[n]);
    std::vector<uint8_t> kinds(start[n]);
    // The next free place in each node's range; filling children first and references second gives
    // the order described above.
    std::vector<uint32_t> cursor(start.begin(), start.end() - 1);
    for (size_t i = 1; i < n; ++i) {
      const uint32_t at = cursor[nodes_[i].parent]++;
      edges[at] = static_cast<uint32_t>(i);
      kinds[at] = kEdgeChild;
    }
    for (size_t k = 0; k < resolved.size(); ++k) {
      const uint32_t at = cursor[owners[k]]++;
      edges[at] = resolved[k].first;
      kinds[at] = resolved[k].second ? kEdgeUse : kEdgeUrl;
    }

    // An explicit stack, so that long chains in a document cannot exhaust the call stack.
    std::vector<std::pair<uint32_t, uint32_t>> stack;  // node, next edge
    for (uint32_t root = 0; root < n; ++root) {
      if (nodes_[root].state != 0) continue;
      nodes_[root].state = 1;
      stack.emplace_back(root, start[root]);
      while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next < start[node + 1]) {
          // next is advanced before the push below, which may move the stack's storage and leave
          // both references dangling. They are not used again until the loop binds them anew.
          const uint32_t t = edges[next++];
          if (nodes_[t].state == 0) {
            nodes_[t].state = 1;
            stack.emplace_back(t, start[t]);
          }
          continue;
        }
        Node& nd = nodes_[node];
        uint64_t count = std::min(nd.own, kCountCap);
        uint32_t depth = 0;
        for (uint32_t e = start[node]; e < start[node + 1]; ++e) {
          const Node& t = nodes_[edges[e]];
          // A target still on the stack means a cycle, such as a use inside the group it names.
          // Its totals are not ready, so this edge adds nothing.
          if (t.state != 2) continue;
          if (kinds[e] == kEdgeChild) {
            count = SatAdd(count, t.expanded);
            depth = std::max(depth, t.refDepth);
          } else {
            // A use counts its target twice over: a target of 3 elements adds 6. Above 2000000000
            // the doubled value would pass the cap, so the cap is taken directly.
            if (kinds[e] == kEdgeUse) count = SatAdd(count, t.expanded > 2000000000ull ? kCountCap : 2 * t.expanded);
            // Only references add a step; children pass their depth up unchanged. If a uses b and
            // b uses c, the depths are 2, 1 and 0.
            depth = std::max(depth, t.refDepth >= kDepthCap ? kDepthCap : t.refDepth + 1);
          }
        }
        nd.expanded = count;
        nd.refDepth = depth;
        nd.state = 2;
        stack.pop_back();
      }
    }

    std::vector<uint64_t> times(filterDefs_.size(), 0);
    for (const std::string_view id : filterRefs_) {
      const auto it = filterIds_.find(id);
      // Names without a recorded filter are dropped; the others count once for each mention.
      if (it != filterIds_.end()) ++times[it->second];
    }
    for (size_t i = 0; i < filterDefs_.size(); ++i) ApplySvgFilter(out_.filters, filterDefs_[i], times[i]);
    out_.filters.userWidth = rootW_;
    out_.filters.userHeight = rootH_;

    out_.maxDepth = static_cast<uint32_t>(std::min<uint64_t>(maxDepth_, UINT32_MAX));
    out_.refDepth = nodes_[0].refDepth;
    // Node 0 covers the whole document, so subtracting the plain elements leaves what uses add.
    // Ten elements with one use of a group of 3 expand to 16, giving 6. The test avoids a wrap
    // when the total was capped.
    out_.expansion = nodes_[0].expanded > out_.elements ? nodes_[0].expanded - out_.elements : 0;
    out_.maxExtent = std::max(coordMax_, std::max(rootW_, rootH_));
    // The first limit exceeded names the reason, and a value equal to its limit is still accepted.
    if (out_.maxDepth > kSvgMaxNestDepth) out_.reject = 1;
    else if (out_.refDepth > kSvgMaxRefDepth) out_.reject = 2;
    else if (out_.expansion > kSvgMaxUseExpansion) out_.reject = 3;
    else out_.reject = 0;
  }

  SvgScanReport& out_;
  const char* base_;
  const char* end_;
  bool collect_;
  std::vector<Node> nodes_;
  IdMap ids_;
  std::vector<RawRef> refs_;
  // The owner node of each open element, above the fixed entry for the document.
  std::vector<uint32_t> owners_;
  std::vector<std::string_view> urls_;
  uint64_t depth_ = 0;
  uint64_t maxDepth_ = 0;
  bool rootTaken_ = false;
  double rootW_ = 0, rootH_ = 0;
  // Stays 0 when collect_ is off; the extent then rests on the root size alone.
  double coordMax_ = 0;
  static constexpr size_t kNoFilter = SIZE_MAX;
  size_t openFilter_ = kNoFilter;  // the filter whose content the scan is in
  uint64_t filterDepth_ = 0;       // the depth of that filter's children
  std::vector<SvgFilterDef> filterDefs_;
  std::unordered_map<std::string_view, size_t> filterIds_;  // first definition wins
  std::vector<std::string_view> filterRefs_;
};

}  // namespace

// Unknown codes give "" as well, and the result is never null.
const char* SvgRejectName(int32_t reject) {
  switch (reject) {
    case 1: return "nest-depth";
    case 2: return "ref-depth";
    case 3: return "use-expansion";
    case 4: return "filter-work";
    default: return "";
  }
}

bool ParseSvgNumber(const char*& cursor, const char* end, double& value) {
  // Works on a copy, so that a failure leaves both cursor and value untouched. Leading spaces are
  // not skipped.
  const char* p = cursor;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint64_t mantissa = 0;
  int64_t scale = 0;  // decimal exponent of the mantissa's last kept digit
  int digits = 0, kept = 0;
  auto digit = [&](char c, bool fraction) {
    // Leading zeros do not use up the 19 digits a 64-bit mantissa can hold. "0.0025" ends with
    // mantissa 25 and scale -4. Fraction digits beyond the nineteenth are dropped without changing
    // the scale.
    if (kept < 19) {
      if (mantissa != 0 || c != '0') ++kept;
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      if (fraction) --scale;
    } else if (!fraction) {
      ++scale;  // a dropped integer digit still counts for the magnitude
    }
    ++digits;
  };
  while (p < end && *p >= '0' && *p <= '9') digit(*p++, false);
  if (p < end && *p == '.') {
    const char* f = p + 1;
    while (f < end && *f >= '0' && *f <= '9') digit(*f++, true);
    // The dot is taken when digits stand on either side, so "5." and ".5" are numbers and "." is
    // not.
    if (digits > 0) p = f;
  }
  if (digits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* e = p + 1;
    bool eneg = false;
    if (e < end && (*e == '+' || *e == '-')) eneg = *e++ == '-';
    // Without a digit the 'e' stays unread, so in "10em" the cursor stops before the unit.
    if (e < end && *e >= '0' && *e <= '9') {
      int64_t ev = 0;
      while (e < end && *e >= '0' && *e <= '9') {
        // Stops growing before it can overflow, while the remaining digits are still consumed.
        if (ev < 100000) ev = ev * 10 + (*e - '0');
        ++e;
      }
      scale += eneg ? -ev : ev;
      p = e;
    }
  }
  // Zero is handled apart because "0e999" would multiply 0 by infinity and give NaN.
  double v = mantissa == 0 ? 0.0 : static_cast<double>(mantissa) * Pow10(scale);
  value = negative ? -v : v;
  cursor = p;
  return true;
}

bool SumSvgDashList(const char* begin, const char* end, double referenceLength, double& total) {
  // The sum builds up in place, so after a false return it may hold part of a list and must not be
  // used.
  total = 0;
  if (begin >= end) return false;
  const char* p = begin;
  int count = 0;
  auto separator = [](char c) { return IsSpace(c) || c == ','; };
  for (;;) {
    while (p < end && separator(*p)) ++p;
    if (p >= end) return count > 0 && total > 0;
    double v = 0;
    if (!ParseSvgNumber(p, end, v) || !std::isfinite(v) || v < 0) return false;
    // A percentage is taken of the reference length, so 10% of 353.6 is 35.36. Any other suffix is
    // skipped and the number used as it stands.
    if (p < end && *p == '%') {
      if (!(referenceLength > 0)) return false;
      v = v * referenceLength / 100.0;
      ++p;
    } else {
      while (p < end && !separator(*p)) ++p;
    }
    total += v;
    ++count;
    if (p >= end) return total > 0;
  }
}

void ScanSvgDocument(SvgScanReport& out, const uint8_t* text, uint64_t size, bool collectDashes) {
  // Reset before the early return, so null or empty text yields an accepted report with zero
  // counts.
  out = SvgScanReport();
  if (!text || size == 0) return;
  const char* b = reinterpret_cast<const char*>(text);
  Scanner s(out, b, b + size, collectDashes);
  s.Run();
}

}  // namespace vrellcore
