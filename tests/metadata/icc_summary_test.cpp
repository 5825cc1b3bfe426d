// The ICC summary: Ghostscript's profiles against exiftool, and profiles built here whose
// tag table or description lies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "tests/metadata/meta_fixtures.h"
#include "tests/support/tool_run.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/icc_summary.h"

using metadata::MetaDump;

namespace {

using Rows = std::vector<std::pair<std::wstring, std::wstring>>;

// Writes v at the offset with its highest byte first, growing the string with zeros if it is too
// short: 0x61637370 becomes "acsp".
void Be32(std::string& p, std::size_t at, std::uint32_t v) {
  if (p.size() < at + 4) p.resize(at + 4);
  for (int k = 0; k < 4; ++k) p[at + k] = static_cast<char>(v >> (24 - 8 * k));
}

// A header of version 4.3, class mntr, RGB data and XYZ connection space, and a tag table of
// `tags` entries, the first one "desc" pointing at `descTag` placed after the table.
std::string Profile(const std::string& descTag, std::uint32_t tags = 1) {
  std::string p(128, '\0');
  // The major version is a whole byte; the next byte holds minor and fix as two nibbles, so 4 and
  // 0x30 read as 4.3.0.
  p[8] = 4;
  p[9] = 0x30;
  p.replace(12, 12, "mntrRGB XYZ ");
  Be32(p, 128, tags);
  // The table starts after the 128-byte header and the 4-byte count, so with one tag the
  // description lies at 144. Above 256 tags only one entry gets room, while the count still claims
  // them all.
  const std::size_t table = 132, tagAt = table + 12 * std::size_t(tags > 256 ? 1 : tags);
  p.resize(tagAt, '\0');
  p.replace(table, 4, "desc");
  Be32(p, table + 4, static_cast<std::uint32_t>(tagAt));
  Be32(p, table + 8, static_cast<std::uint32_t>(descTag.size()));
  p += descTag;
  Be32(p, 36, 0x61637370);  // "acsp"
  // Comes last because the size field must cover the appended tag as well.
  Be32(p, 0, static_cast<std::uint32_t>(p.size()));
  return p;
}

// The count is a separate argument so that it can lie. A true count includes the closing NUL:
// "sRGB display" has 12 letters and needs 13. DescTag("x", 2) is 93 bytes long, so a count of 500
// runs past it.
std::string DescTag(const std::string& text, std::uint32_t count) {
  std::string t = "desc";
  t.resize(8, '\0');
  Be32(t, 8, count);
  t += text;
  t.push_back('\0');
  t.resize(t.size() + 79, '\0');  // the Unicode and ScriptCode parts
  return t;
}

// Works on UTF-16 code units, so the emoji goes out as its surrogate pair of four bytes.
std::string Utf16Be(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

// "mluc" with English and German records.
std::string MlucTag(std::uint32_t firstLength = 0, std::uint32_t firstOffset = 0) {
  // Both texts take 20 bytes. After a 16-byte head and two 12-byte records they start at 40 and
  // 60, and the tag ends at 80.
  const std::string en = Utf16Be(u"Display \U0001F600"), de = Utf16Be(u"Bildschirm");
  std::string t = "mluc";
  t.resize(8, '\0');
  Be32(t, 8, 2);
  Be32(t, 12, 12);
  t += "enUS";
  // Zero stands for the true value; another number makes the first record lie. A length of 1 can't
  // hold a UTF-16 unit, and 2000 or an offset of 5000 leaves the 80-byte tag.
  Be32(t, 20, firstLength ? firstLength : static_cast<std::uint32_t>(en.size()));
  Be32(t, 24, firstOffset ? firstOffset : 40);
  t.resize(28);
  t += "deDE";
  Be32(t, 32, static_cast<std::uint32_t>(de.size()));
  Be32(t, 36, static_cast<std::uint32_t>(40 + en.size()));
  t.resize(40);
  return t + en + de;
}

// Returns just the rows; pass out to check the seen flag and byte count too.
Rows Summary(const std::string& profile, MetaDump* out = nullptr) {
  MetaDump d;
  metadata::ParseIccProfile(reinterpret_cast<const std::uint8_t*>(profile.data()), profile.size(), d);
  if (out) *out = d;
  return d.iccRows;
}

// Matches the header fields Profile writes, so a change there must be made here too. A rejected
// description must leave these rows intact.
const Rows kHeaderRows = {{L"ver", L"4.3.0"}, {L"class", L"mntr"}, {L"cs", L"RGB"}, {L"pcs", L"XYZ"}};

Rows WithDesc(const std::wstring& desc) {
  Rows r = kHeaderRows;
  r.insert(r.begin(), {L"desc", desc});
  return r;
}

struct IccCase {
  const char* what;
  std::string profile;
  Rows rows;
};

TEST(IccSummaryTest, ProfilesGiveTheirRows) {
  std::string pastEnd = Profile(DescTag("x", 2));
  Be32(pastEnd, 132 + 4, 0xFFFFFFF0u);  // an offset whose sum with 12 passes 32 bits
  std::string otherType = Profile(DescTag("x", 2));
  // Offset 144 is the type name at the start of the only tag; the table entry still says "desc".
  otherType.replace(144, 4, "text");
  const IccCase cases[] = {
      {"version 2 description", Profile(DescTag("sRGB display", 13)), WithDesc(L"sRGB display")},
      {"version 4 mluc, first record only", Profile(MlucTag()), WithDesc(L"Display \U0001F600")},
      {"300 tags", Profile(DescTag("x", 2), 300), kHeaderRows},
      {"ASCII count past the tag", Profile(DescTag("x", 500)), kHeaderRows},
      {"ASCII count 0", Profile(DescTag("x", 0)), kHeaderRows},
      {"tag offset past the end", pastEnd, kHeaderRows},
      {"mluc record length 1", Profile(MlucTag(1)), kHeaderRows},
      {"mluc record length 2000", Profile(MlucTag(2000)), kHeaderRows},
      {"mluc record offset past the tag", Profile(MlucTag(0, 5000)), kHeaderRows},
      {"another tag type", otherType, kHeaderRows},
  };
  for (const IccCase& c : cases) {
    MetaDump d;
    EXPECT_EQ(Summary(c.profile, &d), c.rows) << c.what;
    // A bad description doesn't make the profile unseen: the flag and the full size are still set.
    EXPECT_TRUE(d.iccSeen) << c.what;
    EXPECT_EQ(d.iccBytes, c.profile.size()) << c.what;
  }
}

TEST(IccSummaryTest, FewerThan132BytesGiveNothing) {
  MetaDump d;
  // The header and tag count take 132 bytes, so this cuts off the count's last byte.
  const std::string p = Profile(DescTag("x", 2)).substr(0, 131);
  EXPECT_TRUE(Summary(p, &d).empty());
  EXPECT_FALSE(d.iccSeen);
  EXPECT_EQ(d.iccBytes, 0u);
}

// A file that can't be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Ghostscript's sRGB profile (version 2, "desc") and PS RGB profile (version 4, "mluc"),
// against exiftool -n.
TEST(IccSummaryTest, GhostscriptProfilesReadAsExiftoolReadsThem) {
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  for (const char* name : {"srgb.icc", "ps_rgb.icc"}) {
    const std::string path = std::string("/usr/share/color/icc/ghostscript/") + name;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path << " is missing: install the Debian package libgs-common";
    const std::string bytes = ReadFile(path);
    MetaDump d;
    const Rows rows = Summary(bytes, &d);
    EXPECT_EQ(d.iccBytes, static_cast<std::uint64_t>(st.st_size));
    std::map<std::string, std::string> ours;
    // The map drops order and repeated keys, so the row count and the first key are checked
    // separately below.
    for (const auto& [k, v] : rows) ours[metafix::Narrow(k)] = metafix::Narrow(v);
    // -n gives raw values and -s3 prints them without names, one per line in the order asked for.
    // The reads below rely on that order.
    const std::string out = testtool::Run(
        "exiftool -n -s3 -ProfileDescription -ProfileVersion -ProfileClass -ColorSpaceData -ProfileConnectionSpace '" +
        path + "'");
    std::istringstream lines(out);
    std::string desc, version, cls, cs, pcs;
    std::getline(lines, desc);
    std::getline(lines, version);
    std::getline(lines, cls);
    std::getline(lines, cs);
    std::getline(lines, pcs);
    const unsigned v = static_cast<unsigned>(std::stoul(version));  // 0xMMmf: major, minor and fix nibbles
    // A raw version of 528 is 0x0210 and gives "2.1.0", the form the summary uses.
    const std::string ver =
        std::to_string(v >> 8) + "." + std::to_string((v >> 4) & 15) + "." + std::to_string(v & 15);
    const std::map<std::string, std::string> theirs = {
        {"desc", desc}, {"ver", ver}, {"class", cls}, {"cs", cs}, {"pcs", pcs}};
    EXPECT_EQ(ours, theirs) << name;
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_EQ(metafix::Narrow(rows[0].first), "desc");
  }
  // The second profile's description is the version 4 form.
  const std::string v4 = ReadFile("/usr/share/color/icc/ghostscript/ps_rgb.icc");
  ASSERT_GT(v4.size(), 132u);
  // Makes sure the profile really holds an "mluc" tag; otherwise the loop could pass without
  // reading that form.
  EXPECT_NE(v4.find("mluc"), std::string::npos);
}

}  // namespace
