// The extension table's list: every extension once, each with its kind.
#include <gtest/gtest.h>

#include <set>

#include "core/decode/extension_kind.h"

namespace {

// Walks the list from DecodeExtensions once, gathering entries in a set that exposes repeats and
// then answers the spot check for five expected names.
TEST(DecodeExtensions, EveryExtensionOnceAndEachHasItsKind) {
  const auto exts = vrellcore::DecodeExtensions();
  // With an empty list the loop would pass without checking anything.
  ASSERT_FALSE(exts.empty());
  std::set<std::wstring_view> seen;
  for (std::wstring_view e : exts) {
    EXPECT_TRUE(seen.insert(e).second) << "an extension listed twice";
    EXPECT_NE(vrellcore::DecodeExtensionKind(e), vrellcore::FileKind::Unsupported) << "no kind for an extension of the table";
    EXPECT_EQ(vrellcore::LowerExtensionOf(L"x." + std::wstring(e)), e);  // lower-case already
  }
  for (const wchar_t* e : {L"png", L"jpg", L"webp", L"zip", L"egg"}) EXPECT_TRUE(seen.count(e)) << e;
}

}  // namespace
