// The slideshow's music: the scan that pairs the folder's tracks with its manifest, the fetch
// from a server of the test's own, and playback through the real main window with the null
// audio output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/audio/mci.h"
#include "platform/text/text.h"
#include "tests/foundation/local_http_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/mp3_fixture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/output/slideshow.h"

using output::MusicFetchState;
using output::MusicTrack;
using output::SlideshowMusic;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The tracks folder as UTF-8, the form in which the file helpers below take their paths.
std::string Folder() { return plat::WideToUtf8(SlideshowMusic::TracksFolder()); }

// Empties the very folder that the scan and the fetch use, so no track or manifest of an earlier
// test is left in it.
void FreshFolder() {
  fs::remove_all(Folder());
  fs::create_directories(Folder());
}

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before the next line reads it. Existing content is replaced.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened gives an empty string, so a missing download shows up as a failed
// comparison.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

TEST(MusicTracks, ManifestTracksComeFirstThenTheOtherFilesByName) {
  FreshFolder();
  // The content is no real MP3 data: the scan goes by the names alone.
  for (const char* name : {"b.mp3", "a.mp3", "C.MP3", "notes.txt"}) WriteText(Folder() + "/" + name, "x");
  // A folder whose name ends in .mp3 must not be taken for a track.
  fs::create_directories(Folder() + "/dir.mp3");
  // The manifest starts with a UTF-8 byte order mark, which must not stop the parse. Of its
  // entries only the first counts: B.MP3 matches b.mp3 in spite of the case, gone.mp3 is not in
  // the folder, the third names a file already taken, and 7 is no object.
  WriteText(Folder() + "/manifest.json",
            "\xEF\xBB\xBF" R"({"manifestVersion":1,"tracks":[
              {"id":"bee","file":"B.MP3","title":"The B","license":"CC0","sourceUrl":"https://host.example/p?q=1"},
              {"id":"gone","file":"gone.mp3","title":"Gone"},
              {"id":"twice","file":"b.mp3"}, 7]})");
  const std::vector<MusicTrack> tracks = SlideshowMusic::ScanTracks();
  // One track from the manifest plus C.MP3 and a.mp3, which it does not list.
  ASSERT_EQ(tracks.size(), 3u);
  // The path carries the spelling found on disk, not the B.MP3 of the manifest.
  EXPECT_EQ(tracks[0].path, SlideshowMusic::TracksFolder() + L"/b.mp3");
  EXPECT_EQ(tracks[0].id, L"bee");
  EXPECT_EQ(tracks[0].title, L"The B");
  EXPECT_EQ(tracks[0].license, L"CC0");
  EXPECT_EQ(tracks[0].source, L"host.example");
  // The rest in UTF-16 order: capitals first.
  EXPECT_EQ(tracks[1].title, L"C");
  EXPECT_EQ(tracks[2].title, L"a");
  EXPECT_EQ(tracks[2].license, L"");
  struct Case {
    const wchar_t* url;
    const wchar_t* host;
  } hosts[] = {{L"https://a.example:8080/x/y?z#w", L"a.example:8080"}, {L"a.example/x", L"a.example"}, {L"", L""}};
  // The port stays part of the host, a missing scheme does no harm, and an empty address gives an
  // empty host.
  for (const Case& c : hosts) EXPECT_EQ(SlideshowMusic::SourceHost(c.url), c.host) << plat::WideToUtf8(c.url);
  // A manifest that is no JSON leaves the plain file names.
  LogCapture log;
  WriteText(Folder() + "/manifest.json", "{ // not json");
  EXPECT_EQ(SlideshowMusic::ScanTracks().size(), 3u);
  EXPECT_TRUE(log.Has("music manifest fail (parse)"));
}

TEST(MusicTracks, TheFetchTakesValidNewTracksAndRewritesTheManifest) {
  FreshFolder();
  const std::string dir = testenv::MakeTempDir("music-server");
  ASSERT_TRUE(testmp3::MakeTone(dir + "/a.mp3", 0.3));
  const std::string a = ReadText(dir + "/a.mp3");
  // Builds an entry with all the fields the fetch looks at, so that each bad entry below breaks
  // one rule only.
  auto entry = [&](const std::string& id, const std::string& file, std::uint64_t bytes) {
    return json{{"id", id}, {"file", file}, {"bytes", bytes}, {"license", "CC0"}, {"sourceUrl", "https://s.example/x"}};
  };
  json remote = {{"manifestVersion", 3}, {"tracks", json::array()}};
  auto& t = remote["tracks"];
  t.push_back(entry("a", "a.mp3", a.size()));
  // The extension is accepted in capitals too.
  t.push_back(entry("up", "UP.MP3", a.size()));
  t.push_back(entry("dots", "../x.mp3", 10));
  t.push_back(entry("slash", "sub/x.mp3", 10));
  t.push_back(entry("ext", "x.mp3x", 10));
  json noSource = entry("nosrc", "n.mp3", 10);
  noSource.erase("sourceUrl");
  t.push_back(noSource);
  t.push_back(entry("zero", "z.mp3", 0));
  // 52428801 is 50 × 1024 × 1024 + 1, and the entry is refused for its byte count.
  t.push_back(entry("big", "big.mp3", 52428801));
  t.push_back(entry("short", "short.mp3", 999));  // the server sends fewer bytes
  t.push_back("not an object");
  // The answer is built from remote at each request, so a later change to it is served without a
  // new server. The blank after each file name makes the whole path match, not just its beginning.
  testhttp::Server server([&](const std::string& request) {
    testhttp::Response r;
    if (request.find("GET /files/pellavo/music/manifest.json ") == 0) r.body = remote.dump();
    else if (request.find("GET /files/pellavo/music/a.mp3 ") == 0 || request.find("GET /files/pellavo/music/UP.MP3 ") == 0)
      r.body = a;
    else if (request.find("GET /files/pellavo/music/short.mp3 ") == 0) r.body = "tiny";
    else r.status = 404;
    return r;
  });
  // The base address ends in two slashes on purpose: the server knows only paths with single ones,
  // so the fetch has to trim them.
  setenv("XQ_MUSIC_BASE_URL", ("http://127.0.0.1:" + std::to_string(server.port()) + "//").c_str(), 1);
  MusicFetchState& state = SlideshowMusic::Fetch();
  {
    LogCapture log;
    // The flag is raised here by hand, and the thread's function has to lower it when it ends.
    // Called directly, it runs on the test's own thread, so all its results are there on return.
    state.running = true;
    SlideshowMusic::FetchThreadMain();
    EXPECT_FALSE(state.running);
    // Ten entries went in. Two are kept; the eight skipped are the seven named here and the string
    // that is no object, which has no line of its own in this list.
    for (const char* line : {"music fetch skip ../x.mp3 (file)", "music fetch skip sub/x.mp3 (file)",
                             "music fetch skip x.mp3x (file)", "music fetch skip n.mp3 (license)",
                             "music fetch skip z.mp3 (bytes)", "music fetch skip big.mp3 (bytes)",
                             "music fetch skip short.mp3 (size)", "music fetch ok=2 skip=8"})
      EXPECT_TRUE(log.Has(line)) << line << "\n" << log.Text();
  }
  EXPECT_EQ(ReadText(Folder() + "/a.mp3"), a);
  EXPECT_EQ(ReadText(Folder() + "/UP.MP3"), a);
  // Neither the temporary file nor the final one may be left of a download whose size was wrong.
  EXPECT_FALSE(fs::exists(Folder() + "/short.mp3.tmp"));
  EXPECT_FALSE(fs::exists(Folder() + "/short.mp3"));
  // The local manifest: the two kept entries, indented by two.
  const std::string local = ReadText(Folder() + "/manifest.json");
  const json written = json::parse(local);
  EXPECT_EQ(written["manifestVersion"], 3);
  ASSERT_EQ(written["tracks"].size(), 2u);
  // The raw text is searched because parsing drops the indentation.
  EXPECT_NE(local.find("\n  \"manifestVersion\": 3"), std::string::npos) << local;
  // Again: unchanged tracks are not fetched, so only the manifest is asked for.
  const size_t before = server.Requests().size();
  SlideshowMusic::FetchThreadMain();
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), before + 2);  // the manifest and the short track, which is still wrong
  EXPECT_EQ(requests[before].rfind("GET /files/pellavo/music/manifest.json ", 0), 0u);
  // A raised version fetches the track again.
  remote["tracks"][0]["version"] = 2;
  SlideshowMusic::FetchThreadMain();
  // Two requests came from the run before, and this one adds three: the manifest, a.mp3 with its
  // raised version, and the short track once more.
  EXPECT_EQ(server.Requests().size(), before + 5);
  // No server: the manifest request fails and nothing changes.
  LogCapture log;
  setenv("XQ_MUSIC_BASE_URL", "http://127.0.0.1:1", 1);
  SlideshowMusic::FetchThreadMain();
  EXPECT_TRUE(log.Has("music manifest fail 0"));
  // The failed run must leave the manifest in place; this checks that it is still there and not
  // empty.
  EXPECT_EQ(ReadText(Folder() + "/manifest.json").size() > 0, true);
  // The environment belongs to the whole process, so the address would otherwise reach later
  // tests.
  unsetenv("XQ_MUSIC_BASE_URL");
}

namespace {

class MusicPlayback : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // lines below could use a ctx that was never set up.
    if (HasFatalFailure()) return;
    setenv("PELLAVO_AUDIO_OUT", "null", 1);
    FreshFolder();
    ctx->settings.values.SlideshowMusic = true;
    // An empty name stands for all tracks in turn, logged as track=all.
    ctx->settings.values.SlideshowMusicTrack.clear();
  }
  void TearDown() override {
    // The music is stopped while the window and its context still exist, so before the base class
    // takes them down.
    SlideshowMusic::Stop(*ctx);
    testwin::ViewerWindowTest::TearDown();
  }
  // Sends the window the notice MCI gives when a track has played to its end, so no test waits for
  // a tone to finish.
  void Next() { SendMessageW(hwnd, plat::MM_MCINOTIFY, plat::MCI_NOTIFY_SUCCESSFUL, 1); }
};

}  // namespace

TEST_F(MusicPlayback, TracksPlayInOrderPastADamagedOneAndAFixedTrackRepeats) {
  ASSERT_TRUE(testmp3::MakeTone(Folder() + "/a.mp3", 1.0));
  ASSERT_TRUE(testmp3::MakeTone(Folder() + "/b.mp3", 1.0));
  // These 3000 bytes are no MP3 stream, so this track is listed but fails to open.
  WriteText(Folder() + "/c.mp3", std::string(3000, 'x'));
  ctx->slideshow.running = true;
  {
    LogCapture log;
    SlideshowMusic::Start(*ctx);
    EXPECT_TRUE(ctx->slideshowMusic.playing);
    Next();
    // The first notice moves from a to b. This one moves to c, which fails to open, and goes
    // straight on to a, so two notices give three "music next" lines and current is 0 again.
    Next();
    const std::string& text = log.Text();
    for (const char* line : {"music start track=all n=3", "music track a.mp3", "music next 2/3", "music track b.mp3",
                             "music next 3/3", "music mci-open fail 0x00000128", "music next 1/3"})
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(ctx->slideshowMusic.current, 0u);
  }
  {
    LogCapture log;
    SlideshowMusic::Stop(*ctx);
    EXPECT_FALSE(ctx->slideshowMusic.playing);
    EXPECT_TRUE(log.Has("music stop"));
  }
  // A fixed track repeats.
  ctx->settings.values.SlideshowMusicTrack = L"b";
  {
    LogCapture log;
    SlideshowMusic::Start(*ctx);
    Next();
    EXPECT_TRUE(log.Has("music start track=b n=3"));
    EXPECT_TRUE(log.Has("music next 2/3"));
    // Once from the start and once from the notice. The fixed track keeps its place in the full
    // list, hence 2/3 rather than 1/1.
    EXPECT_EQ(log.Count("music track b.mp3"), 2u);
  }
  SlideshowMusic::Stop(*ctx);
  // No tracks at all.
  FreshFolder();
  LogCapture log;
  SlideshowMusic::Start(*ctx);
  EXPECT_TRUE(log.Has("music none"));
  EXPECT_FALSE(ctx->slideshowMusic.playing);
  ctx->slideshow.running = false;
}
