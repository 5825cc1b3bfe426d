// The visual search's local page on its own: the page text in both languages, the escaping of its
// localised texts, the language id and Base64, the page folder's roots, writing a page, and the
// purge by name and age; and the crop-save's rules (the kind by first bytes, the starting folder
// and the extension of a chosen name).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fnmatch.h>
#include <string>

#include "platform/text/text.h"
#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/crop_save_rules.h"
#include "viewer/region/lens_page.h"

using foundation::Lang;

namespace {

using region::search::CropSaveKindOf;

// Has to match the page's style text byte for byte, since whole pages are compared. A change to
// the page's style needs the same change here.
constexpr char kStyle[] =
    "html,body{margin:0;height:100%}body{background:#1e1e1e;color:#eaeaea;font-family:'Malgun Gothic','Meiryo',"
    "system-ui,sans-serif;display:flex;align-items:center;justify-content:center;text-align:center}"
    "p{max-width:34em;font-size:15px;line-height:1.7;padding:0 24px}";

// Builds the whole expected page around one fixed image text. The language goes in twice, in the
// html tag and in the form's address, and each message twice as well. The messages must be passed
// already escaped, because nothing is escaped here.
std::string Golden(const std::string& lang, const std::string& searching, const std::string& fail) {
  return "<!DOCTYPE html>\n<html lang=\"" + lang +
         "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + searching + "</title>\n<style>" + kStyle +
         "</style>\n</head>\n<body>\n<p id=\"m\">" + searching + "</p>\n<template id=\"e\">" + fail +
         "</template>\n<noscript><p>" + fail +
         "</p></noscript>\n<form id=\"f\" method=\"post\" enctype=\"multipart/form-data\" "
         "action=\"https://lens.google.com/upload?hl=" +
         lang +
         "\">\n<input type=\"file\" id=\"i\" name=\"encoded_image\">\n</form>\n<script>\n"
         "try{var s=atob(\"/9j/4A==\");var b=new Uint8Array(s.length);for(var k=0;k<s.length;k++)b[k]=s.charCodeAt(k);"
         "var d=new DataTransfer();d.items.add(new File([b],\"crop.jpg\",{type:\"image/jpeg\"}));"
         "document.getElementById(\"i\").files=d.files;document.getElementById(\"f\").submit();}"
         "catch(x){var e=document.getElementById(\"e\");var m=document.getElementById(\"m\");"
         "if(e)m.innerHTML=e.innerHTML;else m.textContent=String(x);}\n</script>\n</body>\n</html>\n";
}

TEST(LensPage, TheTextInEnglishAndKorean) {
  // FF D8 FF gives "/9j/" and the single byte E0 gives "4A==". That is the image text written into
  // Golden, so the two must change together.
  const std::string b64 = region::search::Base64(reinterpret_cast<const std::uint8_t*>("\xFF\xD8\xFF\xE0"), 4);
  ASSERT_EQ(b64, "/9j/4A==");
  EXPECT_EQ(region::search::LensPageText(b64, "en", L"Searching <now> & \"then\"", L"Scripts are off"),
            Golden("en", "Searching &lt;now&gt; &amp; &quot;then&quot;", "Scripts are off"));
  // The texts go in as wide characters and must come out as UTF-8: U+AC80 becomes EA B2 80, with
  // the markup characters around it still escaped.
  EXPECT_EQ(
      region::search::LensPageText(b64, "ko", L"\uAC80\uC0C9 \uC911 <", L"\uC2A4\uD06C\uB9BD\uD2B8 & \uC624\uB958"),
      Golden("ko", "\xEA\xB2\x80\xEC\x83\x89 \xEC\xA4\x91 &lt;",
             "\xEC\x8A\xA4\xED\x81\xAC\xEB\xA6\xBD\xED\x8A\xB8 &amp; \xEC\x98\xA4\xEB\xA5\x98"));
}

TEST(LensPage, EscapingAndTheLanguageId) {
  const struct {
    const wchar_t* in;
    const char* out;
  } escapes[] = {
      {L"", ""},
      {L"plain", "plain"},
      {L"a<b", "a&lt;b"},
      {L"a>b", "a&gt;b"},
      {L"a&b", "a&amp;b"},
      {L"\"q\"", "&quot;q&quot;"},
      {L"&lt;", "&amp;lt;"},
      {L"'single'", "'single'"},
      {L"\u00E9<", "\xC3\xA9&lt;"},
  };
  // An ampersand is escaped even when it already begins an entity, so "&lt;" becomes "&amp;lt;"
  // and shows as it was typed. Single quotes pass unchanged.
  for (const auto& c : escapes) EXPECT_EQ(region::search::HtmlEscapeUtf8(c.in), c.out) << c.out;
  const struct {
    const wchar_t* in;
    const char* out;
  } ids[] = {{L"ko", "ko"}, {L"en", "en"}, {L"zh-TW", "zh-TW"}, {L"", "en"}, {L"en\"><script>", "en"},
             {L"de_DE", "en"}, {L"fr fr", "en"}, {L"\u00E9", "en"}};
  // An id of letters and hyphens is kept as it is. One with a quote, an underscore, a space or an
  // accented letter is not trimmed but replaced whole by "en", as is an empty one.
  for (const auto& c : ids) EXPECT_EQ(region::search::PageLanguage(c.in), c.out) << c.out;
}

// The lengths 0 to 6 cover both kinds of padding and none. The last case reaches the two
// characters outside letters and digits: FB FF gives "+/8=".
TEST(LensPage, Base64IsStandardWithoutLineBreaks) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="}};
  for (const auto& c : cases)
    EXPECT_EQ(region::search::Base64(reinterpret_cast<const std::uint8_t*>(c.in), std::strlen(c.in)), c.out) << c.in;
  // 300 bytes make 400 characters, well past the line lengths at which wrapping encoders insert a
  // break.
  const std::string big(300, 'x');
  EXPECT_EQ(region::search::Base64(reinterpret_cast<const std::uint8_t*>(big.data()), big.size()).find('\n'),
            std::string::npos);
}

// The permission bits alone, without the file type. It looks at a link itself and not its target,
// and returns -1 for a missing path, which no real mode can equal.
int Mode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(LensPage, TheFirstUsableRootHoldsThePageFolder) {
  const std::string root = testenv::MakeTempDir("lens-roots");
  // The first root's page folder is a file: the next root is taken.
  ASSERT_EQ(mkdir((root + "/a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/a/Pellavo").c_str(), 0700), 0);
  testfiles::Write(root + "/a/Pellavo/lens", "not a folder");
  // The empty root is skipped, the second fails because of the file in its way, and the third
  // doesn't exist yet, so it is created. Its trailing slash must not show up doubled in the
  // result.
  const std::wstring got = region::search::LensFolderUnder(
      {std::wstring(), plat::Utf8ToWide(root + "/a/Pellavo"), plat::Utf8ToWide(root + "/b/Pellavo/")});
  EXPECT_EQ(got, plat::Utf8ToWide(root + "/b/Pellavo/lens"));
  // Both levels made on the way are open to their owner only.
  EXPECT_EQ(Mode(root + "/b/Pellavo"), 0700);
  EXPECT_EQ(Mode(root + "/b/Pellavo/lens"), 0700);
  // A link where the folder should be is not followed.
  ASSERT_EQ(mkdir((root + "/elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/c").c_str(), 0700), 0);
  ASSERT_EQ(symlink((root + "/elsewhere").c_str(), (root + "/c/Pellavo").c_str()), 0);
  // With no usable root the answer is an empty path, the same as for an empty list below.
  EXPECT_EQ(region::search::LensFolderUnder({plat::Utf8ToWide(root + "/c/Pellavo")}), L"");
  EXPECT_EQ(region::search::LensFolderUnder({}), L"");
}

TEST(LensPage, APageIsWrittenPrivatelyUnderTheDataFolder) {
  const std::string data = testenv::MakeTempDir("lens-data");
  // Puts the variable back even when an ASSERT leaves the test early. It must be built before the
  // setenv below, and it keeps a copy because the text from getenv may not survive a change. An
  // empty old value is treated as unset.
  struct Restore {
    std::string old = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    ~Restore() {
      if (old.empty()) unsetenv("XDG_DATA_HOME");
      else setenv("XDG_DATA_HOME", old.c_str(), 1);
    }
  } restore;
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
  std::wstring page;
  ASSERT_TRUE(region::search::WriteLensPage(jpeg, L"en", page));
  const std::string path = plat::WideToUtf8(page);
  const std::string folder = data + "/Pellavo/lens/";
  // Searching backwards from position 0 can only match at the start, so this checks that the path
  // begins with the folder.
  ASSERT_EQ(path.rfind(folder, 0), 0u) << path;
  const std::string name = path.substr(folder.size());
  // The random-looking part must be exactly 16 lower-case hex digits.
  EXPECT_EQ(fnmatch("xqlens-[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]"
                    "[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f].html",
                    name.c_str(), 0),
            0)
      << name;
  EXPECT_EQ(Mode(path), 0600);
  EXPECT_EQ(Mode(data + "/Pellavo/lens"), 0700);
  // The whole file is compared with the page built from the same parts. FF D8 FF D9 encodes to
  // "/9j/2Q==".
  EXPECT_EQ(testfiles::Read(path), region::search::LensPageText("/9j/2Q==", "en", Lang("Region.BrowserSearching"),
                                                                Lang("Region.BrowserJsFail")));
  std::wstring second;
  // A language with a quote in it falls back to "en", so it can't break out of the attribute it is
  // written into.
  ASSERT_TRUE(region::search::WriteLensPage(jpeg, L"x\"y", second));
  EXPECT_NE(second, page) << "each page has a name of its own";
  EXPECT_NE(testfiles::Read(plat::WideToUtf8(second)).find("<html lang=\"en\">"), std::string::npos);
  // Both pages were written a moment ago and still go, so this purge gives no grace for age.
  EXPECT_EQ(region::search::PurgeLensPages(), 2);
  EXPECT_FALSE(region::search::WriteLensPage({}, L"en", page)) << "an empty image writes no page";
  // Nothing left to purge shows that the refused call left no file behind.
  EXPECT_EQ(region::search::PurgeLensPages(), 0);
}

// It returns void because an ASSERT leaves its function without a value.
void Age(const std::string& path, std::time_t when) { ASSERT_TRUE(testfiles::SetModified(path, when)) << path; }

// Looks at the link itself, so a link counts as present whatever has become of its target.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

TEST(LensPage, ThePurgeGoesByNameAndAge) {
  const std::string dir = testenv::MakeTempDir("lens-purge");
  const std::string outside = testenv::MakeTempDir("lens-outside") + "/kept.html";
  testfiles::Write(outside, "target");
  const std::time_t now = std::time(nullptr);
  const struct {
    const char* name;
    long age;  // seconds before now; negative: in the future
    bool kind;  // 0 file, 1 link to a file outside
    // The outcome expected of the first purge, which has the 180 second grace.
    bool goes;
  } cases[] = {
      {"xqlens-00000000000000aa.html", 100, false, false},
      {"xqlens-00000000000000bb.html", 200, false, true},
      {"xqlens-00000000000000cc.html", -500, false, false},
      {"xqlens-00000000000000dd.html", 400, true, true},
      {"other.html", 900, false, false},
      {"xqlens-00000000000000ee.txt", 900, false, false},
  };
  for (const auto& c : cases) {
    const std::string p = dir + "/" + c.name;
    if (c.kind) {
      ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0);
    } else {
      testfiles::Write(p, "page");
    }
    Age(p, now - c.age);
  }
  // The name and age of this one resemble a page due for deletion, so only its being a folder
  // keeps it.
  ASSERT_EQ(mkdir((dir + "/xqlens-folder.html").c_str(), 0700), 0);
  Age(dir + "/xqlens-folder.html", now - 900);
  // With 180 seconds of grace the page aged 100 stays and the one aged 200 goes. The one dated 500
  // seconds ahead has a negative age and stays. With the old link that makes two. The time is
  // passed in, so the result doesn't depend on how long the test takes.
  EXPECT_EQ(region::search::PurgePagesIn(plat::Utf8ToWide(dir), 180, now), 2);
  for (const auto& c : cases) EXPECT_EQ(Exists(dir + "/" + c.name), !c.goes) << c.name;
  EXPECT_TRUE(Exists(dir + "/xqlens-folder.html")) << "a folder is never deleted";
  EXPECT_EQ(testfiles::Read(outside), "target") << "a link is unlinked, never followed";
  // Without a grace period every page goes, whatever its date.
  EXPECT_EQ(region::search::PurgePagesIn(plat::Utf8ToWide(dir), 0, now), 2);
  EXPECT_TRUE(Exists(dir + "/other.html"));
  // A folder that doesn't exist counts as nothing deleted, not as an error.
  EXPECT_EQ(region::search::PurgePagesIn(plat::Utf8ToWide(dir + "/missing"), 0, now), 0);
}

// JPEG, PNG and BMP data keep their own kind. Anything else, and data shorter than 12 bytes even
// with a right beginning, becomes PNG with the notice set.
TEST(CropSaveRules, TheKindComesFromTheFirstBytes) {
  const struct {
    // Held as a string with an explicit length, since several cases contain zero bytes that would
    // cut a plain literal short.
    std::string bytes;
    bool jpeg;
    int format;
    const char* ext;
    bool notice;
  } cases[] = {
      {std::string("\xFF\xD8\xFF\xE0", 4) + std::string(12, '\0'), true, 0, "jpg", false},
      {std::string("\x89PNG\r\n\x1A\n", 8) + std::string(8, '\0'), false, 1, "png", false},
      {"BM" + std::string(14, '\0'), false, 5, "bmp", false},
      {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), false, 1, "png", true},
      {std::string("\xFF\xD8\xFF", 3), false, 1, "png", true},  // under 12 bytes
      {"BM", false, 1, "png", true},
      {"", false, 1, "png", true},
      {"GIF89a" + std::string(10, '\0'), false, 1, "png", true},
  };
  for (const auto& c : cases) {
    const auto k = CropSaveKindOf(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(k.jpeg, c.jpeg) << c.ext << " " << c.bytes.size();
    EXPECT_EQ(k.format, c.format) << c.ext;
    EXPECT_STREQ(k.ext, c.ext);
    EXPECT_EQ(k.notice, c.notice) << c.ext << " " << c.bytes.size();
  }
}

TEST(CropSaveRules, TheFolderAndTheExtensionOfAChosenName) {
  EXPECT_EQ(region::search::CropSaveFolder(L"/p/q/a.jpg"), L"/p/q");
  // For a page inside an archive the part from "::" on is dropped first, so the folder is the one
  // that holds the archive. A bare name gives an empty folder, and a file in the root gives "/".
  EXPECT_EQ(region::search::CropSaveFolder(L"/p/book.zip::pages/01.jpg"), L"/p");
  EXPECT_EQ(region::search::CropSaveFolder(L"a.jpg"), L"");
  EXPECT_EQ(region::search::CropSaveFolder(L"/a.jpg"), L"/");
  const struct {
    const wchar_t* chosen;
    const char* ext;
    const wchar_t* out;
  } cases[] = {
      {L"/d/x", "jpg", L"/d/x.jpg"},         {L"/d/x.jpg", "jpg", L"/d/x.jpg"},
      {L"/d/x.JPEG", "jpg", L"/d/x.JPEG"},   {L"/d/x.png", "jpg", L"/d/x.png.jpg"},
      {L"/d/x.png", "png", L"/d/x.png"},     {L"/d/x.bmp", "png", L"/d/x.bmp.png"},
      {L"/d.dir/x", "bmp", L"/d.dir/x.bmp"}, {L"/d/x.Bmp", "bmp", L"/d/x.Bmp"},
  };
  // The extension is added unless the name already ends in it, in either case of letters, with
  // JPEG accepted for jpg. A different ending is kept, so x.png saved as jpg becomes x.png.jpg,
  // and a dot in a folder's name doesn't count.
  for (const auto& c : cases)
    EXPECT_EQ(region::search::WithKindExtension(c.chosen, c.ext), c.out) << plat::WideToUtf8(c.chosen);
}

}  // namespace
