// The real program in explorer mode driven through the pane's navigation test control: the
// pane's first settings, folder and file moves, its folder tiles, the deferred last folder and
// the refusals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/app/viewer_process.h"
#include "tests/support/test_env.h"

using namespace std::chrono_literals;

namespace {

// A key that cannot be opened reads as empty text, so a caller comparing the result with a path
// sees a plain mismatch.
std::wstring ReadExplorerText(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return {};
  std::wstring text;
  DWORD type = 0;
  plat::RegGetString(key, name, text, &type);
  RegCloseKey(key);
  return text;
}

// Replaces whatever the file held. The stream is closed on return, so the bytes have been handed
// over before a test sends the viewer to the path; a failed open or write goes unreported.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// The CRC-32 that ZIP headers carry, worked out bit by bit without a table. The register starts as
// all ones and is inverted at the end, so empty data gives 0.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Appends the low bytes of v, least significant first, as ZIP wants its numbers: 0x04034b50 in 4
// bytes comes out as 50 4B 03 04. The count must not exceed 4, as a shift by 32 or more is
// undefined for this type.
void Put(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A ZIP of stored entries (name, bytes).
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Local headers and data go straight to out, while the directory records gather in central,
  // because they must follow all the data and name each entry's offset. With z/a.jpg and b.jpg of
  // 4 bytes each, the first entry takes 30 + 7 + 4 = 41 bytes, so the second has offset 41 and the
  // directory starts at 80.
  std::string out, central;
  for (const auto& [name, data] : entries) {
    // The offset is taken before anything of this entry is appended; later it would point past the
    // header's start.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size()), crc = Crc32(data);
    const auto size = static_cast<std::uint32_t>(data.size());
    // Method 0 means stored, so the data follows raw and the compressed and plain sizes below are
    // the same number.
    Put(out, 0x04034b50, 4), Put(out, 20, 2), Put(out, 0, 2), Put(out, 0, 2), Put(out, 0, 4);
    Put(out, crc, 4), Put(out, size, 4), Put(out, size, 4), Put(out, static_cast<std::uint32_t>(name.size()), 2);
    Put(out, 0, 2);
    out += name + data;
    Put(central, 0x02014b50, 4), Put(central, 20, 2), Put(central, 20, 2), Put(central, 0, 2), Put(central, 0, 2);
    Put(central, 0, 4), Put(central, crc, 4), Put(central, size, 4), Put(central, size, 4);
    Put(central, static_cast<std::uint32_t>(name.size()), 2), Put(central, 0, 2), Put(central, 0, 2);
    Put(central, 0, 2), Put(central, 0, 2), Put(central, 0, 4), Put(central, offset, 4);
    central += name;
  }
  // Taken before the directory is appended, since the end record needs the place where the
  // directory begins.
  const auto at = static_cast<std::uint32_t>(out.size());
  out += central;
  Put(out, 0x06054b50, 4), Put(out, 0, 2), Put(out, 0, 2), Put(out, static_cast<std::uint32_t>(entries.size()), 2);
  Put(out, static_cast<std::uint32_t>(entries.size()), 2), Put(out, static_cast<std::uint32_t>(central.size()), 4);
  Put(out, at, 4), Put(out, 0, 2);
  return out;
}

// Sends the pane to the path through its navigation control; returns once the viewer has read it.
void Go(const testapp::ViewerProcess& viewer, const std::string& path) {
  // A failure here ends this helper only; the calling test runs on to its own log checks.
  ASSERT_TRUE(testapp::NavigateList(viewer, path)) << viewer.PerfLog();
}

// The settings and the hook variable have to be in place before a viewer starts, so SetUp prepares
// them and each test starts its own process afterwards. TearDown puts back UiMode and the
// variable; the pane's other values are reset on the way in.
class ExplorerPane : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(regsettings::WriteDword(L"UiMode", 1));
    // Without this, folders or sizes saved by one test would show in the next one's start line,
    // which is checked for exact counts and sizes.
    for (const wchar_t* name : {L"FavSeeded", L"FavDir0", L"RecentDir0", L"LastFolder", L"StartView", L"TreeWidth",
                                L"PreviewHeight", L"ViewMode"})
      testapp::SetExplorerValue(name, std::nullopt);
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
  }
  void TearDown() override {
    unsetenv("PELLAVO_TEST_HOOKS");
    regsettings::WriteDword(L"UiMode", 0);
  }
};

}  // namespace

TEST_F(ExplorerPane, NavigatesFoldersFilesAndArchivesAndRefusesWhatItCannotShow) {
  const std::string root = testenv::MakeTempDir("pane-e2e");
  const std::string downloads = root + "/Downloads";
  ASSERT_EQ(mkdir(downloads.c_str(), 0700), 0);
  testenv::ScopedEnv dl("XDG_DOWNLOAD_DIR", downloads);
  testapp::SetExplorerValue(L"StartView", 3);
  // This width and the height below are out of range on purpose: the start line reports 50 as
  // 120dip and 601 as 600dip.
  testapp::SetExplorerValue(L"TreeWidth", 50);
  testapp::SetExplorerValue(L"PreviewHeight", 601);
  const std::string live = root + "/live";
  ASSERT_EQ(mkdir(live.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((live + "/sub").c_str(), 0700), 0);
  for (const char* n : {"/l1.jpg", "/l2.jpg", "/l3.jpg"}) Write(live + n, "\xFF\xD8\xFF\xD9");
  // One entry lies in folder z and one at the top, so the later move to c.zip::z has a real folder
  // to enter.
  Write(live + "/c.zip", StoredZip({{"z/a.jpg", "\xFF\xD8\xFF\xD9"}, {"b.jpg", "\xFF\xD8\xFF\xD9"}}));

  testapp::ViewerProcess viewer = testapp::StartViewer({}, testenv::MakeTempDir("pane-e2e-data"));
  ASSERT_TRUE(viewer.WaitForLog("list init view=2 tree=1/120dip preview=1/600dip fav=1 recent=0", 20s))
      << viewer.PerfLog();
  EXPECT_NE(viewer.PerfLog().find("list favorites seeded n=1"), std::string::npos);
  EXPECT_EQ(ReadExplorerText(L"FavDir0"), plat::Utf8ToWide(downloads));
  ASSERT_TRUE(viewer.WaitForLog("frame shown at start cmd=", 20s)) << viewer.PerfLog();

  Go(viewer, live);
  ASSERT_TRUE(viewer.WaitForLog("list navigate " + live + " source=folder hist=0/1", 20s)) << viewer.PerfLog();
  EXPECT_TRUE(viewer.WaitForLog("list children created ms=", 5s));
  // The two tiles are sub and c.zip; the three pictures are not counted among them.
  EXPECT_TRUE(viewer.WaitForLog("list tiles n=2 folders=1 archives=1 ok=1 truncated=0", 20s)) << viewer.PerfLog();
  EXPECT_TRUE(viewer.WaitForLog("list lastfolder saved " + live, 10s)) << viewer.PerfLog();
  // Read only after the saved line has been waited for, because the last folder is stored some
  // time after the move.
  EXPECT_EQ(ReadExplorerText(L"LastFolder"), plat::Utf8ToWide(live));
  EXPECT_EQ(ReadExplorerText(L"RecentDir0"), plat::Utf8ToWide(live));

  Go(viewer, live + "/l2.jpg");
  EXPECT_TRUE(viewer.WaitForLog("list navigate file -> view " + live + "/l2.jpg", 20s)) << viewer.PerfLog();
  Go(viewer, live + "/c.zip");
  EXPECT_TRUE(viewer.WaitForLog("list navigate " + live + "/c.zip source=archive", 20s)) << viewer.PerfLog();
  // The archive must be fully listed first: the move into z is then expected as source=same, not
  // as another archive load.
  ASSERT_TRUE(viewer.WaitForLog("archive-enum done", 20s)) << viewer.PerfLog();
  Go(viewer, live + "/c.zip::z");
  EXPECT_TRUE(viewer.WaitForLog("list navigate " + live + "/c.zip::z source=same", 20s)) << viewer.PerfLog();
  // The recent entry stays the archive itself; going to a folder inside it does not replace it.
  EXPECT_EQ(ReadExplorerText(L"RecentDir0"), plat::Utf8ToWide(live + "/c.zip"));

  Go(viewer, viewer.dataHome + "/Trash/files");
  EXPECT_TRUE(viewer.WaitForLog("list navigate denied:recycle-bin", 20s)) << viewer.PerfLog();
  Go(viewer, "shell:::{645FF040-5081-101B-9F08-00AA002F954E}");
  EXPECT_TRUE(viewer.WaitForLog("list navigate denied:shell-allowlist", 20s)) << viewer.PerfLog();
  Go(viewer, root + "/missing");
  EXPECT_TRUE(viewer.WaitForLog("list navigate missing " + root + "/missing", 20s)) << viewer.PerfLog();
  // The missing line has been waited for above, so the absence of a navigation line now means the
  // move was refused.
  EXPECT_EQ(viewer.PerfLog().find("list navigate " + root + "/missing source="), std::string::npos);
  // A navigation file too large or not UTF-8 is refused with its error, and nothing moves.
  Go(viewer, std::string(10 << 20, 'a'));
  EXPECT_TRUE(viewer.WaitForLog("ctrl nav  err=27 file=", 20s)) << viewer.PerfLog();
  // The byte FF never occurs in valid UTF-8.
  Go(viewer, "/bad\xFF");
  EXPECT_TRUE(viewer.WaitForLog("ctrl nav  err=84 file=", 20s)) << viewer.PerfLog();

  // An exit code of 0 shows that the viewer handles the signal and shuts down in order.
  viewer.Terminate(SIGTERM);
  EXPECT_EQ(viewer.Wait(20s), 0);
}

TEST_F(ExplorerPane, ListsShellLocationsInTwoStepsAndGoesBackWhenOneFails) {
  const std::string many = testenv::MakeTempDir("pane-many");
  // More files than the first step of 300 set below, so that a partial list of 300 comes before
  // the full 1000.
  for (int i = 0; i < 1000; ++i) Write(many + "/m" + std::to_string(i) + ".jpg", "\xFF\xD8\xFF\xD9");
  testenv::ScopedEnv chunk("PELLAVO_SHELL_CHUNK", "300,0,1500");
  testapp::ViewerProcess viewer = testapp::StartViewer({}, testenv::MakeTempDir("pane-many-data"));
  ASSERT_TRUE(viewer.WaitForLog("frame shown at start cmd=", 20s)) << viewer.PerfLog();
  Go(viewer, "shell:" + many);
  ASSERT_TRUE(viewer.WaitForLog("list shell-enum start loc=shell:" + many + " parsing=" + many + " token=", 20s))
      << viewer.PerfLog();
  EXPECT_TRUE(viewer.WaitForLog("list shell-enum partial loc=shell:" + many, 20s)) << viewer.PerfLog();
  EXPECT_TRUE(viewer.WaitForLog("shell-folder-list files=300 anchor=- same=0", 20s)) << viewer.PerfLog();
  EXPECT_TRUE(viewer.WaitForLog("list shell-enum done loc=shell:" + many, 20s)) << viewer.PerfLog();
  EXPECT_TRUE(viewer.WaitForLog("shell-folder-list files=1000", 20s)) << viewer.PerfLog();
  EXPECT_NE(viewer.PerfLog().find("same=1"), std::string::npos);

  Go(viewer, "shell:::{E88865EA-0E1C-4E20-9AA6-EDCD0212C87C}");
  // The failure line names the earlier location as the one to restore, so that listing must be in
  // place before this move.
  EXPECT_TRUE(viewer.WaitForLog(
      "list shell-enum failed loc=shell:{E88865EA-0E1C-4E20-9AA6-EDCD0212C87C} why=unresolved restore=shell:" + many,
      20s))
      << viewer.PerfLog();
  EXPECT_TRUE(viewer.WaitForLog("list navigate shell:" + many + " source=shell", 20s)) << viewer.PerfLog();
  EXPECT_TRUE(viewer.WaitForLog("hist=0/1", 20s)) << viewer.PerfLog();

  Go(viewer, "shell:::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
  EXPECT_TRUE(viewer.WaitForLog("list shell-enum done loc=shell:{20D04FE0-3AEA-1069-A2D8-08002B30309D}", 20s))
      << viewer.PerfLog();
  viewer.Terminate(SIGTERM);
  EXPECT_EQ(viewer.Wait(20s), 0);
}

TEST_F(ExplorerPane, ADeadPathIsProbedOffTheUiThreadAndTimesOut) {
  const std::string root = testenv::MakeTempDir("pane-dead");
  const std::string dead = root + "/dead";
  ASSERT_EQ(mkdir(dead.c_str(), 0700), 0);
  // Set before the start so that the viewer inherits it.
  testenv::ScopedEnv stall("PELLAVO_TEST_STALL_PATH", dead);
  testapp::ViewerProcess viewer = testapp::StartViewer({}, testenv::MakeTempDir("pane-dead-data"));
  ASSERT_TRUE(viewer.WaitForLog("frame shown at start cmd=", 20s)) << viewer.PerfLog();
  Go(viewer, dead);
  ASSERT_TRUE(viewer.WaitForLog("list probe start path=" + dead + " token=", 20s)) << viewer.PerfLog();
  EXPECT_TRUE(viewer.WaitForLog("test stall path=" + dead + " thread=worker", 20s)) << viewer.PerfLog();
  // The frame still answers while the probe is held.
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoFrame", "2", "0", "0"}, true), 0);
  EXPECT_TRUE(viewer.WaitForLog("list probe timeout token=", 20s)) << viewer.PerfLog();
  // The timeout ended the wait, not the held probe, so asking for the same path again joins that
  // one and the count stays at 1.
  Go(viewer, dead);
  EXPECT_TRUE(viewer.WaitForLog("list probe joined inflight=1 path=" + dead, 20s)) << viewer.PerfLog();
  // The held probe of the folder itself takes one of eight places and p1 to p7 take the rest, so
  // p8 is the one skipped with inflight=8.
  for (int i = 1; i <= 8; ++i) Go(viewer, dead + "/p" + std::to_string(i));
  EXPECT_TRUE(viewer.WaitForLog("list probe skipped why=inflight-cap inflight=8 path=" + dead + "/p8", 20s))
      << viewer.PerfLog();
  // Checked last so that it covers every probe made above: none may have stalled on the UI thread.
  EXPECT_EQ(viewer.PerfLog().find("thread=ui"), std::string::npos);
  viewer.Terminate(SIGTERM);
  EXPECT_EQ(viewer.Wait(20s), 0);
}
