// The shell namespace of the platform layer: parsing, item ID lists, enumeration, names and
// thumbnails.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folders/folders.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "tests/browser/browser_fixtures.h"
#include "tests/support/file_helpers.h"

using testfiles::U;
using testfiles::W;

namespace {

// Gives "<fail>" when the shell has no such name, so a failure shows up in an EXPECT_EQ as a
// readable mismatch. The shell allocates the text, so it is copied first and then released with
// CoTaskMemFree.
std::wstring Name(PCIDLIST_ABSOLUTE p, SIGDN kind) {
  wchar_t* text = nullptr;
  if (FAILED(SHGetNameFromIDList(p, kind, &text))) return L"<fail>";
  std::wstring out = text;
  CoTaskMemFree(text);
  return out;
}

// The children of a parsed folder as "name" strings, in the enumerator's order.
std::vector<std::string> Children(const std::wstring& parsing, SHCONTF flags) {
  std::vector<std::string> out;
  PIDLIST_ABSOLUTE pidl = nullptr;
  // Each early return leaves a marker naming the step that failed. A marker cannot be mistaken for
  // an empty folder, which gives an empty vector.
  if (FAILED(SHParseDisplayName(parsing.c_str(), nullptr, &pidl, 0, nullptr))) return {"<parse>"};
  IShellFolder* folder = nullptr;
  if (FAILED(SHBindToObject(nullptr, pidl, nullptr, &folder))) {
    ILFree(pidl);
    return {"<bind>"};
  }
  IEnumIDList* list = nullptr;
  // Compared with S_OK and not tested with SUCCEEDED, because EnumObjects may return S_FALSE, a
  // success code, with a null enumerator when there is nothing to list.
  if (folder->EnumObjects(nullptr, flags, &list) == S_OK) {
    PITEMID_CHILD child = nullptr;
    ULONG n = 0;
    while (list->Next(1, &child, &n) == S_OK) {
      STRRET s;
      wchar_t buf[260];
      // The STRRET may hold its text in one of several forms. StrRetToBufW turns whichever it is
      // into plain characters and releases what the STRRET owned.
      folder->GetDisplayNameOf(child, SHGDN_INFOLDER, &s);
      StrRetToBufW(&s, child, buf, 260);
      out.push_back(U(buf));
      // Next hands each child over to the caller, so it is freed here once its name has been
      // copied.
      ILFree(child);
    }
    list->Release();
  }
  folder->Release();
  ILFree(pidl);
  return out;
}

}  // namespace

TEST(ShellNamespace, ParsesPathsAndTheVirtualRootsOnly) {
  const std::string dir = browsertest::Folder("parse");
  // Each row pairs an input with whether it must parse. The accepted rows cover a trailing slash,
  // GUIDs in either case, the "shell:" prefix and a path appended to a root's GUID. The refused
  // ones cover a missing file, a relative path, the empty string and GUIDs of other Windows
  // folders.
  const struct {
    std::wstring name;
    bool ok;
  } cases[] = {
      {W(dir), true},
      {W(dir + "/"), true},
      {W(dir + "/missing"), false},
      {L"relative/path", false},
      {L"", false},
      {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", true},
      {L"::{20d04fe0-3aea-1069-a2d8-08002b30309d}", true},
      {L"shell:{20D04FE0-3AEA-1069-A2D8-08002B30309D}", true},
      {L"::{F874310E-B6B7-47DC-BC84-B9E6B38F5903}", true},
      {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\" + W(dir), true},
      {L"shell:" + W(dir), true},
      {L"::{E88865EA-0E1C-4E20-9AA6-EDCD0212C87C}", false},  // Gallery
      {L"::{031E4825-7B94-4DC3-B131-E946B44C8DD5}", false},  // Libraries
      {L"::{679F85CB-0220-4080-B29B-5540CC05AAB6}", false},  // Quick access
      {L"::{26EE0668-A00A-44D7-9371-BEB064C98683}", false},  // Control Panel
  };
  for (const auto& c : cases) {
    PIDLIST_ABSOLUTE p = nullptr;
    EXPECT_EQ(SUCCEEDED(SHParseDisplayName(c.name.c_str(), nullptr, &p, 0, nullptr)), c.ok) << U(c.name);
    // The out pointer has to agree with the result: an ID list on success, null on failure.
    // Refused rows therefore reach ILFree with null.
    EXPECT_EQ(p != nullptr, c.ok) << U(c.name);
    ILFree(p);
  }
}

TEST(ShellNamespace, NamesOfTheRootsAndOfPaths) {
  PIDLIST_ABSOLUTE computer = nullptr, desktop = nullptr, path = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHParseDisplayName(kComputerParsingName, nullptr, &computer, 0, nullptr)));
  ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop)));
  const std::string dir = browsertest::Folder("names");
  ASSERT_TRUE(SUCCEEDED(SHParseDisplayName(W(dir).c_str(), nullptr, &path, 0, nullptr)));
  EXPECT_EQ(Name(computer, SIGDN_DESKTOPABSOLUTEPARSING), kComputerParsingName);
  EXPECT_EQ(Name(computer, SIGDN_NORMALDISPLAY), L"Computer");
  // The desktop's parsing name is a real directory, taken from the user's XDG setting, while
  // Computer's is its GUID form.
  EXPECT_EQ(Name(desktop, SIGDN_DESKTOPABSOLUTEPARSING), plat::XdgUserDir("XDG_DESKTOP_DIR", "Desktop"));
  EXPECT_EQ(Name(path, SIGDN_DESKTOPABSOLUTEPARSING), W(dir));
  wchar_t buf[1024];
  // Computer is virtual and has no file system path, so the call has to fail even though the
  // buffer is large enough.
  EXPECT_FALSE(SHGetPathFromIDListEx(computer, buf, 1024, 0));
  EXPECT_TRUE(SHGetPathFromIDListEx(path, buf, 1024, 0));
  EXPECT_EQ(std::wstring(buf), W(dir));
  EXPECT_FALSE(SHGetPathFromIDListEx(path, buf, 4, 0));  // does not fit
  // TRUE asks for a direct parent, FALSE for an ancestor at any depth. Computer sits directly
  // below the desktop and a parsed path somewhere below Computer. The last check swaps the two to
  // show that the relation runs one way only.
  EXPECT_TRUE(ILIsParent(desktop, computer, TRUE));
  EXPECT_TRUE(ILIsParent(computer, path, FALSE));
  EXPECT_FALSE(ILIsParent(path, computer, FALSE));
  ILFree(computer);
  ILFree(desktop);
  ILFree(path);
}

// The root already ends in the separator, so joining a child to it must not add another: "/" and
// "usr" give "/usr", not "//usr". The other directories do need one added, which makes the root
// the special case.
TEST(ShellNamespace, ListsOneSeparatorBelowTheRoot) {
  PIDLIST_ABSOLUTE root = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHParseDisplayName(L"/", nullptr, &root, 0, nullptr)));
  IShellFolder* folder = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHBindToObject(nullptr, root, nullptr, &folder)));
  IEnumIDList* list = nullptr;
  ASSERT_EQ(folder->EnumObjects(nullptr, SHCONTF_FOLDERS, &list), S_OK);
  PITEMID_CHILD child = nullptr;
  ULONG n = 0;
  std::set<std::wstring> paths;
  while (list->Next(1, &child, &n) == S_OK) {
    // The enumerator yields IDs relative to the folder, and a path can only be read from an
    // absolute list. ILCombine allocates a new list, so both it and the child are freed.
    PIDLIST_ABSOLUTE full = ILCombine(root, child);
    wchar_t buf[1024];
    ASSERT_TRUE(SHGetPathFromIDListEx(full, buf, 1024, 0));
    paths.insert(buf);
    EXPECT_TRUE(ILIsParent(root, full, TRUE));
    ILFree(full);
    ILFree(child);
  }
  list->Release();
  folder->Release();
  ILFree(root);
  EXPECT_TRUE(paths.count(L"/usr"));
  for (const std::wstring& p : paths) EXPECT_NE(p.compare(0, 2, L"//"), 0) << U(p);
}

TEST(ShellNamespace, DesktopHoldsHomeAndComputerFirst) {
  const std::vector<std::string> kids = Children(L"/", SHCONTF_FOLDERS);  // sanity of the helper
  ASSERT_FALSE(kids.empty());
  PIDLIST_ABSOLUTE desktop = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop)));
  IShellFolder* folder = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHBindToObject(nullptr, desktop, nullptr, &folder)));
  IEnumIDList* list = nullptr;
  ASSERT_EQ(folder->EnumObjects(nullptr, SHCONTF_FOLDERS, &list), S_OK);
  std::vector<std::wstring> parsing;
  PITEMID_CHILD child = nullptr;
  ULONG n = 0;
  // The names are kept in the enumerator's own order, since that order is what is being tested.
  // Sorting them here would make the two index checks below meaningless.
  while (list->Next(1, &child, &n) == S_OK) {
    PIDLIST_ABSOLUTE full = ILCombine(desktop, child);
    parsing.push_back(Name(full, SIGDN_DESKTOPABSOLUTEPARSING));
    ILFree(full);
    ILFree(child);
  }
  list->Release();
  folder->Release();
  ILFree(desktop);
  ASSERT_GE(parsing.size(), 2u);
  EXPECT_EQ(parsing[0], kHomeParsingName);
  EXPECT_EQ(parsing[1], kComputerParsingName);
  const std::vector<std::string> computer = Children(kComputerParsingName, SHCONTF_FOLDERS);
  ASSERT_FALSE(computer.empty());
  EXPECT_EQ(computer[0], "/");
}

// Fills one folder with a case for each listing rule, then lists it with three sets of flags. The
// expected lists differ only by what each flag admits.
TEST(ShellNamespace, HiddenNamesAndOnlyFoldersAndRegularFiles) {
  const std::string dir = browsertest::Folder("hidden");
  browsertest::MakeFolder(dir + "/shown");
  browsertest::MakeFolder(dir + "/.dot");
  browsertest::MakeFolder(dir + "/listed");
  browsertest::Touch(dir + "/a.jpg");
  browsertest::Touch(dir + "/b.zip");
  // A .hidden file names entries to hide, one per line. "listed" has no leading dot, so this file
  // is the only reason it disappears from the plain listing.
  testfiles::Write(dir + "/.hidden", "listed\n");
  // The .zip ending alone must not make an entry browsable: this one is a FIFO, not a regular
  // file, and stays out of every list.
  ASSERT_EQ(::mkfifo((dir + "/fifo.zip").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("loop", (dir + "/loop").c_str()), 0);  // a link to itself
  // A link to a folder counts as a folder and appears under its own name, not its target's.
  ASSERT_EQ(::symlink("shown", (dir + "/link").c_str()), 0);
  const std::string bad = dir + "/n\xff\xfe.jpg";       // not UTF-8
  browsertest::Touch(bad);
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // An archive is listed among the folders, so b.zip appears without SHCONTF_NONFOLDERS while
  // a.jpg does not.
  EXPECT_EQ(sorted(Children(W(dir), SHCONTF_FOLDERS)), (std::vector<std::string>{"b.zip", "link", "shown"}));
  EXPECT_EQ(sorted(Children(W(dir), SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN)),
            (std::vector<std::string>{".dot", "b.zip", "link", "listed", "shown"}));
  const std::vector<std::string> all = sorted(Children(W(dir), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS));
  // The five are a.jpg, b.zip, link, shown and the name that is not UTF-8. The FIFO, the looping
  // link and the hidden entries are left out.
  EXPECT_EQ(all.size(), 5u);
  EXPECT_TRUE(std::find(all.begin(), all.end(), "n\xff\xfe.jpg") != all.end());
}

// The bytes 0xFF and 0xFE never occur in valid UTF-8. The wide form must carry them in a way that
// can be undone, or the path would no longer open the file it came from.
TEST(ShellNamespace, NonUtf8NamesRoundTripToTheirPath) {
  const std::string dir = browsertest::Folder("utf8");
  const std::string bad = dir + "/n\xff\xfe.jpg";
  browsertest::Touch(bad);
  PIDLIST_ABSOLUTE pidl = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHParseDisplayName(W(bad).c_str(), nullptr, &pidl, 0, nullptr)));
  wchar_t buf[1024];
  ASSERT_TRUE(SHGetPathFromIDListEx(pidl, buf, 1024, 0));
  EXPECT_EQ(U(buf), bad);
  ILFree(pidl);
}

TEST(ShellNamespace, CompareIdsPutsRootsFirstThenLogicalOrder) {
  // Digit runs compare by value, so 2 comes before 10 although the character '1' sorts before '2'.
  // Case is ignored: by character code "B.ZIP" would come before "a.cbz".
  EXPECT_LT(StrCmpLogicalW(L"x2", L"x10"), 0);
  EXPECT_LT(StrCmpLogicalW(L"a.cbz", L"B.ZIP"), 0);
  EXPECT_EQ(StrCmpLogicalW(L"abc", L"ABC"), 0);
  const std::string dir = browsertest::Folder("order");
  for (const char* n : {"x10", "x2", "X1"}) browsertest::MakeFolder(dir + "/" + n);
  PIDLIST_ABSOLUTE pidl = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHParseDisplayName(W(dir).c_str(), nullptr, &pidl, 0, nullptr)));
  IShellFolder* folder = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHBindToObject(nullptr, pidl, nullptr, &folder)));
  IEnumIDList* list = nullptr;
  ASSERT_EQ(folder->EnumObjects(nullptr, SHCONTF_FOLDERS, &list), S_OK);
  std::vector<PITEMID_CHILD> kids;
  PITEMID_CHILD child = nullptr;
  ULONG n = 0;
  while (list->Next(1, &child, &n) == S_OK) kids.push_back(child);
  std::sort(kids.begin(), kids.end(), [&](PITEMID_CHILD a, PITEMID_CHILD b) {
    // CompareIDs packs its order into the low 16 bits of the HRESULT as a signed number. A result
    // of -1 arrives there as 0xFFFF, which without the cast to short would read as 65535 and sort
    // the wrong way.
    return static_cast<short>(folder->CompareIDs(0, a, b) & 0xFFFF) < 0;
  });
  std::vector<std::string> names;
  for (PITEMID_CHILD k : kids) {
    // The names are read straight from the item IDs, so each child has to stay allocated until its
    // name is copied.
    names.push_back(k->path);
    ILFree(k);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"X1", "x2", "x10"}));
  list->Release();
  folder->Release();
  ILFree(pidl);
}

namespace {

// Asks the shell for a thumbnail of at most 256 x 256 and copies it into an image of its own. On
// failure the image stays empty and hr tells why, so callers check hr before they touch the
// pixels.
vrellcore::ImageData Thumbnail(const std::string& path, HRESULT* hr) {
  vrellcore::ImageData out;
  IShellItemImageFactory* f = nullptr;
  *hr = SHCreateItemFromParsingName(W(path).c_str(), nullptr, &f);
  if (FAILED(*hr)) return out;
  HBITMAP b = nullptr;
  *hr = f->GetImage(SIZE{256, 256}, 0, &b);
  f->Release();
  if (FAILED(*hr)) return out;
  BITMAP info{};
  GetObjectW(b, sizeof info, &info);
  out.width = static_cast<std::uint32_t>(info.bmWidth);
  out.height = static_cast<std::uint32_t>(info.bmHeight);
  // Four bytes a pixel with no padding between rows, which lets the whole bitmap be copied in one
  // block. The copy has to come before DeleteObject, which frees the bits that info points to.
  out.stride = out.width * 4;
  out.pixels.reset(new std::uint8_t[out.stride * out.height]);
  std::memcpy(out.pixels.get(), info.bmBits, out.stride * out.height);
  DeleteObject(b);
  return out;
}

// Escapes every byte outside the kept set as % and two uppercase hex digits: a space, 0x20,
// becomes "%20" and '#', 0x23, becomes "%23". The cache file is named by a hash of this text, so a
// single byte encoded differently would name another file.
std::string UriOf(const std::string& path) {
  std::string uri = "file://";
  static const char kHex[] = "0123456789ABCDEF";
  // Unsigned, because a byte above 127 held in a signed char would be negative and give a wrong
  // index into kHex.
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("-_.!~*'()/&=:@+$,", c)) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

}  // namespace

// Three colours tell where the pixels came from: blue is the source picture, green the foreign
// thumbnail, red the matching one. The first request must give red, and the second, after the
// source's time has moved, blue.
TEST(ShellNamespace, ThumbnailFromTheFreedesktopCacheWhileItIsCurrent) {
  const std::string dir = browsertest::Folder("thumb space");
  const std::string source = dir + "/pic #1.png";
  browsertest::WritePng(source, 600, 300, 0, 0, 255);
  struct stat st;
  ASSERT_EQ(::stat(source.c_str(), &st), 0);
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const std::string cacheHome = cache ? cache : std::string(std::getenv("HOME")) + "/.cache";
  const std::string uri = UriOf(source);
  EXPECT_NE(uri.find("thumb%20space/pic%20%231.png"), std::string::npos);
  // MD5 of the URI by the system's md5sum keeps the name independent of the code under test.
  FILE* p = popen(("printf '%s' '" + uri + "' | md5sum").c_str(), "r");
  char md5[33] = {};
  ASSERT_TRUE(p && fread(md5, 1, 32, p) == 32);
  pclose(p);
  const std::string thumbDir = cacheHome + "/thumbnails/large";
  ASSERT_EQ(std::system(("mkdir -p '" + thumbDir + "' '" + cacheHome + "/thumbnails/normal'").c_str()), 0);
  // A foreign thumbnail (another URI) in the first folder is passed over; the right one is taken.
  browsertest::WritePng(thumbDir + "/" + md5 + ".png", 256, 128, 0, 255, 0,
                        {{"Thumb::URI", uri + "x"}, {"Thumb::MTime", std::to_string(st.st_mtim.tv_sec)}});
  // The match lies in the folder of smaller thumbnails, so it is found only if the search goes on
  // after the foreign one in "large" is turned down.
  browsertest::WritePng(cacheHome + "/thumbnails/normal/" + md5 + ".png", 128, 64, 255, 0, 0,
                        {{"Thumb::URI", uri}, {"Thumb::MTime", std::to_string(st.st_mtim.tv_sec)}});
  HRESULT hr = E_FAIL;
  vrellcore::ImageData img = Thumbnail(source, &hr);
  ASSERT_TRUE(SUCCEEDED(hr));
  // The cached picture comes back at its own size, 128 x 64, and is not enlarged to the 256 asked
  // for.
  EXPECT_EQ(img.width, 128u);
  EXPECT_EQ(img.height, 64u);
  EXPECT_EQ(img.pixels[2], 255);  // red from the cache (BGRA)
  EXPECT_EQ(img.pixels[0], 0);
  // Touched, the file is newer than its thumbnail: its own pixels, fitted into 256 x 256.
  const timespec times[2] = {{0, UTIME_NOW}, {st.st_mtim.tv_sec + 5, 0}};
  // The source's time moves five seconds past the one stored in Thumb::MTime, which counts whole
  // seconds. A fixed step avoids waiting for the clock to advance.
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  img = Thumbnail(source, &hr);
  ASSERT_TRUE(SUCCEEDED(hr));
  // The longer side sets the scale: 600 x 300 times 256/600 gives 256 x 128.
  EXPECT_EQ(img.width, 256u);
  EXPECT_EQ(img.height, 128u);
  EXPECT_EQ(img.pixels[0], 255);  // blue
  EXPECT_EQ(img.pixels[2], 0);
}

TEST(ShellNamespace, ThumbnailRefusesMissingCorruptAndForeignFiles) {
  const std::string dir = browsertest::Folder("thumbbad");
  HRESULT hr = S_OK;
  Thumbnail(dir + "/gone.png", &hr);
  EXPECT_TRUE(FAILED(hr));
  // The eight signature bytes are genuine, so the file looks like a PNG from its start and the
  // failure has to come from decoding the rest. The length of 17 also takes in the literal's
  // closing zero byte.
  testfiles::Write(dir + "/corrupt.png", std::string("\x89PNG\r\n\x1a\n garbage", 17));
  Thumbnail(dir + "/corrupt.png", &hr);
  EXPECT_TRUE(FAILED(hr));
  // Opening a FIFO for reading normally blocks until a writer appears, so code that opened this
  // one like a regular file could hang the test.
  ASSERT_EQ(::mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
  Thumbnail(dir + "/fifo.png", &hr);
  EXPECT_TRUE(FAILED(hr));
}

namespace {

// Comparisons promise only the sign of their result, so both sides are reduced to -1, 0 or 1
// before they are compared.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Compares bytes as unsigned values, and a key that is the beginning of another comes first.
int KeyOrder(const std::string& a, const std::string& b) { return Sign(std::string_view(a).compare(b)); }

}  // namespace

// Checks that comparing two keys byte by byte gives the same order as LogicalCompare on the names,
// including when it calls them equal. Sorting by stored keys can then stand in for comparing the
// names.
TEST(ShellNamespace, LogicalKeysOrderAsTheLogicalComparison) {
  // The fixed names gather edge cases: leading zeros, numbers too large for 64 bits, digit runs
  // around 255 long, accented letters in both cases, lone surrogates and a value outside Unicode.
  std::vector<std::wstring> names = {
      L"", L"a", L"A", L"a1", L"a01", L"a001b", L"a1b", L"a1c", L"a10", L"a9", L"a09x", L"0", L"00", L"000", L"1",
      L"10", L"9", L"99999999999999999999999", L"099999999999999999999999", L"100000000000000000000000", L".", L"..",
      L".a", L"a.b", L"a.b.c", L"a b", L"a_b", L"a-b", L"\u00e9", L"\u00c9", L"e", L"z", L"Z", L"\u00df", L"\u0130",
      L"\u0131", L"I", L"i", L"\U0001F600", L"x\U0001F600", L"\xDCFF", L"\xDC80x", std::wstring(1, wchar_t(-5)),
      L"x" + std::wstring(254, L'1'), L"x" + std::wstring(255, L'1'), L"x" + std::wstring(300, L'0') + L"2",
      L"x" + std::wstring(254, L'9'), L"a1a", L"a1A", L"A1a"};
  // And names drawn from a few characters that meet in every way.
  const std::wstring alphabet = L"0019aAzZ. \u00e9\u00c9\u0130";
  // A fixed seed yields the same names on every run, so a failure can be repeated. Lengths run
  // from 0 to 6, and 0 stands twice in the alphabet, which makes leading zeros more frequent.
  unsigned seed = 12345;
  for (int k = 0; k < 600; ++k) {
    std::wstring n;
    seed = seed * 1103515245u + 12345u;
    const unsigned length = (seed >> 16) % 7;
    for (unsigned i = 0; i < length; ++i) {
      // The low bits of this kind of generator repeat after short cycles, so the picks use the
      // bits from 16 up.
      seed = seed * 1103515245u + 12345u;
      n.push_back(alphabet[(seed >> 16) % alphabet.size()]);
    }
    names.push_back(n);
  }
  const plat::LogicalKeyMaker maker;
  std::vector<std::string> keys, utf8Keys;
  for (const std::wstring& n : names) {
    keys.emplace_back();
    maker.Append(n, &keys.back());
    ASSERT_FALSE(keys.back().empty());
    // Even the empty name gets a key, and each key ends in a zero byte.
    EXPECT_EQ(keys.back().back(), '\0');
    utf8Keys.emplace_back();
    maker.AppendUtf8(plat::WideToUtf8(n), &utf8Keys.back());
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A name's key from its UTF-8 text, as Utf8ToWide reads it back.
    if (plat::Utf8ToWide(plat::WideToUtf8(names[i])) == names[i]) {
      EXPECT_EQ(utf8Keys[i], keys[i]) << U(names[i]);
    }
    // Runs over all ordered pairs, each name with itself included, so the order is checked in both
    // directions. ASSERT stops at the first mismatch, where EXPECT could print hundreds of
    // thousands.
    for (std::size_t j = 0; j < names.size(); ++j)
      ASSERT_EQ(KeyOrder(keys[i], keys[j]), Sign(plat::LogicalCompare(names[i], names[j])))
          << U(names[i]) << " against " << U(names[j]);
  }
  // Undecodable bytes read as Utf8ToWide reads them.
  std::string raw, wide;
  maker.AppendUtf8("n\xff\xfe.jpg", &raw);
  maker.Append(plat::Utf8ToWide("n\xff\xfe.jpg"), &wide);
  EXPECT_EQ(raw, wide);
}
