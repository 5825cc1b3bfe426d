#include "core/decode/svg_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vrellcore;

namespace {

SvgScanReport Scan(const std::string& text, bool dashes = true) {
  SvgScanReport r;
  ScanSvgDocument(r, reinterpret_cast<const uint8_t*>(text.data()), text.size(), dashes);
  return r;
}

std::string Root(const std::string& body, const std::string& attrs = "width=\"100\" height=\"100\"") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + attrs + ">" +
         body + "</svg>";
}

std::string Nested(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "<g>";
  for (int i = 0; i < levels; ++i) s += "</g>";
  return s;
}

// Elements with ids n0..n(k-1), each referring to the next by a fill url.
std::string UrlChain(int links) {
  std::string s;
  for (int i = 0; i <= links; ++i)
    s += "<rect id=\"n" + std::to_string(i) + "\"" +
         (i < links ? " fill=\"url(#n" + std::to_string(i + 1) + ")\"" : std::string()) + "/>";
  return s;
}

// use elements with ids u0..u(k-1), each instancing the next; the last instances a rect.
std::string UseChain(int links) {
  std::string s = "<defs><rect id=\"u" + std::to_string(links) + "\" width=\"1\" height=\"1\"/>";
  for (int i = links - 1; i >= 1; --i)
    s += "<use id=\"u" + std::to_string(i) + "\" href=\"#u" + std::to_string(i + 1) + "\"/>";
  s += "</defs><use id=\"u0\" xlink:href=\"#u1\"/>";
  return s;
}

}  // namespace

TEST(SvgGuard, NestingDepthCountsOpenElementsOnly) {
  // The root svg is the first level.
  EXPECT_EQ(Scan(Root(Nested(255))).reject, 0);
  EXPECT_EQ(Scan(Root(Nested(255))).maxDepth, 256u);
  const SvgScanReport deep = Scan(Root(Nested(256)));
  EXPECT_EQ(deep.reject, 1);
  EXPECT_EQ(deep.maxDepth, 257u);
  EXPECT_STREQ(SvgRejectName(deep.reject), "nest-depth");
  std::string flat;
  for (int i = 0; i < 5000; ++i) flat += "<rect/>";
  const SvgScanReport siblings = Scan(Root(flat));
  EXPECT_EQ(siblings.reject, 0);
  EXPECT_EQ(siblings.maxDepth, 1u);
  EXPECT_EQ(siblings.elements, 5001u);
  // Comments, declarations, CDATA and processing instructions hold no elements.
  const SvgScanReport skipped =
      Scan("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"<g>\">]><!-- <g><g> -->" +
           Root("<![CDATA[<g><g>]]><g/>"));
  EXPECT_EQ(skipped.elements, 2u);
  EXPECT_EQ(skipped.maxDepth, 1u);
}

TEST(SvgGuard, ReferenceDepthFollowsUrlChains) {
  const SvgScanReport ok = Scan(Root(UrlChain(32)));
  EXPECT_EQ(ok.reject, 0);
  EXPECT_EQ(ok.refDepth, 32u);
  const SvgScanReport refused = Scan(Root(UrlChain(33)));
  EXPECT_EQ(refused.reject, 2);
  EXPECT_EQ(refused.refDepth, 33u);
  EXPECT_STREQ(SvgRejectName(2), "ref-depth");
  // Quotes and spaces inside url( ) and any case of "url".
  const SvgScanReport styled = Scan(Root("<rect id=\"a\" style=\"fill: URL( '#b' )\"/><rect id=\"b\"/>"));
  EXPECT_EQ(styled.refDepth, 1u);
}

TEST(SvgGuard, UseChainsDoubleWhatTheyInstance) {
  struct Case {
    int links;
    int reject;
  } cases[] = {{10, 0}, {20, 3}, {33, 2}};
  for (const Case& c : cases) EXPECT_EQ(Scan(Root(UseChain(c.links))).reject, c.reject) << c.links;

  // Ten levels of groups, each with ten uses of the previous group.
  std::string groups = "<defs><g id=\"g0\"><rect/></g>";
  for (int level = 1; level <= 10; ++level) {
    groups += "<g id=\"g" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; ++i) groups += "<use href=\"#g" + std::to_string(level - 1) + "\"/>";
    groups += "</g>";
  }
  groups += "</defs>";
  const SvgScanReport fan = Scan(Root(groups));
  EXPECT_EQ(fan.reject, 3);
  EXPECT_STREQ(SvgRejectName(3), "use-expansion");

  std::string thousand = "<defs><g id=\"big\">";
  for (int i = 0; i < 999; ++i) thousand += "<rect/>";
  thousand += "</g></defs><use href=\"#big\"/>";
  const SvgScanReport one = Scan(Root(thousand));
  EXPECT_EQ(one.reject, 0);
  EXPECT_EQ(one.expansion, 2000u);
}

TEST(SvgGuard, CyclesAndDuplicateIdsAddNothingTwice) {
  // A use of its own ancestor adds nothing for that edge.
  const SvgScanReport cycle = Scan(Root("<g id=\"top\"><rect/><use href=\"#top\"/></g>"));
  EXPECT_EQ(cycle.reject, 0);
  EXPECT_EQ(cycle.expansion, 0u);
  // With two elements of id "a", the use resolves to the first (one rect, not ten).
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "<rect/>";
  const SvgScanReport dup = Scan(Root("<g id=\"a\"><rect/></g><g id=\"a\">" + ten + "</g><use href=\"#a\"/>"));
  EXPECT_EQ(dup.expansion, 4u);  // 2 x the first group's two elements
  // A reference to an unknown id is dropped.
  EXPECT_EQ(Scan(Root("<use href=\"#nowhere\"/>")).expansion, 0u);
}

TEST(SvgGuard, DashPatternsAreListedWithTheirOffsets) {
  const std::string doc = Root(
      "<path d=\"M0 0 L10000 -5\" stroke-dasharray=\"0.01 0.01\"/>"
      "<path style=\"stroke:red;stroke-dasharray: 50, 50;fill:none\"/>"
      "<style>.a{ stroke-dasharray :1 2 } .b{x-stroke-dasharray:1 1}</style>"
      "<path stroke-dasharray=\"none\"/><path stroke-dasharray=\"0 0\"/>",
      "width=\"10000\" height=\"10\"");
  const SvgScanReport r = Scan(doc);
  ASSERT_EQ(r.dashes.size(), 3u);
  EXPECT_NEAR(r.dashes[0].total, 0.02, 1e-12);
  EXPECT_EQ(r.dashes[1].total, 100.0);
  EXPECT_EQ(r.dashes[2].total, 3.0);
  for (const SvgDashEntry& e : r.dashes) EXPECT_EQ(doc.compare(e.offset, 16, "stroke-dasharray"), 0);
  EXPECT_EQ(r.maxExtent, 10000.0);
  EXPECT_NEAR(r.refLength, std::sqrt((10000.0 * 10000.0 + 100.0) / 2), 1e-9);
  // Nothing is collected unless asked.
  EXPECT_TRUE(Scan(doc, false).dashes.empty());
  // A percentage needs a root size.
  EXPECT_TRUE(Scan(Root("<path stroke-dasharray=\"5%\"/>", "")).dashes.empty());
  const SvgScanReport pct = Scan(Root("<path stroke-dasharray=\"10%\"/>", "viewBox=\"0 0 300 400\""));
  ASSERT_EQ(pct.dashes.size(), 1u);
  EXPECT_NEAR(pct.dashes[0].total, std::sqrt((300.0 * 300 + 400.0 * 400) / 2) * 0.1, 1e-9);
  // Coordinates of d and points raise the extent; enormous ones do not.
  const SvgScanReport coords =
      Scan(Root("<polyline points=\"1,2 -3e4,5\" stroke-dasharray=\"1\"/><path d=\"M1e13 0\"/>", ""));
  EXPECT_EQ(coords.maxExtent, 30000.0);
}

TEST(SvgGuard, NumbersAndDashLists) {
  struct Num {
    const char* text;
    bool ok;
    double value;
    size_t used;
  } nums[] = {
      {"12", true, 12, 2},     {"-1.5e2x", true, -150, 6}, {"+.5", true, 0.5, 3}, {"3.", true, 3, 2},
      {"1e", true, 1, 1},      {"2E-3", true, 0.002, 4},   {".", false, 0, 0},    {"-", false, 0, 0},
      {"e5", false, 0, 0},     {"1e999999999", true, INFINITY, 11},
  };
  for (const Num& n : nums) {
    const char* p = n.text;
    const char* end = p + std::char_traits<char>::length(p);
    double v = 0;
    EXPECT_EQ(ParseSvgNumber(p, end, v), n.ok) << n.text;
    if (!n.ok) continue;
    EXPECT_EQ(static_cast<size_t>(p - n.text), n.used) << n.text;
    if (std::isinf(n.value)) {
      EXPECT_TRUE(std::isinf(v)) << n.text;
    } else {
      EXPECT_NEAR(v, n.value, 1e-12) << n.text;
    }
  }
  struct Dash {
    const char* text;
    double ref;
    bool ok;
    double total;
  } lists[] = {
      {"1 2,3", 0, true, 6},   {"4px 4px", 0, true, 8}, {"10%", 50, true, 5}, {"10%", 0, false, 0},
      {"0 0", 0, false, 0},    {"none", 0, false, 0},   {"", 0, false, 0},    {"1 -2", 0, false, 0},
      {" , ", 0, false, 0},    {"2 ,", 0, true, 2},
  };
  for (const Dash& d : lists) {
    const char* b = d.text;
    double total = -1;
    EXPECT_EQ(SumSvgDashList(b, b + std::char_traits<char>::length(b), d.ref, total), d.ok) << d.text;
    if (d.ok) {
      EXPECT_DOUBLE_EQ(total, d.total) << d.text;
    }
  }
}

TEST(SvgGuard, StyleAndScriptContentIsNotMarkup) {
  const SvgScanReport r = Scan(Root("<script>if (a<b) { x = '<g><g><g>'; }</script><style>a<b{}</style><g/>"));
  EXPECT_EQ(r.elements, 4u);
  EXPECT_EQ(r.maxDepth, 2u);
  // An unterminated script ends the scan.
  EXPECT_EQ(Scan("<svg><script><g><g>").elements, 2u);
  // Damaged markup never reads past the end.
  for (const char* bad : {"<", "<svg", "<svg a=\"", "<!--", "<![CDATA[", "<svg><g id=", "<a b='c", "</"})
    EXPECT_EQ(Scan(bad).reject, 0) << bad;
}

// Filters count once for every element that names them (attribute, style attribute or
// sheet rule); primitives count only inside their filter, morphology by its radii.
TEST(SvgGuard, FiltersAreCountedByTheirApplications) {
  const std::string defs =
      "<filter id='m'><feMorphology radius='3 5'/><feGaussianBlur stdDeviation='2'/></filter>"
      "<filter id='c'><feConvolveMatrix order='5' kernelMatrix='1'/></filter>"
      "<filter id='unused'><feMorphology radius='400'/></filter><feMorphology radius='900'/>";
  struct Case {
    const char* name;
    std::string body;
    uint64_t applications;
    size_t morphology;
    double units;
  } cases[] = {
      {"none", defs, 0, 0, 0},
      {"attribute", defs + "<rect filter='url(#m)'/><rect filter=' url( \"#m\" )'/>", 2, 1, 2 * (2 + 8)},
      {"style", defs + "<rect style='fill:red; filter: url(#c)'/>", 1, 0, 25},
      {"sheet", "<style>.a { filter:url(#m) } .b{-webkit-filter:none}</style>" + defs, 1, 1, 2 + 8},
      {"missing", defs + "<rect filter='url(#nothing)'/><rect filter='none'/>", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const SvgScanReport r = Scan(Root(c.body, "width='200' height='100' viewBox='0 0 20 10'"));
    EXPECT_EQ(r.reject, 0) << c.name;
    EXPECT_EQ(r.filters.applications, c.applications) << c.name;
    ASSERT_EQ(r.filters.morphology.size(), c.morphology) << c.name;
    EXPECT_DOUBLE_EQ(r.filters.units, c.units) << c.name;
    if (c.morphology == 1) {
      EXPECT_DOUBLE_EQ(r.filters.morphology[0].rx, 3) << c.name;
      EXPECT_DOUBLE_EQ(r.filters.morphology[0].ry, 5) << c.name;
      EXPECT_EQ(r.filters.morphology[0].times, c.applications) << c.name;
    }
    EXPECT_DOUBLE_EQ(r.filters.userWidth, 20) << c.name;
  }
}

// Morphology work grows with its kernel at the render scale (the root's user units to output
// pixels), each side held to the output; the other primitives cost per output pixel.
TEST(SvgGuard, FilterWorkFollowsTheKernelAtTheRenderScale) {
  SvgFilterLoad load;
  load.units = 10;
  load.morphology.push_back({2, 1, 3});
  EXPECT_DOUBLE_EQ(SvgFilterWork(load, 1.0, 100, 50), 100.0 * 50 * (10 + 5 * 3 * 3));
  EXPECT_DOUBLE_EQ(SvgFilterWork(load, 10.0, 100, 50), 100.0 * 50 * (10 + 41 * 21 * 3));
  load.userWidth = 10;  // 100 output pixels over 10 user units: scale 10 at least
  EXPECT_DOUBLE_EQ(SvgFilterWork(load, 1.0, 100, 50), 100.0 * 50 * (10 + 41 * 21 * 3));
  load.morphology[0] = {500, 500, 1};
  EXPECT_DOUBLE_EQ(SvgFilterWork(load, 1.0, 100, 50), 100.0 * 50 * (10 + 100 * 50));
}
