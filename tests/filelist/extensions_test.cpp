#include <gtest/gtest.h>

#include <set>

#include "core/archive/archive_types.h"
#include "core/archive/backend.h"
#include "core/decode/extension_kind.h"
#include "core/base/extensions.h"

using namespace vrellcore;

namespace {

// The user lists are process-wide: every test leaves them empty.
struct CustomLists {
  CustomLists(const std::wstring& inc, const std::wstring& exc) { SetCustomExtensions(inc, exc); }
  ~CustomLists() { SetCustomExtensions(L"", L""); }
};

}  // namespace

TEST(Extensions, LowerExtensionAndKinds) {
  struct Case {
    const wchar_t* path;
    const wchar_t* ext;
    FileKind kind;
  } cases[] = {
      {L"photo.JPG", L"jpg", FileKind::Jpeg},
      {L"archive.tar.gz", L"gz", FileKind::Archive},
      {L"C:\\dir.d\\file", L"", FileKind::Unsupported},
      {L"/pics.d/file", L"", FileKind::Unsupported},
      {L"name.", L"", FileKind::Unsupported},
      {L"noext", L"", FileKind::Unsupported},
      {L"x.CR2", L"cr2", FileKind::Raw},
      {L"x.Ugoira", L"ugoira", FileKind::Ugoira},
      {L"x.heics", L"heics", FileKind::Heif},
      {L"x.hdr", L"hdr", FileKind::LegacyRaster},
      {L"x.psb", L"psb", FileKind::Psd},
      {L"x.egg", L"egg", FileKind::Archive},
      {L"x.abcdefghi", L"abcdefghi", FileKind::Unsupported},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LowerExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(ClassifyExtension(LowerExtension(c.path)), c.kind) << c.path;
  }
  EXPECT_EQ(ClassifyExtension(L"JPG"), FileKind::Unsupported);  // callers lower-case first
  EXPECT_TRUE(IsImageExtension(L"png"));
  EXPECT_FALSE(IsImageExtension(L"zip"));
  EXPECT_TRUE(IsRawExtension(L"dng"));
  EXPECT_FALSE(IsRawExtension(L"jpg"));
}

TEST(Extensions, TableShape) {
  std::set<std::wstring> seen;
  size_t archives = 0;
  for (const ExtensionKind& row : BuiltinExtensionTable) {
    EXPECT_TRUE(seen.insert(row.extension).second) << row.extension;
    EXPECT_LE(std::wstring(row.extension).size(), 6u);
    archives += row.kind == FileKind::Archive ? 1 : 0;
  }
  EXPECT_EQ(seen.size(), 116u);
  EXPECT_EQ(archives, 24u);
  const std::vector<std::wstring> list = BuildImageExtensionList();
  EXPECT_EQ(list.size(), 92u);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
}

// The decode dispatch classifies every built-in extension as the list does, and knows nothing
// the list does not (the user's include list aside, which decoding ignores).
TEST(Extensions, DecodeKindsAreTheListsKinds) {
  for (const ExtensionKind& row : BuiltinExtensionTable)
    EXPECT_EQ(DecodeExtensionKind(row.extension), row.kind) << row.extension;
  for (const wchar_t* ext : {L"", L"xyz", L"jpgx", L"abcdefghi"})
    EXPECT_EQ(DecodeExtensionKind(ext), FileKind::Unsupported) << ext;
}

TEST(Extensions, ParseExtensionList) {
  EXPECT_EQ(ParseExtensionList(L"*.JPG; .png,tiff"), (std::vector<std::wstring>{L"jpg", L"png", L"tiff"}));
  EXPECT_EQ(ParseExtensionList(L"x.y"), (std::vector<std::wstring>{L"x", L"y"}));
  EXPECT_EQ(ParseExtensionList(L"b a B \u00e9x 1234567890123456 123456789012345"),
            (std::vector<std::wstring>{L"123456789012345", L"a", L"b", L"x"}));
  EXPECT_TRUE(ParseExtensionList(L"").empty());
}

TEST(Extensions, UserIncludesAndExcludes) {
  CustomLists lists(L"xyz abcdefghij zip", L"png xyz2");
  EXPECT_EQ(ClassifyExtension(L"xyz"), FileKind::Common);
  EXPECT_TRUE(IsImageExtension(L"xyz"));
  EXPECT_EQ(ClassifyExtension(L"abcdefghij"), FileKind::Common);  // 10 characters: only through the list
  EXPECT_EQ(ClassifyExtension(L"zip"), FileKind::Archive);        // the table's kind wins
  EXPECT_FALSE(IsImageExtension(L"zip"));
  EXPECT_EQ(ClassifyExtension(L"png"), FileKind::Common);  // excluded keeps its kind...
  EXPECT_FALSE(IsImageExtension(L"png"));                  // ...but is not listed
  EXPECT_TRUE(ExtensionListContains(ExtensionListId::Exclude, L"xyz2"));
  EXPECT_FALSE(ExtensionListContains(ExtensionListId::Include, L"xyz2"));

  const std::vector<std::wstring> list = BuildImageExtensionList();
  auto has = [&](const wchar_t* e) { return std::find(list.begin(), list.end(), e) != list.end(); };
  EXPECT_TRUE(has(L"xyz"));
  EXPECT_TRUE(has(L"abcdefghij"));
  EXPECT_FALSE(has(L"png"));
  EXPECT_FALSE(has(L"zip"));
  EXPECT_EQ(list.size(), 92u - 1 + 2);
}

TEST(Extensions, IncludedAndExcludedIsNeverListed) {
  CustomLists lists(L"qqq", L"qqq");
  EXPECT_EQ(ClassifyExtension(L"qqq"), FileKind::Common);
  EXPECT_FALSE(IsImageExtension(L"qqq"));
  const std::vector<std::wstring> list = BuildImageExtensionList();
  EXPECT_EQ(std::find(list.begin(), list.end(), L"qqq"), list.end());
}

TEST(Extensions, FilterPattern) {
  EXPECT_EQ(BuildExtensionFilter({L"jpg", L"png"}), L"*.jpg;*.png");
  EXPECT_EQ(BuildExtensionFilter({}), L"");
}

TEST(ArchiveVocabulary, ArchiveExtensionsAndLibraryCodes) {
  EXPECT_TRUE(vrellarc::IsArchiveExtension(L"ZIP"));
  EXPECT_TRUE(vrellarc::IsArchiveExtension(L"Cbz"));
  EXPECT_TRUE(vrellarc::IsArchiveExtension(L"z"));
  EXPECT_FALSE(vrellarc::IsArchiveExtension(L"tar.gz"));
  EXPECT_FALSE(vrellarc::IsArchiveExtension(L""));
  EXPECT_FALSE(vrellarc::IsArchiveExtension(L"zipxx"));
  using R = vrellarc::ArchiveResult;
  struct {
    std::uint32_t code;
    R result;
  } codes[] = {{0, R::Ok},
               {0xA0000020u, R::PasswordRequired},
               {0xA0000021u, R::WrongPassword},
               {0xA0000048u, R::Unsupported},
               {0xA0000017u, R::Cancelled},
               {0xA0000061u, R::IoError},
               {0x80070002u, R::IoError},
               {0x80070005u, R::IoError},
               {0x8007000Eu, R::IoError},
               {0xA0000035u, R::Failed},
               {0x80004005u, R::Failed},
               {0x80070057u, R::Failed}};
  for (const auto& c : codes) {
    EXPECT_EQ(vrellarc::detail::MapLibraryResult(static_cast<std::int32_t>(c.code)), c.result) << std::hex << c.code;
  }
}

TEST(ArchiveVocabulary, InFlightTableOverflow) {
  using namespace vrellarc::detail;
  int slots[kInFlightSlots];
  for (int i = 0; i < kInFlightSlots; ++i) {
    slots[i] = BeginBackendCall();
    ASSERT_EQ(slots[i], i);
    EXPECT_EQ(InFlightCalls[i].load() & 1, 1);
  }
  const std::uint32_t overflowBefore = InFlightOverflow.load();
  const int none = BeginBackendCall();
  EXPECT_EQ(none, -1);
  EXPECT_EQ(InFlightOverflow.load(), overflowBefore + 1);
  EndBackendCall(&none);  // harmless
  EndBackendCall(&slots[5]);
  EXPECT_EQ(InFlightCalls[5].load(), 0);
  {
    BackendCallScope scope;
    EXPECT_EQ(scope.slot(), 5);  // the first free slot is reused
  }
  EXPECT_EQ(InFlightCalls[5].load(), 0);
  for (int i = 0; i < kInFlightSlots; ++i) EndBackendCall(&slots[i]);
  for (int i = 0; i < kInFlightSlots; ++i) EXPECT_EQ(InFlightCalls[i].load(), 0);
}
