// How save as writes a chosen name: a byte copy, a conversion into the format it names, or nothing.
#include <gtest/gtest.h>

#include <string>

#include "viewer/commands/save_type.h"

using output::kOutAvif;
using output::kOutBmp;
using output::kOutJpeg;
using output::kOutJxl;
using output::kOutPng;
using output::kOutTiff;
using output::kOutWebp;
using output::OutputFormat;

namespace {

// Each row makes one DecideSaveRoute call from the source's extension and the chosen path. The
// spelling is judged by format and not by letters: jpg to a.JPEG is a Copy, while jpg to a.png is
// a Convert. An empty source extension with scan.png also converts, since nothing shows the two to
// be alike.
TEST(SaveType, TheChosenNameDecidesCopyConversionOrRefusal) {
  using commands::SaveRoute;
  // In the last row, /o/a.png/b, the dot belongs to a folder, so the name itself has no extension
  // and the route is Copy.
  const struct {
    const wchar_t* sourceExt;
    const wchar_t* chosen;
    SaveRoute route;
    OutputFormat format;
  } cases[] = {
      {L"jpg", L"/o/a.jpg", SaveRoute::Copy, kOutPng},       {L"jpg", L"/o/a.JPEG", SaveRoute::Copy, kOutPng},
      {L"jpg", L"/o/a.jfif", SaveRoute::Copy, kOutPng},      {L"tiff", L"/o/a.tif", SaveRoute::Copy, kOutPng},
      {L"png", L"/o/a.apng", SaveRoute::Copy, kOutPng},      {L"heic", L"/o/a.heif", SaveRoute::Copy, kOutPng},
      {L"jpg", L"/o/a.png", SaveRoute::Convert, kOutPng},    {L"png", L"/o/a.jpe", SaveRoute::Convert, kOutJpeg},
      {L"webp", L"/o/a.AVIF", SaveRoute::Convert, kOutAvif}, {L"gif", L"/o/a.bmp", SaveRoute::Convert, kOutBmp},
      {L"jpg", L"/o/a.TIFF", SaveRoute::Convert, kOutTiff},  {L"jpg", L"/o/a.jxl", SaveRoute::Convert, kOutJxl},
      {L"png", L"/o/a.webp", SaveRoute::Convert, kOutWebp},  {L"", L"/o/scan.png", SaveRoute::Convert, kOutPng},
      {L"jpg", L"/o/a.gif", SaveRoute::Refuse, kOutPng},     {L"jpg", L"/o/a.heic", SaveRoute::Refuse, kOutPng},
      {L"jpg", L"/o/a.jp2", SaveRoute::Refuse, kOutPng},     {L"jpg", L"/o/a.nef", SaveRoute::Refuse, kOutPng},
      {L"jpg", L"/o/a.bak", SaveRoute::Copy, kOutPng},       {L"jpg", L"/o/a.zip", SaveRoute::Copy, kOutPng},
      {L"jpg", L"/o/a", SaveRoute::Copy, kOutPng},           {L"jpg", L"/o/a.png/b", SaveRoute::Copy, kOutPng},
  };
  for (const auto& c : cases) {
    const commands::SaveDecision d = commands::DecideSaveRoute(c.sourceExt, c.chosen);
    EXPECT_EQ(d.route, c.route) << c.sourceExt << " -> " << c.chosen;
    // Only Convert gives the format a meaning; the kOutPng in Copy and Refuse rows fills the
    // column and is not compared.
    if (c.route == SaveRoute::Convert) EXPECT_EQ(d.format, c.format) << c.chosen;
  }
}

}  // namespace
