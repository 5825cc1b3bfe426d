// svg_decode_bench [folder]
// 1. Renders a drawing of gradients, strokes, dashes, groups reused by `use` and text at
//    2400 x 1800 through the viewer's decode entry and with rsvg-convert (best of 3 each;
//    rsvg-convert's time includes its start and its PNG output) and prints the ratio.
// 2. Decodes a 24 x 24 icon 100 times through the decode entry (each in its render helper)
//    and renders it as often in this process, and prints the mean of each: the helper's
//    start is the difference.
// 3. Scans 50 MB documents (element-dense and path-heavy, the scan collecting dashes when
//    the document holds "stroke-dasharray") with the document guard and counts their '<'
//    with memchr, and prints the guard's speed as a share of memchr's.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/svg_guard.h"
#include "core/decode/svg_render/svg_render.h"

namespace {

// Milliseconds as a double. The steady clock never steps back, so the difference of two calls is a
// valid duration even when the system time is changed during a run.
double Now() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Every coordinate, width and colour comes from the loop index, so each run renders the same
// document and times can be compared between runs.
std::string Drawing() {
  std::string s =
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='800' height='600'>"
      "<defs><linearGradient id='g' x1='0' x2='1'><stop offset='0' stop-color='#0af'/>"
      "<stop offset='1' stop-color='#f50'/></linearGradient>"
      "<radialGradient id='r'><stop offset='0' stop-color='#fff'/><stop offset='1' stop-color='#203040'/></radialGradient>"
      "<g id='star'><path d='M0 -10 L3 -3 L10 -3 L4 2 L6 9 L0 5 L-6 9 L-4 2 L-10 -3 L-3 -3 Z'/></g></defs>"
      "<rect width='800' height='600' fill='url(#r)'/>";
  char buf[512];
  for (int i = 0; i < 400; ++i) {
    // The multipliers spread the points over the 800 x 600 canvas, the remainders keep them on it.
    // For i = 1 the path is M37 53 C 71 19, 29 83, 41 61 with width 2 and no dash; i = 0, 3, 6 and
    // so on are dashed.
    std::snprintf(buf, sizeof buf,
                  "<path d='M%d %d C %d %d, %d %d, %d %d' fill='none' stroke='url(#g)' stroke-width='%d'%s/>",
                  (i * 37) % 800, (i * 53) % 600, (i * 71) % 800, (i * 19) % 600, (i * 29) % 800, (i * 83) % 600,
                  (i * 41) % 800, (i * 61) % 600, 1 + i % 5, i % 3 == 0 ? " stroke-dasharray='6 3'" : "");
    s += buf;
  }
  for (int i = 0; i < 300; ++i) {
    // The product is unsigned and wraps, and the mask keeps its low 24 bits, so the colour never
    // exceeds six hex digits: i = 1 gives 3779b1. The scale runs from 0.5 to 2.3.
    std::snprintf(buf, sizeof buf, "<use xlink:href='#star' transform='translate(%d %d) scale(%.2f)' fill='#%06x' opacity='0.8'/>",
                  (i * 97) % 800, (i * 59) % 600, 0.5 + (i % 7) * 0.3, (i * 2654435761u) & 0xFFFFFF);
    s += buf;
  }
  for (int i = 0; i < 20; ++i) {
    std::snprintf(buf, sizeof buf, "<text x='%d' y='%d' font-family='Arial' font-size='%d'>Pellavo %d</text>",
                  20 + (i * 131) % 600, 30 + (i * 29) % 560, 12 + i, i);
    s += buf;
  }
  return s + "</svg>";
}

// Element-dense: a path with an id, a url reference and sometimes a dash pattern every
// ~110 bytes (the guard's worst case: every element is a node of the reference graph).
std::string DenseDocument(size_t target) {
  std::string s = "<svg xmlns='http://www.w3.org/2000/svg' width='4000' height='3000'><style>.a{stroke-dasharray:4 2}</style>";
  // The loop stops only once the text has reached the target, so the extra room holds what the
  // last round writes past it: at most two buffers and a closing tag.
  s.reserve(target + 4096);
  char buf[512];
  for (unsigned i = 0; s.size() < target; ++i) {
    // Each group takes fifty paths: g0 holds p0 to p49, g50 holds p50 to p99.
    if (i % 50 == 0) {
      std::snprintf(buf, sizeof buf, "<g id='g%u' transform='translate(%u 0)'>", i, i % 97);
      s += buf;
    }
    // The fill names the group the path stands in, an id already written: for i = 137, (137 / 50)
    // * 50 = 100, so it refers to g100. Every tenth path carries a dash pattern.
    std::snprintf(buf, sizeof buf,
                  "<path id='p%u' d='M%u.5 %u L%u %u.25 Q %u %u %u %u Z' fill='url(#g%u)' stroke='#123456'%s/>",
                  i, i % 4000, i % 3000, (i * 7) % 4000, (i * 3) % 3000, (i * 11) % 4000, (i * 5) % 3000,
                  (i * 13) % 4000, (i * 17) % 3000, (i / 50) * 50, i % 10 == 0 ? " stroke-dasharray='3,1.5'" : "");
    s += buf;
    if (i % 50 == 49) s += "</g>";
  }
  return s + "</g></svg>";
}

// Path-heavy: a few thousand paths of ~10 KB of coordinates each, as maps and plots are.
std::string PathDocument(size_t target, bool dashed) {
  std::string s = "<svg xmlns='http://www.w3.org/2000/svg' width='4000' height='3000'>";
  // One path may run past the target by 800 segments of at most 15 characters, 12000 in all, plus
  // its attributes, which the extra 16384 bytes cover.
  s.reserve(target + 16384);
  char buf[64];
  for (unsigned i = 0; s.size() < target; ++i) {
    s += "<path fill='none' stroke='#246'";
    // Every fourth path is dashed. Without the flag the attribute appears nowhere in the document.
    if (dashed && i % 4 == 0) s += " stroke-dasharray='2 1'";
    s += " d='M0 0";
    for (unsigned k = 0; k < 800; ++k) {
      // For i = 2 and k = 3 this writes L83.3 73.2: 62 + 21 and 34 + 39, with k and i modulo 10 as
      // the decimals.
      std::snprintf(buf, sizeof buf, " L%u.%u %u.%u", (i * 31 + k * 7) % 4000, k % 10, (i * 17 + k * 13) % 3000, i % 10);
      s += buf;
    }
    s += "'/>";
  }
  return s + "</svg>";
}

// Both speeds are in MB of 1048576 bytes per second; the counts come from the guard's report.
struct Speed {
  double guard, memchr;
  size_t elements, dashes;
};

// Times the guard and the memchr count in turn over the same bytes and keeps the shortest of three
// runs for each, so a single disturbed run does not count.
Speed Measure(const std::string& doc, bool collect) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(doc.data());
  const double mb = static_cast<double>(doc.size()) / 1048576.0;
  double scan = 1e9, chr = 1e9;
  vrellcore::SvgScanReport report;
  for (int i = 0; i < 3; ++i) {
    double t0 = Now();
    vrellcore::ScanSvgDocument(report, bytes, doc.size(), collect);
    scan = std::min(scan, Now() - t0);
    t0 = Now();
    size_t n = 0;
    const char* p = doc.data();
    const char* end = p + doc.size();
    while (p < end) {
      // Each search starts one byte after the last hit, so the cost depends on how densely the
      // tags lie as well as on the size.
      const void* q = std::memchr(p, '<', static_cast<size_t>(end - p));
      if (!q) break;
      ++n;
      p = static_cast<const char*>(q) + 1;
    }
    chr = std::min(chr, Now() - t0);
    // Gives the count a visible use, without which the compiler could drop the loop being timed.
    if (n == 0) std::abort();
  }
  // The times are in milliseconds, hence the factor 1000: 50 MB in 25 ms is 2000 MB/s.
  return {mb / scan * 1000, mb / chr * 1000, static_cast<size_t>(report.elements), report.dashes.size()};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  // The process id keeps runs that share a folder apart. Only rsvg-convert reads this file; the
  // viewer's decode gets the bytes from memory.
  const std::string path = dir + "/pellavo-svg-bench-" + std::to_string(getpid()) + ".svg";
  const std::string drawing = Drawing();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 2;
  std::fwrite(drawing.data(), 1, drawing.size(), f);
  std::fclose(f);
  const uint32_t w = 2400, h = 1800;
  vrellcore::SetColorManagement(0);

  double ours = 1e9;
  for (int i = 0; i < 3; ++i) {
    vrellcore::ImageData out;
    vrellcore::DecodeStats st;
    const double t0 = Now();
    // The target has the drawing's own 4:3 shape, exactly three times its size, so covering it
    // crops nothing. The size check matters for the ratio: a smaller picture would be quicker to
    // render.
    if (!vrellcore::LoadImageFromMemory(reinterpret_cast<const uint8_t*>(drawing.data()), drawing.size(), w, h,
                                        vrellcore::ScaleMode::Cover, out, &st, nullptr, L"svg") ||
        out.width != w || out.height != h) {
      std::fprintf(stderr, "decode failed\n");
      return 1;
    }
    ours = std::min(ours, Now() - t0);
  }
  double theirs = 1e9;
  // The same pixel size as our decode. The measured time also includes the shell that std::system
  // starts.
  const std::string cmd = "rsvg-convert -w " + std::to_string(w) + " -h " + std::to_string(h) + " '" + path +
                          "' -o '" + path + ".png'";
  for (int i = 0; i < 3; ++i) {
    const double t0 = Now();
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "rsvg-convert failed\n");
      return 1;
    }
    theirs = std::min(theirs, Now() - t0);
  }
  std::remove(path.c_str());
  std::remove((path + ".png").c_str());
  // A ratio below 1 means ours was quicker. The goal is only printed: missing it does not change
  // the exit status.
  std::printf("svg render %ux%u (%zu KB document): ours %.1f ms, rsvg-convert %.1f ms, ratio %.2f (goal <= 1.2)\n", w,
              h, drawing.size() / 1024, ours, theirs, ours / theirs);

  {
    const std::string icon =
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M4 4h16v16H4z' fill='#333'/>"
        "<circle cx='12' cy='12' r='5' fill='#f80'/></svg>";
    constexpr int kRuns = 100;
    double t0 = Now();
    for (int i = 0; i < kRuns; ++i) {
      vrellcore::ImageData out;
      if (!vrellcore::LoadImageFromMemory(reinterpret_cast<const uint8_t*>(icon.data()), icon.size(), 24, 24,
                                          vrellcore::ScaleMode::Cover, out, nullptr, nullptr, L"svg")) {
        std::fprintf(stderr, "icon decode failed\n");
        return 1;
      }
    }
    // A mean over all the runs, not the best as above: 250 ms in total gives 2.50 ms.
    const double viaHelper = (Now() - t0) / kRuns;
    t0 = Now();
    for (int i = 0; i < kRuns; ++i) {
      // The document is opened and the zeroed buffer of 24 * 24 * 4 = 2304 bytes allocated anew in
      // each run, so the mean covers parsing and allocation, not just drawing.
      vrellcore::SvgDocumentRef doc;
      std::vector<uint8_t> px(24 * 24 * 4, 0);
      if (!vrellcore::OpenSvgDocument(reinterpret_cast<const uint8_t*>(icon.data()), icon.size(), false, doc) ||
          !vrellcore::RenderSvgInto(doc.h, px.data(), 24, 24, 1.0f, 24, 24)) {
        std::fprintf(stderr, "icon render failed\n");
        return 1;
      }
    }
    const double inProcess = (Now() - t0) / kRuns;
    std::printf("svg icon 24x24: decode through the render helper %.2f ms, render in this process %.3f ms\n",
                viaHelper, inProcess);
  }

  // All four texts are built before the first measurement and held together, about 200 MB. The two
  // element-dense texts are identical, so the gap between their guard speeds is the cost of
  // collecting dashes.
  struct Doc {
    const char* name;
    std::string text;
    bool collect;
  } docs[] = {
      {"element-dense", DenseDocument(50u << 20), false},
      {"element-dense, dashes", DenseDocument(50u << 20), true},
      {"path-heavy", PathDocument(50u << 20, false), false},
      {"path-heavy, dashes", PathDocument(50u << 20, true), true},
  };
  for (const Doc& d : docs) {
    const Speed sp = Measure(d.text, d.collect);
    // The last figure is guard speed over memchr speed: 0.3x means the guard takes about 3.3 times
    // as long.
    std::printf("guard, %-22s %.1f MB, %zu elements, %zu dashes: guard %.0f MB/s, memchr '<' %.0f MB/s, %.3fx "
                "(goal >= 0.3x)\n",
                d.name, static_cast<double>(d.text.size()) / 1048576.0, sp.elements, sp.dashes, sp.guard, sp.memchr,
                sp.guard / sp.memchr);
  }
  return 0;
}
