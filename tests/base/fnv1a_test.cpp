// The one FNV-1a of the core and the viewer.
#include "core/base/fnv1a.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vrellcore::Fnv1a64;

TEST(Fnv1a, PublishedValuesAndContinuation) {
  struct Case {
    const char* text;
    std::uint64_t hash;
  };
  // The published 64-bit FNV-1a test values.
  for (const Case& c : {Case{"", 0xCBF29CE484222325ull}, Case{"a", 0xAF63DC4C8601EC8Cull},
                        Case{"foobar", 0x85944171F73967E8ull}}) {
    const std::string s = c.text;
    EXPECT_EQ(Fnv1a64(std::string_view(s)), c.hash) << s;
    EXPECT_EQ(Fnv1a64(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), c.hash) << s;
  }
  // ASCII hashes alike as bytes and as wide text; a hash continued in pieces is the whole one.
  EXPECT_EQ(Fnv1a64(std::wstring_view(L"foobar")), 0x85944171F73967E8ull);
  EXPECT_EQ(Fnv1a64(std::string_view("bar"), Fnv1a64(std::string_view("foo"))), 0x85944171F73967E8ull);
  // A wide code unit is folded whole, not byte by byte.
  EXPECT_EQ(Fnv1a64(std::wstring_view(L"\u00E9")), vrellcore::Fnv1aStep(vrellcore::kFnv1aOffset, 0xE9));
  static_assert(Fnv1a64(std::string_view("a")) == 0xAF63DC4C8601EC8Cull);
}

}  // namespace
