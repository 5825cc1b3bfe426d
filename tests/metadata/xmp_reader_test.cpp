// The XMP scanner: attributes, lists, structures, references, caps, malformed packets, and
// the flat names and values against exiftool's.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/metadata/meta_fixtures.h"
#include "tests/support/tool_run.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/xmp_reader.h"

using metadata::MetaDump;

namespace {

using metafix::W;
using Rows = std::vector<std::pair<std::wstring, std::wstring>>;

// Only the x and rdf prefixes are declared here. Several bodies use dc without declaring it and
// still expect rows named dc:..., so names are taken by their written prefix and not by namespace.
const std::string kHead =
    "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
// Two rows of the table run on into this text, so its quotes and brackets are part of their
// expected values.
const std::string kTail = "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

// Parses a packet into a new dump and returns its rows. On the way it checks that the packet
// counts as seen and that its full length is recorded, so it must be given a packet that is not
// empty.
Rows Parse(const std::string& packet) {
  MetaDump d;
  metadata::ParseXmpPacket(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size(), d);
  EXPECT_TRUE(d.xmpSeen);
  EXPECT_EQ(d.xmpBytes, packet.size());
  return d.xmpProps;
}

// The body goes between kHead and kTail. The rows are expected in this order, and an empty list
// means that the body must give none.
struct XmpCase {
  const char* what;
  std::string body;
  Rows rows;
};

// List items are trimmed and empty ones dropped, so "a", " b " and "" join as "a; b". Hex 4E2D is
// decimal 20013, so both references give the same character, while an unknown reference vanishes
// and a lone ampersand stays. An unquoted value loses the rest of its tag, dc:b included, but
// scanning goes on to dc:c. An open attribute takes everything up to the next quote of its kind,
// which is the one after "end=" in kTail.
TEST(XmpReaderTest, PacketsGiveTheirFlatRows) {
  const std::string desc = "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>";
  const XmpCase cases[] = {
      {"attributes of a self-closing description",
       "<rdf:Description rdf:about='' xmp:Rating='5' xmp:CreatorTool=\"Tool\" xmlns:xmp='http://ns.adobe.com/xap/1.0/'/>",
       {{L"xmp:Rating", L"5"}, {L"xmp:CreatorTool", L"Tool"}}},
      {"a bag joined by semicolons",
       desc + "<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li> b </rdf:li><rdf:li></rdf:li></rdf:Bag></dc:subject></rdf:Description>",
       {{L"dc:subject", L"a; b"}}},
      {"an alternative with a named reference",
       desc + "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Hi &amp; bye</rdf:li></rdf:Alt></dc:title></rdf:Description>",
       {{L"dc:title", L"Hi & bye"}}},
      {"a resource structure gives only its leaf",
       desc + "<exif:Flash rdf:parseType='Resource'><exif:Fired>True</exif:Fired></exif:Flash></rdf:Description>",
       {{L"exif:Fired", L"True"}}},
      {"names without a prefix or starting with a colon",
       desc + "<Rating>3</Rating><:x>4</:x></rdf:Description>", {}},
      {"numeric, unknown and lone references",
       desc + "<dc:a>&#x4E2D;&#20013;&bogus;x</dc:a><dc:b>fish & chips</dc:b></rdf:Description>",
       {{L"dc:a", L"\u4E2D\u4E2Dx"}, {L"dc:b", L"fish & chips"}}},
      {"surrogate and out-of-range references are dropped",
       desc + "<dc:a>caf\xC3\xA9&#xD800;&#xDFFF;&#0;&#x110000;!</dc:a></rdf:Description>", {{L"dc:a", L"caf\u00E9!"}}},
      {"CDATA and comments",
       desc + "<dc:a><![CDATA[<b>bold</b>]]><!-- a -- comment --></dc:a></rdf:Description>", {{L"dc:a", L"<b>bold</b>"}}},
      {"attribute values in either quote, spaces around =",
       "<rdf:Description dc:a = \"x 'y'\" dc:b='\"z\"' dc:c/>", {{L"dc:a", L"x 'y'"}, {L"dc:b", L"\"z\""}}},
      {"an unquoted value ends the tag", "<rdf:Description dc:a=bare dc:b='never'/><dc:c>after</dc:c>",
       {{L"dc:c", L"after"}}},
      {"a truncated packet keeps the finished rows and closes the open ones",
       desc + "<dc:a>done</dc:a><dc:b>open", {{L"dc:a", L"done"}, {L"dc:b", L"open"}}},
      {"unterminated comment", desc + "<dc:a>x</dc:a><!-- never closed <dc:b>y</dc:b>", {{L"dc:a", L"x"}}},
      {"unterminated CDATA runs to the end", desc + "<dc:a><![CDATA[cut", {{L"dc:a", W("cut" + kTail)}}},
      {"unterminated attribute runs to the next quote", "<rdf:Description dc:a='cut",
       {{L"dc:a", L"cut</rdf:RDF></x:xmpmeta><?xpacket end="}}},
  };
  // Rows is a vector of pairs, so order and repeated names count in this comparison.
  for (const XmpCase& c : cases) EXPECT_EQ(Parse(kHead + c.body + kTail), c.rows) << c.what;
}

// Past the limit the later properties are dropped and the earlier ones kept: the last row is p255,
// the 256th when counted from p0.
TEST(XmpReaderTest, ThreeHundredPropertiesGive256Rows) {
  std::string body = "<rdf:Description>";
  for (int i = 0; i < 300; ++i) body += "<dc:p" + std::to_string(i) + ">" + std::to_string(i) + "</dc:p" + std::to_string(i) + ">";
  body += "</rdf:Description>";
  const Rows rows = Parse(kHead + body + kTail);
  // Stops the test here when the count is wrong, since calling back() on an empty list is
  // undefined.
  ASSERT_EQ(rows.size(), MetaDump::kMaxXmpProps);
  EXPECT_EQ(rows.back().first, L"dc:p255");
}

// The packet leaves out kHead, so dc:d0 is the outermost element and dc:d63 the 64th. The 136
// elements below it get no frame of their own, and their text falls to dc:d63. The other ancestors
// hold no text and give no row.
TEST(XmpReaderTest, DepthBeyond64IsBoundedAndClosesAncestorsEarly) {
  std::string body;
  for (int i = 0; i < 200; ++i) body += "<dc:d" + std::to_string(i) + ">";
  body += "deep";
  for (int i = 199; i >= 0; --i) body += "</dc:d" + std::to_string(i) + ">";
  MetaDump d;
  const std::string packet = body;
  metadata::ParseXmpPacket(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size(), d);
  // The text went to the 64th frame; the extra end tags find an empty stack.
  ASSERT_EQ(d.xmpProps.size(), 1u);
  EXPECT_EQ(d.xmpProps[0], std::make_pair(std::wstring(L"dc:d63"), std::wstring(L"deep")));
}

// Text is limited to 8192 bytes of UTF-8. At 3 bytes a character, 2730 fit and take 8190; the 2
// bytes left over cannot hold another, so a cut at exactly 8192 would split one.
TEST(XmpReaderTest, LongKoreanTextIsCutAtACharacterBoundary) {
  std::string korean;
  for (int i = 0; i < 4000; ++i) korean += "\xED\x95\x9C";  // 12,000 bytes of U+D55C
  const Rows text = Parse(kHead + "<rdf:Description><dc:a>" + korean + "</dc:a></rdf:Description>" + kTail);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].second, std::wstring(8192 / 3, L'\uD55C'));
  // Attribute values must meet the same limit as element text, so the same input is sent through
  // both forms.
  const Rows attr = Parse(kHead + "<rdf:Description dc:a='" + korean + "'/>" + kTail);
  ASSERT_EQ(attr.size(), 1u);
  EXPECT_EQ(attr[0].second, std::wstring(8192 / 3, L'\uD55C'));
}

// One call has a null pointer with a length, the other a valid pointer with no length. Both use
// the same dump, so neither may mark it as seen.
TEST(XmpReaderTest, EmptyInputIsNotSeen) {
  MetaDump d;
  metadata::ParseXmpPacket(nullptr, 10, d);
  metadata::ParseXmpPacket(reinterpret_cast<const std::uint8_t*>("x"), 0, d);
  EXPECT_FALSE(d.xmpSeen);
  EXPECT_EQ(d.xmpBytes, 0u);
}

TEST(XmpReaderTest, StructuralNames) {
  for (const char* n : {"rdf:li", "x:xmpmeta", "xml:lang", "xmlns:dc", "xmlns", "about"})
    EXPECT_TRUE(metadata::IsXmpStructuralName(n)) << n;
  // These are near misses: "rdfx:" only begins like the rdf prefix, and "About" differs from
  // "about" in case alone.
  for (const char* n : {"dc:title", "rdfx:y", "About", "xmp:Rating"})
    EXPECT_FALSE(metadata::IsXmpStructuralName(n)) << n;
}

// exiftool -xmp:all -s -n -j style: its flat tag names are the local names, its lists joined
// by ", " unless told otherwise; -sep "; " joins them as the reader does.
TEST(XmpReaderTest, FlatNamesAndValuesEqualExiftools) {
  // An assertion and not a skip: without exiftool this test fails.
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  const std::string packet =
      kHead +
      "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
      "xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:exif='http://ns.adobe.com/exif/1.0/' "
      "xmp:Rating='5' xmp:CreatorTool='Tool &amp; Co'>"
      "<dc:subject><rdf:Bag><rdf:li>cat</rdf:li><rdf:li>dog</rdf:li></rdf:Bag></dc:subject>"
      "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Hi &amp; bye</rdf:li></rdf:Alt></dc:title>"
      "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'><![CDATA[a <b> c]]></rdf:li></rdf:Alt></dc:description>"
      "<exif:Flash rdf:parseType='Resource'><exif:Fired>True</exif:Fired></exif:Flash>"
      "</rdf:Description>" + kTail;
  const std::string path = metafix::WriteTemp("p.xmp", packet);
  std::map<std::string, std::string> theirs;
  // -n asks for values without print conversion and -s for tag names in place of descriptions. The
  // single quotes keep the shell from ending the command at the semicolon of the separator.
  const std::string out = testtool::Run("exiftool -n -s -sep '; ' -xmp:all '" + path + "'");
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // A line looks like "Subject   : cat; dog". Splitting at the first ": " keeps any later colon
    // in the value, and the padding left on the name is trimmed below.
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    theirs[name] = line.substr(colon + 2);
  }
  std::map<std::string, std::string> ours;
  for (const auto& [name, value] : Parse(packet)) {
    const std::string n = metafix::Narrow(name);
    // exiftool names a property by its local name with a capital, FlashFired for a struct's field.
    std::string local = n.substr(n.find(':') + 1);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    local[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(local[0])));
    // The reader names a structure's field by its leaf alone, while exiftool puts the parent's
    // name in front, so this one is mapped by hand.
    if (n == "exif:Fired") local = "FlashFired";
    ours[local] = metafix::Narrow(value);
  }
  // Comparing whole maps fails on a property that either side lacks, but ignores the order in
  // which exiftool prints them.
  EXPECT_EQ(ours, theirs) << out;
}

}  // namespace
