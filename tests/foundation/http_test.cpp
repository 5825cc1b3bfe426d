/*
 * Runs the HTTP client against a server inside the test process and checks URL cracking, the
 * size-limited GET and the resumable download. An interrupted download leaves its bytes in a
 * ".part" file, with the server's ETag kept as a validator; the next call asks for the rest with
 * Range and If-Range, and the target holds the new body only after success. FileServer plays the
 * far end, and its fields are changed between two calls to stage a cut, a new version or an
 * ignored range. Results are judged from the files on disk and from the requests the server
 * recorded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/text/text.h"
#include "tests/foundation/local_http_server.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/http.h"

using foundation::HttpDownload;
using foundation::HttpGet;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so tests that care about existence check
// it separately.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Url(const testhttp::Server& s, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(s.port()) + path;
}

// The letters run a, h, o, v, c and repeat every 26 bytes, as 7 and 26 share no factor. A body
// joined at the wrong offset therefore differs, unless it is off by a multiple of 26.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
  return s;
}

// Serves `file` with ranges, an ETag and optional failures.
struct FileServer {
  std::string file;
  std::string etag = "\"v1\"";
  // Number of body bytes sent before the connection is cut; -1 sends the whole body.
  long long dropAfter = -1;
  bool ignoreRange = false;
  testhttp::Response operator()(const std::string& req) const {
    testhttp::Response r;
    r.headers.push_back("ETag: " + etag);
    const std::string range = testhttp::HeaderOf(req, "Range");
    const std::string ifRange = testhttp::HeaderOf(req, "If-Range");
    r.dropAfter = dropAfter;
    // A range counts only if If-Range is absent or equals the current ETag. Otherwise the whole
    // file goes out with the default status 200, which is how a client holding "v1" learns that
    // the file is now "v2".
    if (!range.empty() && !ignoreRange && (ifRange.empty() || ifRange == etag)) {
      // Skips "bytes=" and lets stoull stop at the dash: "bytes=1000-" gives 1000. An end position
      // would be ignored.
      const size_t from = std::stoull(range.substr(6));
      // Equality counts as outside: a client that already has all 800 of 800 bytes gets 416, not
      // an empty 206.
      if (from >= file.size()) {
        r.status = 416;
        return r;
      }
      r.status = 206;
      r.body = file.substr(from);
      return r;
    }
    r.body = file;
    return r;
  }
};

}  // namespace

TEST(HttpUrl, LocalOnlyPlainHttpAndLimits) {
  struct Case {
    std::string url;
    bool ok;
  } cases[] = {
      {"http://localhost/x", true},
      {"http://LocalHost:8080/x?q=1", true},
      {"http://127.0.0.1/", true},
      {"https://example.com/a", true},
      {"http://127.0.0.2/", false},
      {"http://example.com/", false},
      {"http://localhost.example.com/", false},
      {"ftp://localhost/", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
      {"", false},
      {"https://" + std::string(255, 'h') + "/", true},
      {"https://" + std::string(256, 'h') + "/", false},
      {"https://e.com/" + std::string(2046, 'p'), true},
      {"https://e.com/" + std::string(2047, 'p'), false},
      {"https://e.com/" + std::string(2000, 'p') + "?" + std::string(47, 'q'), false},
  };
  for (const Case& c : cases) {
    foundation::UrlParts parts;
    EXPECT_EQ(foundation::CrackUrl(plat::Utf8ToWide(c.url), parts), c.ok) << c.url.substr(0, 60);
  }
  foundation::UrlParts parts;
  ASSERT_TRUE(foundation::CrackUrl(L"https://e.com/a?b=c", parts));
  EXPECT_TRUE(parts.secure);
  // The URL names no port, so 443 comes from the scheme.
  EXPECT_EQ(parts.port, 443u);
  EXPECT_EQ(parts.pathAndQuery, "/a?b=c");
}

TEST(HttpUrl, RefusedBeforeAnyConnection) {
  testhttp::Server server([](const std::string&) { return testhttp::Response{}; });
  // Starts at a value no reply would give, so the 0 below proves that a refused call still writes
  // the status.
  DWORD status = 7;
  const std::string url = "http://127.0.0.2:" + std::to_string(server.port()) + "/";
  EXPECT_EQ(HttpGet(url, "ua", &status), "");
  EXPECT_EQ(status, 0u);
  foundation::ResponseSink sink;
  EXPECT_EQ(foundation::PerformGet(plat::Utf8ToWide(url), L"ua", {}, sink, &status, nullptr),
            foundation::GetOutcome::Refused);
  EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpGetTest, BodyLimitStatusAndAgent) {
  const std::string exact = Pattern(foundation::kMaxGetBody);
  testhttp::Server server([&](const std::string& req) {
    testhttp::Response r;
    // The space after each path ends the match, so "/exact" cannot take a longer name. The comma
    // joins two assignments into the single statement a branch without braces can hold.
    if (req.rfind("GET /exact ", 0) == 0) r.body = exact;
    else if (req.rfind("GET /big ", 0) == 0) r.body = Pattern(300000);
    else if (req.rfind("GET /partial ", 0) == 0) r.status = 206, r.body = "x";
    else if (req.rfind("GET /ok ", 0) == 0) r.body = "{\"v\":1}";
    else r.status = 404, r.body = "missing";
    return r;
  });
  DWORD status = 0;
  EXPECT_EQ(HttpGet(Url(server, "/ok"), "Pellavo-Test/1", &status), "{\"v\":1}");
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(testhttp::HeaderOf(server.Requests().back(), "User-Agent"), "Pellavo-Test/1");
  EXPECT_EQ(HttpGet(Url(server, "/exact"), "ua", &status), exact);
  // A body over the limit is dropped whole, not cut to the limit; the one exactly at kMaxGetBody
  // above still arrives.
  EXPECT_EQ(HttpGet(Url(server, "/big"), "ua", &status), "");
  EXPECT_EQ(HttpGet(Url(server, "/nothing"), "ua", &status), "");
  EXPECT_EQ(status, 404u);
  EXPECT_EQ(HttpGet(Url(server, "/partial"), "ua", &status), "");  // 206 without a range asked
  EXPECT_EQ(status, 206u);
  EXPECT_EQ(HttpGet("http://localhost:" + std::to_string(server.port()) + "/ok", "ua", nullptr), "{\"v\":1}");
}

TEST(HttpDownloadTest, InterruptedThenResumedWithValidator) {
  const std::string dir = testenv::MakeTempDir("dl");
  const std::string target = dir + "/file.bin";
  FileServer files{Pattern(1500)};
  files.dropAfter = 1000;
  // The handler holds `files` by reference: edits made between downloads take effect, and `files`
  // must be declared before the server so that it outlives it.
  testhttp::Server server([&](const std::string& req) { return files(req); });
  const std::wstring url = plat::Utf8ToWide(Url(server, "/file.bin"));
  EXPECT_FALSE(HttpDownload(url, plat::Utf8ToWide(target), "ua"));
  EXPECT_FALSE(fs::exists(target));
  // The rest of the test resumes from these 1000 bytes, so it stops here if they were not kept.
  ASSERT_EQ(ReadAll(target + ".part").size(), 1000u);

  files.dropAfter = -1;
  EXPECT_TRUE(HttpDownload(url, plat::Utf8ToWide(target), "ua"));
  EXPECT_EQ(ReadAll(target), files.file);
  EXPECT_FALSE(fs::exists(target + ".part"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // With no part on disk the first request is a plain one. The second asks from byte 1000 and is
  // answered by a 206 with the last 500 bytes.
  EXPECT_EQ(testhttp::HeaderOf(requests[0], "Range"), "");
  EXPECT_EQ(testhttp::HeaderOf(requests[1], "Range"), "bytes=1000-");
  EXPECT_EQ(testhttp::HeaderOf(requests[1], "If-Range"), "\"v1\"");
}

TEST(HttpDownloadTest, ChangedFileComesBackWhole) {
  const std::string dir = testenv::MakeTempDir("dl");
  const std::string target = dir + "/file.bin";
  FileServer files{Pattern(1500)};
  files.dropAfter = 700;
  testhttp::Server server([&](const std::string& req) { return files(req); });
  const std::wstring url = plat::Utf8ToWide(Url(server, "/file.bin"));
  EXPECT_FALSE(HttpDownload(url, plat::Utf8ToWide(target), "ua"));
  files.dropAfter = -1;
  files.etag = "\"v2\"";
  // Longer than the 700 bytes kept, so without If-Range the server would send a 206 with 200
  // bytes, and the target would mix both versions.
  files.file = std::string(900, 'Z');  // a new version: the server ignores the range
  EXPECT_TRUE(HttpDownload(url, plat::Utf8ToWide(target), "ua"));
  EXPECT_EQ(ReadAll(target), files.file);
}

TEST(HttpDownloadTest, ServerIgnoringRangeRewritesFromStart) {
  const std::string dir = testenv::MakeTempDir("dl");
  const std::string target = dir + "/file.bin";
  FileServer files{Pattern(1200)};
  files.dropAfter = 400;
  testhttp::Server server([&](const std::string& req) { return files(req); });
  const std::wstring url = plat::Utf8ToWide(Url(server, "/file.bin"));
  EXPECT_FALSE(HttpDownload(url, plat::Utf8ToWide(target), "ua"));
  files.dropAfter = -1;
  // The ETag still matches here, so only the status 200 tells the client to start over; appending
  // would give 400 + 1200 = 1600 bytes.
  files.ignoreRange = true;
  EXPECT_TRUE(HttpDownload(url, plat::Utf8ToWide(target), "ua"));
  EXPECT_EQ(ReadAll(target), files.file);
}

TEST(HttpDownloadTest, CompletePartAnswered416IsFetchedAgain) {
  const std::string dir = testenv::MakeTempDir("dl");
  const std::string target = dir + "/file.bin";
  FileServer files{Pattern(800)};
  testhttp::Server server([&](const std::string& req) { return files(req); });
  // Each temporary stream closes at the end of its statement, so both files are fully written
  // before the download looks at them.
  std::ofstream(target + ".part", std::ios::binary) << files.file;
  std::ofstream(target + ".part.validator", std::ios::binary) << files.etag;
  const std::wstring url = plat::Utf8ToWide(Url(server, "/file.bin"));
  EXPECT_TRUE(HttpDownload(url, plat::Utf8ToWide(target), "ua"));
  EXPECT_EQ(ReadAll(target), files.file);
  EXPECT_FALSE(fs::exists(target + ".part"));
  const auto requests = server.Requests();
  // A single call makes both requests: the 416 discards the finished part, and the file is fetched
  // again from the start.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(testhttp::HeaderOf(requests[0], "Range"), "bytes=800-");
  EXPECT_EQ(testhttp::HeaderOf(requests[1], "Range"), "");
}

TEST(HttpDownloadTest, PartWithoutValidatorIsNotSpliced) {
  const std::string dir = testenv::MakeTempDir("dl");
  const std::string target = dir + "/file.bin";
  FileServer files{Pattern(600)};
  testhttp::Server server([&](const std::string& req) { return files(req); });
  // Pattern yields only letters, so any '?' left in the target would come from this part.
  std::ofstream(target + ".part", std::ios::binary) << std::string(100, '?');
  EXPECT_TRUE(HttpDownload(plat::Utf8ToWide(Url(server, "/file.bin")), plat::Utf8ToWide(target), "ua"));
  EXPECT_EQ(ReadAll(target), files.file);
  EXPECT_EQ(testhttp::HeaderOf(server.Requests().at(0), "Range"), "");
}

TEST(HttpDownloadTest, FailuresKeepTheTargetUntouched) {
  const std::string dir = testenv::MakeTempDir("dl");
  const std::string target = dir + "/file.bin";
  // An existing target must survive a 404 as well as a URL refused before connecting.
  std::ofstream(target, std::ios::binary) << "old";
  testhttp::Server server([](const std::string&) {
    testhttp::Response r;
    r.status = 404;
    return r;
  });
  EXPECT_FALSE(HttpDownload(plat::Utf8ToWide(Url(server, "/x")), plat::Utf8ToWide(target), "ua"));
  EXPECT_FALSE(HttpDownload(L"http://example.com/x", plat::Utf8ToWide(target), "ua"));
  EXPECT_FALSE(HttpDownload(plat::Utf8ToWide(Url(server, "/x")), plat::Utf8ToWide(dir + "/no/such/dir/f"), "ua"));
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_FALSE(fs::exists(target + ".part"));
}
