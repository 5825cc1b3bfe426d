/*
 * Checks the sort from the comparison of two names up to whole lists ordered by keys read from
 * disk. NaturalLess defines the name order, and NaturalKeys must reproduce it from keys built
 * once. GatherSortKeys fills in the times, dates or ratings that a sort type needs, and SortItems
 * then orders the items by them, so gathering comes first; the SortItemsTest cases set the keys by
 * hand instead. The cache of dates taken is shared by the whole process, so its size is compared
 * before and after. The last table covers the parsing of date text.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <random>

#include "filelist_fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/filelist/sort_types.h"
#include "viewer/filelist/text_order.h"
#include "viewer/metadata/date_taken.h"

using namespace filelist;

namespace {

// Leaves the other keys at their defaults; a test that sorts by one of them sets it afterwards.
std::vector<SortItem> Items(std::initializer_list<const wchar_t*> paths) {
  std::vector<SortItem> out;
  for (const wchar_t* p : paths) {
    SortItem it;
    it.path = p;
    out.push_back(it);
  }
  return out;
}

std::vector<std::wstring> Paths(const std::vector<SortItem>& items) {
  std::vector<std::wstring> out;
  for (const SortItem& it : items) out.push_back(it.path);
  return out;
}

}  // namespace

TEST(NaturalOrder, Table) {
  // a < b expected, and whether b < a.
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    // Both false means the names are equal in this order, which is why each pair is tested in both
    // directions.
    bool aLess, bLess;
  } cases[] = {
      {L"img2.jpg", L"img10.jpg", true, false},
      {L"img007.jpg", L"img07.jpg", true, false},  // equal values: the longer run first
      {L"img07.jpg", L"img7.jpg", true, false},
      {L"img007.jpg", L"img7.jpg", true, false},
      {L"a.jpg", L"A.JPG", false, false},  // case-blind: equal both ways
      {L"abc", L"abcd", true, false},
      {L"", L"a", true, false},
      {L"", L"", false, false},
      {L"x9", L"xa", true, false},  // '9' below 'a'
      {L"\u00c41.jpg", L"\u00e42.jpg", true, false},  // letters beyond ASCII fold
      {L"\u00c4.jpg", L"\u00e4.jpg", false, false},
      {L"C:\\x.zip::dir\\b.jpg", L"/p/a.jpg", false, true},  // archive entries sort by their name
      {L"/z/a.jpg", L"/a/b.jpg", true, false},                 // only the name counts
      // digit runs beyond the signed 64-bit range saturate, then order by run length
      {L"a99999999999999999999", L"a9223372036854775807", true, false},
      {L"a9223372036854775808", L"a9999999999999999999", false, false},
      {L"a9223372036854775806", L"a9223372036854775807", true, false},
      {L"page1b", L"page1a", false, true},
      {L"\U0001F600", L"\uFFFD", true, false},  // UTF-16 order: the surrogate pair sorts below U+FFFD
  };
  // In the saturating rows both runs count as 2^63 - 1. The 20-digit run then precedes the
  // 19-digit one, while two 19-digit runs above the limit come out equal.
  for (const Case& c : cases) {
    EXPECT_EQ(NaturalLess(c.a, c.b), c.aLess) << "a=" << fltest::U(c.a) << " b=" << fltest::U(c.b);
    EXPECT_EQ(NaturalLess(c.b, c.a), c.bLess) << "b=" << fltest::U(c.b) << " a=" << fltest::U(c.a);
  }
}

// The keys a sort builds once must order every pair as the comparison itself does: the
// table's names, and random names of digit runs (leading zeros, runs past the 64-bit range),
// both cases, letters beyond ASCII, a character beyond the BMP and punctuation around '0'..'9'.
TEST(NaturalOrder, KeysOrderEveryPairAsTheComparisonDoes) {
  std::vector<std::wstring> names = {L"img2.jpg",
                                     L"img10.jpg",
                                     L"img007.jpg",
                                     L"img07.jpg",
                                     L"img7.jpg",
                                     L"a.jpg",
                                     L"A.JPG",
                                     L"abc",
                                     L"abcd",
                                     L"",
                                     L"x9",
                                     L"xa",
                                     L"\u00c41.jpg",
                                     L"\u00e42.jpg",
                                     L"a99999999999999999999",
                                     L"a9223372036854775807",
                                     L"a9223372036854775808",
                                     L"page1b",
                                     L"page1a",
                                     L"\U0001F600",
                                     L"\uFFFD"};
  const wchar_t pieces[] = L"aAzZ0123456789._-/:\u00e4\u00c4\u00df\U0001F600\uFFFD ";
  // The fixed seed makes a failing pair come up again on the next run.
  std::mt19937 random(20261231);
  // std::size counts the terminating null as well, so the last usable index, that of the space, is
  // the size minus 2.
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 2), length(0, 8), digits(1, 22);
  for (int k = 0; k < 400; ++k) {
    std::wstring name;
    for (size_t n = length(random); n > 0; --n) {
      const wchar_t c = pieces[piece(random)];
      if (c >= L'0' && c <= L'9') {
        // The first draw is a multiple of 4 in 5 of 22 cases. Then a second draw repeats the digit
        // 1 to 22 times, enough to pass the 19 digits of the largest signed 64-bit value;
        // otherwise the digit stands once.
        name.append(digits(random) % 4 == 0 ? digits(random) : 1, c);
      } else {
        name.push_back(c);
      }
    }
    names.push_back(name);
  }
  // The views point into the strings in names, so names must not change from here on.
  const std::vector<std::wstring_view> views(names.begin(), names.end());
  NaturalKeys keys;
  ASSERT_TRUE(keys.Build(views));
  // 21 fixed and 400 random names give 421 squared, or 177,241 ordered pairs, including each name
  // against itself, where neither may be less.
  for (std::uint32_t x = 0; x < views.size(); ++x) {
    for (std::uint32_t y = 0; y < views.size(); ++y) {
      ASSERT_EQ(keys.Less(x, y), NaturalLessBase(views[x], views[y]))
          << "a=" << fltest::U(names[x]) << " b=" << fltest::U(names[y]);
    }
  }
  // A value that is no character leaves the order to the comparison.
  const std::wstring odd(1, static_cast<wchar_t>(0x110000));
  // 0x110000 is one past the last code point, U+10FFFF. Build then returns false, and a caller has
  // to sort with the comparison itself.
  EXPECT_FALSE(keys.Build({L"a", odd}));
}

TEST(NaturalOrder, BaseNameAndExtensionKey) {
  EXPECT_EQ(SortBaseName(L"C:\\x.zip::dir\\b.jpg"), L"b.jpg");
  EXPECT_EQ(SortBaseName(L"/pics/a.jpg"), L"a.jpg");
  EXPECT_EQ(SortBaseName(L"plain"), L"plain");
  // The text after the last dot of the name counts, in lower case. A name without a dot and one
  // that ends in a dot both give an empty key, even if the folder has a dot.
  EXPECT_EQ(SortExtensionKey(L"C:\\photos\\a.b.JPG"), L"jpg");
  EXPECT_EQ(SortExtensionKey(L"C:\\photos\\README"), L"");
  EXPECT_EQ(SortExtensionKey(L"/x.d/name."), L"");
}

TEST(SortItemsTest, NameSizeExtensionAndUnknownType) {
  auto items = Items({L"/p/img10.jpg", L"/p/img2.png", L"/p/README", L"/p/b.JPG", L"/p/a.png"});
  SortItems(items, 0, false);
  EXPECT_EQ(Paths(items), (std::vector<std::wstring>{L"/p/a.png", L"/p/b.JPG", L"/p/img2.png", L"/p/img10.jpg",
                                                     L"/p/README"}));
  auto same = items;
  SortItems(same, 9, false);  // unknown types sort by name
  EXPECT_EQ(Paths(same), Paths(items));

  // The empty extension comes first, then jpg, then png, and within one extension the names
  // decide: b before img10, a before img2.
  SortItems(items, 3, false);
  EXPECT_EQ(Paths(items), (std::vector<std::wstring>{L"/p/README", L"/p/b.JPG", L"/p/img10.jpg", L"/p/a.png",
                                                     L"/p/img2.png"}));
  SortItems(items, 3, true);
  EXPECT_EQ(items.front().path, L"/p/img2.png");
  EXPECT_EQ(items.back().path, L"/p/README");

  // a and c tie at size 5 and come out by name, although c was first in the input.
  auto sized = Items({L"/p/c", L"/p/b", L"/p/a"});
  sized[0].size = 5;
  sized[1].size = 9;
  sized[2].size = 5;
  SortItems(sized, 2, false);
  EXPECT_EQ(Paths(sized), (std::vector<std::wstring>{L"/p/a", L"/p/c", L"/p/b"}));
}

TEST(SortItemsTest, TimesDateTakenAndRatingKeepTiesAndMissingKeysLast) {
  auto items = Items({L"/p/n1", L"/p/t300", L"/p/t100a", L"/p/n2", L"/p/t100b"});
  // 0 stands for an entry without times. The created time is 1000 minus the modified one, so 300
  // becomes 700 and 100 becomes 900, and the two sort types must give different orders.
  const std::uint64_t mod[] = {0, 300, 100, 0, 100};
  for (size_t k = 0; k < items.size(); ++k) {
    items[k].hasTimes = mod[k] != 0;
    items[k].modified = mod[k];
    items[k].created = mod[k] ? 1000 - mod[k] : 0;
  }
  auto byMod = items;
  SortItems(byMod, 1, false);
  EXPECT_EQ(Paths(byMod), (std::vector<std::wstring>{L"/p/t100a", L"/p/t100b", L"/p/t300", L"/p/n1", L"/p/n2"}));
  // Reversing turns the whole order round, so entries with missing keys move from the end to the
  // front.
  SortItems(byMod, 1, true);  // reversed: entries without times first, ties reversed too
  EXPECT_EQ(Paths(byMod), (std::vector<std::wstring>{L"/p/n2", L"/p/n1", L"/p/t300", L"/p/t100b", L"/p/t100a"}));
  auto byCreated = items;
  SortItems(byCreated, 6, false);
  EXPECT_EQ(Paths(byCreated), (std::vector<std::wstring>{L"/p/t300", L"/p/t100a", L"/p/t100b", L"/p/n1", L"/p/n2"}));

  // b and a share key 70 and come out by name, against their input order. The entry without times
  // goes last.
  auto taken = Items({L"/p/z", L"/p/none", L"/p/b", L"/p/a"});
  taken[0].hasTimes = true, taken[0].dateTakenKey = 50;
  taken[2].hasTimes = true, taken[2].dateTakenKey = 70;
  taken[3].hasTimes = true, taken[3].dateTakenKey = 70;
  SortItems(taken, 4, false);
  EXPECT_EQ(Paths(taken), (std::vector<std::wstring>{L"/p/z", L"/p/a", L"/p/b", L"/p/none"}));

  // Higher ratings come first even without reverse. 0 is a rating of its own and stands before -1,
  // which means unrated.
  auto rated = Items({L"/p/u2", L"/p/r0", L"/p/r5", L"/p/u1", L"/p/r5b"});
  const int ratings[] = {-1, 0, 5, -1, 5};
  for (size_t k = 0; k < rated.size(); ++k) rated[k].rating = ratings[k];
  SortItems(rated, 7, false);
  EXPECT_EQ(Paths(rated), (std::vector<std::wstring>{L"/p/r5", L"/p/r5b", L"/p/r0", L"/p/u1", L"/p/u2"}));
  SortItems(rated, 7, true);
  EXPECT_EQ(rated.front().path, L"/p/u2");
}

// The files directly in a folder come before the contents of its subfolders, so z.jpg precedes
// b\c.jpg. The UNC list checks the same rule behind a server and share prefix.
TEST(SortItemsTest, ExplorerOrder) {
  auto items = Items({L"C:\\a\\z.jpg", L"C:\\a\\b\\c.jpg", L"C:\\a\\a.jpg"});
  SortItems(items, 5, false);
  EXPECT_EQ(Paths(items), (std::vector<std::wstring>{L"C:\\a\\a.jpg", L"C:\\a\\z.jpg", L"C:\\a\\b\\c.jpg"}));
  auto unc = Items({L"\\\\srv\\share\\z.jpg", L"\\\\srv\\share\\b\\c.jpg", L"\\\\srv\\share\\a.jpg"});
  SortItems(unc, 5, false);
  EXPECT_EQ(Paths(unc), (std::vector<std::wstring>{L"\\\\srv\\share\\a.jpg", L"\\\\srv\\share\\z.jpg",
                                                   L"\\\\srv\\share\\b\\c.jpg"}));
  // sub2 precedes sub10 by number. The item /r/sub2 is itself the path of a folder of other items,
  // and it stands right before them and after top.jpg. An empty path goes last.
  auto deep = Items({L"/r/sub10/x.jpg", L"/r/sub2/y.jpg", L"/r/top.jpg", L"/r/sub2/inner/z.jpg", L"/r/sub2/a.jpg",
                     L"", L"/r/sub2"});
  SortItems(deep, 5, false);
  EXPECT_EQ(Paths(deep), (std::vector<std::wstring>{L"/r/top.jpg", L"/r/sub2", L"/r/sub2/a.jpg", L"/r/sub2/y.jpg",
                                                    L"/r/sub2/inner/z.jpg", L"/r/sub10/x.jpg", L""}));
}

TEST(SortKeys, TimesFromTheFileSystemAndFailedQueriesLast) {
  const std::string dir = testenv::MakeTempDir("sortkeys");
  fltest::WriteFile(dir + "/old.jpg", 10);
  fltest::WriteFile(dir + "/new.jpg", 20);
  fltest::SetMtime(dir + "/old.jpg", 1000000000);
  fltest::SetMtime(dir + "/new.jpg", 1500000000);
  std::vector<SortItem> items;
  // gone.jpg is never written, so its query fails. It stays in the list without times, and sorts
  // last, or first when reversed.
  for (const char* n : {"/new.jpg", "/gone.jpg", "/old.jpg"}) {
    SortItem it;
    it.path = fltest::W(dir + n);
    it.size = 77;
    items.push_back(it);
  }
  GatherSortKeys(items, 1, CancelQuery());
  EXPECT_TRUE(items[0].hasTimes);
  EXPECT_FALSE(items[1].hasTimes);
  EXPECT_EQ(items[2].modified, UnixToFileTime(1000000000, 0));
  EXPECT_EQ(items[2].size, 77u);  // the caller's size is never replaced
  SortItems(items, 1, false);
  EXPECT_EQ(fltest::U(items[0].path), dir + "/old.jpg");
  EXPECT_EQ(fltest::U(items[2].path), dir + "/gone.jpg");
  SortItems(items, 1, true);
  EXPECT_EQ(fltest::U(items[0].path), dir + "/gone.jpg");
}

TEST(SortKeys, DateTakenFallsBackToLocalModifiedTimeAndIsCached) {
  const std::string dir = testenv::MakeTempDir("datetaken");
  std::vector<SortItem> items;
  for (int k = 0; k < 12; ++k) {  // enough misses for the worker threads
    const std::string p = dir + "/p" + std::to_string(k) + (k % 2 ? ".jpg" : ".png");
    fltest::WriteFile(p, 100 + k);
    // Each file is an hour older than the one before, so p11 is the oldest and must lead after the
    // sort.
    fltest::SetMtime(p, 1600000000 - k * 3600);
    SortItem it;
    it.path = fltest::W(p);
    items.push_back(it);
  }
  fltest::WriteFile(dir + "/q.gif", 10);  // not eligible: keeps the fallback, never read
  SortItem gif;
  gif.path = fltest::W(dir + "/q.gif");
  items.push_back(gif);

  // Other tests in the process may have filled the cache already, so only the growth is checked.
  const size_t cacheBefore = DateTakenCacheSize();
  GatherSortKeys(items, 4, CancelQuery());
  for (const SortItem& it : items) {
    EXPECT_TRUE(it.hasTimes);
    EXPECT_FALSE(it.hasDateTaken);  // the metadata readers report no date
    EXPECT_EQ(it.dateTakenKey, FileTimeToLocal(it.modified));
  }
  EXPECT_EQ(DateTakenCacheSize(), cacheBefore + 12);  // records without a date are kept too
  // The second pass finds all 12 records in the cache and adds none.
  GatherSortKeys(items, 4, CancelQuery());
  EXPECT_EQ(DateTakenCacheSize(), cacheBefore + 12);
  SortItems(items, 4, false);
  EXPECT_EQ(fltest::U(items[0].path), dir + "/p11.jpg");  // oldest first

  // The local key really is local: it differs from UTC by the zone's offset then.
  const std::uint64_t utc = UnixToFileTime(1600000000, 0);
  time_t t = 1600000000;
  struct tm local;
  localtime_r(&t, &local);
  // File times count steps of 100 ns, 10,000,000 to the second, so a zone one hour ahead of UTC
  // gives 36,000,000,000. The unsigned difference wraps for zones behind UTC, and the cast turns
  // it back into a negative number.
  EXPECT_EQ(static_cast<std::int64_t>(FileTimeToLocal(utc) - utc), std::int64_t(local.tm_gmtoff) * 10000000);
}

TEST(SortKeys, CancelledDateTakenStillSorts) {
  const std::string dir = testenv::MakeTempDir("datecancel");
  std::vector<SortItem> items;
  for (int k = 0; k < 40; ++k) {
    const std::string p = dir + "/c" + std::to_string(k) + ".jpg";
    fltest::WriteFile(p, 10);
    fltest::SetMtime(p, 1600000000 + k);
    SortItem it;
    it.path = fltest::W(p);
    items.push_back(it);
  }
  // Cancelled from the very start, the gathering still leaves each item with its modified time in
  // local form as the key, so the sort has an order to work with.
  GatherSortKeys(items, 4, [] { return true; });
  for (const SortItem& it : items) EXPECT_EQ(it.dateTakenKey, FileTimeToLocal(it.modified));
  SortItems(items, 4, false);
  EXPECT_EQ(fltest::U(items[0].path), dir + "/c0.jpg");
}

TEST(SortKeys, RatingWithoutSidecarIsUnrated) {
  const std::string dir = testenv::MakeTempDir("rating");
  fltest::WriteFile(dir + "/a.jpg", 1);
  fltest::WriteFile(dir + "/a.xmp", 1);
  std::vector<SortItem> items(2);
  items[0].path = fltest::W(dir + "/a.jpg");
  // Starting at 4 shows that the gathering overwrites an old rating with -1, for a file on disk
  // and for b.jpg, which was never written.
  items[0].rating = 4;
  items[1].path = fltest::W(dir + "/b.jpg");
  items[1].rating = 4;
  GatherSortKeys(items, 7, CancelQuery());
  EXPECT_EQ(items[0].rating, -1);
  EXPECT_EQ(items[1].rating, -1);
}

TEST(DateText, ParseDateTime) {
  struct Case {
    // The text is taken as UTC, and a missing time means midnight: 1683331200 plus 25,689 seconds
    // for 07:08:09 gives 1683356889.
    const wchar_t* text;
    bool ok;
    std::int64_t unixSeconds;
  } cases[] = {
      {L"2023:05:06 07:08:09", true, 1683356889},
      {L"2023-05-06", true, 1683331200},
      {L"2023:05:06 07:08:60", true, 1683356939},  // a leap second becomes 59
      {L"20230:05:06", true, 1683331200},          // digits beyond four are skipped
      {L"2023:02:30", false, 0},
      {L"1799:01:01", false, 0},
      {L"2023:13:01", false, 0},
      {L"2023:05", false, 0},
      {L"", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at 1 so that the failing rows prove that the parser sets its output to 0 and does not
    // leave it untouched.
    std::uint64_t ft = 1;
    EXPECT_EQ(metadata::ParseDateTime(c.text, &ft), c.ok) << fltest::U(c.text);
    if (c.ok) {
      EXPECT_EQ(ft, UnixToFileTime(c.unixSeconds, 0)) << fltest::U(c.text);
    } else {
      EXPECT_EQ(ft, 0u);
    }
  }
}
