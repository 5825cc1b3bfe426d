// Which names a byte copy may take: never one that claims another picture format.
#include <gtest/gtest.h>

#include <string>

#include "viewer/commands/save_type.h"

namespace {

TEST(SaveType, ANameMayNotClaimAnotherPictureFormat) {
  const struct {
    const wchar_t* sourceExt;
    const wchar_t* chosen;
    bool allowed;
  } cases[] = {
      {L"jpg", L"/o/a.jpg", true},        {L"jpg", L"/o/a.JPEG", true},     {L"jpg", L"/o/a.jfif", true},
      {L"tiff", L"/o/a.tif", true},       {L"png", L"/o/a.apng", true},     {L"heic", L"/o/a.heif", true},
      {L"jpg", L"/o/a.png", false},       {L"png", L"/o/a.jpg", false},     {L"webp", L"/o/a.avif", false},
      {L"jpg", L"/o/a.nef", false},       {L"gif", L"/o/a.bmp", false},
      {L"jpg", L"/o/a.bak", true},        {L"jpg", L"/o/a.zip", true},      {L"jpg", L"/o/a", true},
      {L"jpg", L"/o/a.png/b", true},      {L"", L"/o/scan.png", true},      {L"part", L"/o/a.png", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(commands::NameKeepsPictureType(c.sourceExt, c.chosen), c.allowed) << c.sourceExt << " -> " << c.chosen;
}

}  // namespace
