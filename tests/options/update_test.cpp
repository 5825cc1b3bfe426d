// The update check, download and installation against a server on 127.0.0.1 started in the
// test, with update files signed by a key made in the test and trusted through the test hook.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "core/base/regsettings.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "tests/foundation/local_http_server.h"
#include "tests/options/options_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"
#include "viewer/options/update_answer.h"
#include "viewer/options/update_build.h"
#include "viewer/options/update_checker.h"
#include "viewer/options/update_install.h"
#include "viewer/options/update_signature.h"

using foundation::Lang;
using options::UpdateAnswer;
using options::UpdateChecker;

namespace {

namespace fs = std::filesystem;
using optionstest::OptionsDialogTest;

// A file that cannot be opened gives an empty string, which the installer test relies on while it
// polls for a marker that may not exist yet.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// An Ed25519 key made for the test; signs signature files the way the release tool does.
struct TestKey {
  // Owned by the struct and freed in its destructor, so pass a TestKey by reference, as
  // SignatureText does.
  EVP_PKEY* key = nullptr;
  TestKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
  }
  ~TestKey() { EVP_PKEY_free(key); }
  // The PEM form is what the fixture hands to the update code through the environment; Raw gives
  // the same key as bytes.
  std::string PublicPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The data pointer refers to memory inside the BIO, so the text is copied before the BIO is
    // freed.
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
  }
  options::PublicKey Raw() const {
    options::PublicKey raw{};
    // Goes in as the room available and comes back as the number of bytes written.
    size_t len = raw.size();
    EVP_PKEY_get_raw_public_key(key, raw.data(), &len);
    return raw;
  }
  std::string Sign(const std::string& text) const {
    unsigned char sig[64];
    size_t len = sizeof sig;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, so the digest argument is null and the whole text is
    // signed in a single call, not fed in pieces.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EVP_MD_CTX_free(ctx);
    // The 64 signature bytes become 88 Base64 characters, and EVP_EncodeBlock adds a terminating
    // zero, 89 in all. The length it returns leaves out the zero.
    unsigned char b64[100];
    const int n = EVP_EncodeBlock(b64, sig, static_cast<int>(len));
    return std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
  }
};

std::string Sha256Hex(const std::string& bytes) {
  unsigned char d[32];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  return options::HexOf(d, 32);
}

// The parts of a signature file that a test chooses; the key, size and hash lines are worked out
// from the key and the file. A run of "-" means that no arguments are signed. The tests fill it in
// the order name, target, run, version.
struct Signed {
  std::string name, target, run = "-";
  unsigned version = 0;
};

// The signature covers every line from the heading to the sha256 line, including its newline, and
// the sig line is added after signing. For the file "payload" the size line reads "size 7".
std::string SignatureText(const TestKey& key, const Signed& s, const std::string& file) {
  std::string body = "pellavo-update-signature 1\nkey " + options::KeyIdOf(key.Raw()) + "\nname " + s.name +
                     "\nversion " + std::to_string(s.version) + "\ntarget " + s.target + "\nrun " + s.run + "\nsize " +
                     std::to_string(file.size()) + "\nsha256 " + Sha256Hex(file) + "\n";
  return body + "sig " + key.Sign(body) + "\n";
}

// The served paths; a request for another path gets 404. Requests are kept.
struct Site {
  // Guards the pages between the test, which changes them, and the server, which looks them up for
  // each request.
  std::mutex mutex;
  std::map<std::string, testhttp::Response> pages;
  void Put(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex);
    testhttp::Response r;
    r.body = body;
    pages[path] = r;
  }
  void PutResponse(const std::string& path, const testhttp::Response& r) {
    std::lock_guard<std::mutex> lock(mutex);
    pages[path] = r;
  }
  // Takes the text between the first two spaces of the request and cuts it at the question mark,
  // so "GET /a?b=1 HTTP/1.1" is looked up as "/a". One stored page thus answers for whatever query
  // is sent.
  testhttp::Response Answer(const std::string& request) {
    const size_t sp = request.find(' ');
    const std::string target = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
    const std::string path = target.substr(0, target.find('?'));
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = pages.find(path);
    if (it == pages.end()) {
      testhttp::Response r;
      r.status = 404;
      return r;
    }
    return it->second;
  }
};

constexpr const char* kCheckPath = "/api/pellavo/v1/checkUpdate";

// Gives each test its own server, signing key and install folder, and points the update code at
// them through the environment and the stored InstallPath. Tests then set pages on the site and
// judge a check by its requests, files, stored values, log and last message box.
class UpdateTest : public OptionsDialogTest {
 protected:
  void SetUp() override {
    OptionsDialogTest::SetUp();
    // The server starts before the address is put together, because its port is not known until
    // then.
    server = std::make_unique<testhttp::Server>([this](const std::string& r) { return site.Answer(r); });
    base = "http://127.0.0.1:" + std::to_string(server->port());
    setenv("PELLAVO_TEST_UPDATE_BASE", base.c_str(), 1);
    setenv("PELLAVO_TEST_UPDATE_KEY", key.PublicPem().c_str(), 1);
    install = testenv::MakeTempDir("update-install");
    regsettings::WriteString(L"InstallPath", plat::Utf8ToWide(install));
    MarkNoBox();
  }
  void TearDown() override {
    // Stopped first, so that no request is still being answered while the rest is taken down.
    server.reset();
    unsetenv("PELLAVO_TEST_UPDATE_BASE");
    unsetenv("PELLAVO_TEST_UPDATE_KEY");
    // Some tests switch the answer to "yes"; put back here so that it does not carry over to the
    // next one.
    setenv("PELLAVO_TEST_MSGBOX_ANSWER", "no", 1);
    OptionsDialogTest::TearDown();
  }
  // The last message box becomes a marker, so a check that shows none leaves it.
  static void MarkNoBox() { MessageBoxW(nullptr, L"(none)", L"(none)", MB_OK); }
  static std::wstring LastBox() { return plat::LastTestMessageBox().text; }
  // Wraps the given JSON in a successful reply and replaces the previous one, so a test can change
  // the answer between checks.
  void Answer(const std::string& data) { site.Put(kCheckPath, R"({"result":"success","data":)" + data + "}"); }
  // Serves `file` at `path` with its signature at `path`.sig.
  void Serve(const std::string& path, const std::string& file, const Signed& s) {
    site.Put(path, file);
    site.Put(path + ".sig", SignatureText(key, s, file));
  }
  // The path must be followed by a space or a question mark, so a request for /files/tool.dat.sig
  // is not counted as one for /files/tool.dat.
  size_t RequestsFor(const std::string& path) {
    size_t n = 0;
    for (const auto& r : server->Requests())
      if (r.find("GET " + path + " ") == 0 || r.find("GET " + path + "?") == 0) ++n;
    return n;
  }

  TestKey key;
  Site site;
  // Declared after the site its handler reads, and so destroyed before it.
  std::unique_ptr<testhttp::Server> server;
  std::string base, install;
};

TEST_F(UpdateTest, RequestCarriesVersionChannelAndUserAgent) {
  Answer("{}");
  struct Case {
    DWORD storedAppver;  // 0: none stored
    std::wstring channel;
    std::string query, agent;
  } cases[] = {
      {0, L"U", "platform=linux&arch=x64&appver=20100&tp=U", "Pellavo/20100"},
      {0, L"A", "platform=linux&arch=x64&appver=20100&tp=A", "Pellavo/20100"},
      {0, L"", "platform=linux&arch=x64&appver=20100", "Pellavo/20100"},
      {20005, L"U", "platform=linux&arch=x64&appver=20005&tp=U", "Pellavo/20005"},
  };
  EXPECT_EQ(options::VersionNumber(), 20100u);
  EXPECT_STREQ(options::FileVersion(), "2.1.0.0");
  for (const Case& c : cases) {
    // A stored version stays for the cases after it, which is why the one case that stores 20005
    // comes last.
    if (c.storedAppver) regsettings::WriteDword(L"appver", c.storedAppver);
    UpdateChecker checker;
    checker.SetChannel(c.channel);
    checker.RunCheck(true);
    const auto requests = server->Requests();
    ASSERT_FALSE(requests.empty());
    // All cases share one server and its list grows, so the request of this case is the last one.
    const std::string& r = requests.back();
    // Compares the whole request target, including the order of the parameters. An empty channel
    // must drop tp altogether, not send it empty.
    EXPECT_EQ(r.substr(0, r.find(" HTTP/")), std::string("GET ") + kCheckPath + "?" + c.query);
    EXPECT_EQ(testhttp::HeaderOf(r, "User-Agent"), c.agent);
  }
}

TEST_F(UpdateTest, AnswerTable) {
  // The root object and "data" take two levels, so 62 nested arrays reach 64, which is accepted,
  // and 63 reach 65, which is refused.
  std::string deep64 = std::string(62, '[') + std::string(62, ']');  // with the root and "data": 64
  std::string deep65 = std::string(63, '[') + std::string(63, ']');
  // Strings are refused where numbers belong and numbers where true or false belongs, yet true
  // passes as a number. The largest 32-bit value, 4294967295, is accepted and one more is refused.
  // A "files" that is not an array is let through, but a wrong entry inside an array refuses the
  // whole answer.
  struct Case {
    std::string body;
    bool accepted;
  } cases[] = {
      {R"({"result":"success","data":{}})", true},
      {R"({"result":"Success","data":{}})", false},
      {R"({"result":1,"data":{}})", false},
      {R"({"data":{}})", false},
      {R"({"result":"success","data":[]})", false},
      {R"(["result"])", false},
      {"not json", false},
      {R"({"result":"success","data":{"update_available":1}})", false},
      {R"({"result":"success","data":{"latest_version":"20200"}})", false},
      {R"({"result":"success","data":{"download_url":5}})", false},
      {R"({"result":"success","data":{"latest_version":true}})", true},
      {R"({"result":"success","data":{"latest_version":-1}})", false},
      {R"({"result":"success","data":{"latest_version":4294967296}})", false},
      {R"({"result":"success","data":{"latest_version":4294967295}})", true},
      {R"({"result":"success","data":{"download_filesize":1e30}})", false},
      {R"({"result":"success","data":{"files":{"name":"x"}}})", true},
      {R"({"result":"success","data":{"files":[1]}})", false},
      {R"({"result":"success","data":{"files":[{"version":"2"}]}})", false},
      {R"({"result":"success","data":{"x":)" + deep64 + "}}", true},
      {R"({"result":"success","data":{"x":)" + deep65 + "}}", false},
  };
  for (const Case& c : cases) {
    UpdateAnswer a;
    EXPECT_EQ(options::Parse(c.body, a), c.accepted) << c.body;
  }
  UpdateAnswer a;
  ASSERT_TRUE(options::Parse(
      R"({"result":"success","data":{"latest_version":20200.9,"files":{"name":"x"},"release_notes":"a\\nb"}})", a));
  // The fraction is cut off, not rounded: 20200.9 becomes 20200.
  EXPECT_EQ(a.latestVersion, 20200u);
  // The object given for "files" was tolerated but yields no entries.
  EXPECT_TRUE(a.files.empty());
  // Parsing leaves a backslash followed by an n as two characters; it becomes a line break only
  // when the notes are shown, as WhatTheCheckShows expects.
  EXPECT_EQ(a.releaseNotes, L"a\\nb");
}

TEST_F(UpdateTest, BodyLimitIsExactly256KiB) {
  for (const size_t size : {size_t{262144}, size_t{262145}}) {
    std::string head = R"({"result":"success","data":{"update_available":false,"release_notes":")";
    std::string tail = "\"}}";
    // The padding fills what the head and tail leave over, so the body is exactly 262144 or 262145
    // bytes long. One byte too many must be reported in the same way as no answer.
    site.Put(kCheckPath, head + std::string(size - head.size() - tail.size(), 'x') + tail);
    UpdateChecker checker;
    checker.SetChannel(L"U");
    MarkNoBox();
    checker.RunCheck(false);
    EXPECT_EQ(LastBox(), size == 262144 ? Lang("Update.UpToDate") : Lang("Update.ServerUnreachable")) << size;
  }
}

TEST_F(UpdateTest, WhatTheCheckShows) {
  // Silent holds back the "up to date" and "unreachable" reports, but not the question about a new
  // version. force_update on its own changes nothing; it counts only together with
  // update_available.
  struct Case {
    std::string data;  // empty: the service answers 404
    bool silent;
    std::wstring box;  // "(none)": nothing shown
  } cases[] = {
      {"", false, Lang("Update.ServerUnreachable")},
      {"", true, L"(none)"},
      {"{}", false, Lang("Update.UpToDate")},
      {"{}", true, L"(none)"},
      {R"({"force_update":true})", false, Lang("Update.UpToDate")},
      {R"({"update_available":true,"release_notes":"line one\\nline two"})", true, L"line one\nline two"},
      {R"({"update_available":true})", false, L"A new version of Pellavo is available.\nDownload and install it now?"},
      // Forced: no question; the installer step runs and its unsigned download is refused.
      {R"({"update_available":true,"force_update":true,"latest_version":20200,"download_url":")" + base +
           R"(/missing.bin","download_save_as":"%INST_DIR%/setup.bin"})",
       true, Lang("Update.SignatureFailed")},
  };
  for (const Case& c : cases) {
    if (c.data.empty()) site.pages.erase(kCheckPath);
    else Answer(c.data);
    UpdateChecker checker;
    checker.SetChannel(L"U");
    // The marker is renewed for each case, or a box left by the case before would pass for one
    // shown now.
    MarkNoBox();
    checker.RunCheck(c.silent);
    EXPECT_EQ(LastBox(), c.box) << c.data;
  }
}

// A build without an update service says so, where a service that does not answer is out of
// reach.
TEST_F(UpdateTest, NoServiceConfiguredIsSaidAsSuch) {
  // SetUp has set the test address; without it BaseAddress falls back to what the build itself
  // names, if anything.
  unsetenv("PELLAVO_TEST_UPDATE_BASE");
  if (!options::BaseAddress().empty()) GTEST_SKIP() << "this build names an update service";
  for (bool silent : {false, true}) {
    UpdateChecker checker;
    MarkNoBox();
    checker.RunCheck(silent);
    EXPECT_EQ(LastBox(), silent ? std::wstring(L"(none)") : std::wstring(Lang("Update.NotConfigured")));
  }
  // Keeps the wording apart from the message for a service that cannot be reached.
  EXPECT_EQ(std::wstring(Lang("Update.NotConfigured")).find(L"reached"), std::wstring::npos);
}

TEST_F(UpdateTest, SignatureRefusals) {
  const std::string file = "payload";
  const Signed s{"tool", "%INST_DIR%/bin/tool", "-", 3};
  const std::string good = SignatureText(key, s, file);
  const std::vector<options::PublicKey> keys{key.Raw()};
  options::Signature parsed;
  const char* reason = nullptr;
  // The unchanged text has to pass first; otherwise the refusals below would prove nothing about
  // the changes made to it.
  ASSERT_TRUE(options::ParseAndVerify(good, keys, parsed, &reason)) << reason;
  EXPECT_EQ(parsed.size, file.size());
  // Swaps one whole line and keeps its newline. The search needs a newline in front of the name,
  // so it cannot match the same word inside another line, and the very first line cannot be
  // replaced this way.
  auto replaceLine = [&](const std::string& name, const std::string& line) {
    std::string t = good;
    const size_t at = t.find("\n" + name + " ") + 1;
    return t.replace(at, t.find('\n', at) - at, line);
  };
  std::string repeated = good;
  repeated.insert(repeated.find("\nname ") + 1, "name tool\n");
  std::string missing = good;
  // The count runs from the newline before the line to the newline that ends it, which equals the
  // line's length plus one. The line goes together with its newline, leaving no blank line to be
  // refused instead.
  missing.erase(missing.find("\nrun ") + 1, missing.find('\n', missing.find("\nrun ") + 1) - missing.find("\nrun "));
  std::string crlf = good;
  // Only the first line gets the carriage return; one is enough for a refusal.
  crlf.insert(crlf.find('\n'), "\r");
  TestKey other;
  // In the sig case the offset of 9 skips the newline, "sig " and the first four characters; with
  // "!!!!" in their place the 88-character length is kept and only the alphabet is wrong. The
  // other key's text is correctly signed, but that key is not in the list.
  const std::string cases[] = {
      crlf,
      repeated,
      missing,
      replaceLine("sig", "sig !!!!" + good.substr(good.find("\nsig ") + 9, 84)),
      SignatureText(other, s, file),                   // unknown key
      replaceLine("target", "target /home/x/.bashrc"),  // changed after signing
      replaceLine("version", "version 03"),
      good + "extra\n",
      good.substr(0, good.size() - 1),
  };
  for (const std::string& c : cases) EXPECT_FALSE(options::ParseAndVerify(c, keys, parsed, &reason)) << c;
}

// Offers a component at version 3 and one at version 0 over three checks, and follows the
// requests, the placed files and the stored stamps of both.
TEST_F(UpdateTest, ComponentFilesFollowTheirStamps) {
  const std::string target = install + "/bin/tool.dat";
  Serve("/files/tool.dat", "tool v3", {"tool", "%INST_DIR%/bin/tool.dat", "-", 3});
  Serve("/files/every", "v0 data", {"every", "%INST_DIR%/every.dat", "-", 0});
  Answer(R"({"files":[{"name":"tool","version":3,"download_url":")" + base +
         R"(/files/tool.dat","download_save_as":"%INST_DIR%/bin/tool.dat"},)"
         R"({"name":"every","version":0,"download_url":")" +
         base + R"(/files/every","download_save_as":"%INST_DIR%/every.dat"}]})");
  // The offered version is 3, so only the stamp 2 leads to a download. An equal stamp means up to
  // date, and the higher stamp 4 must not be taken back to 3.
  struct Case {
    DWORD stamp;
    bool downloads;
  } cases[] = {{3, false}, {2, true}, {4, false}};
  size_t everyCount = 0;
  for (const Case& c : cases) {
    // Removed before each check, so that its presence afterwards means this very check placed it.
    fs::remove(target);
    regsettings::WriteDword(L"filever_tool", c.stamp);
    const size_t before = RequestsFor("/files/tool.dat");
    UpdateChecker checker;
    checker.RunCheck(true);
    EXPECT_EQ(RequestsFor("/files/tool.dat") - before, c.downloads ? 1u : 0u) << c.stamp;
    EXPECT_EQ(fs::exists(target), c.downloads);
    if (c.downloads) {
      EXPECT_EQ(ReadAll(target), "tool v3");
    }
    DWORD stamp = 0;
    regsettings::ReadDword(L"filever_tool", stamp);
    EXPECT_EQ(stamp, c.downloads ? 3u : c.stamp);
    // Version 0 is fetched on each check, so the count must go 1, 2, 3 over the three cases.
    EXPECT_EQ(RequestsFor("/files/every"), ++everyCount);
    EXPECT_EQ(ReadAll(install + "/every.dat"), "v0 data");
    // A component at version 0 gets no stamp, in keeping with being fetched again each time.
    EXPECT_FALSE(regsettings::ReadDword(L"filever_every", stamp));
  }
  // The temp folder stays, but no partial download or signature may be left in it.
  EXPECT_TRUE(fs::is_directory(install + "/temp"));
  EXPECT_TRUE(fs::is_empty(install + "/temp"));
}

// Each case breaks one condition for placing a file. Beyond the missing file, the test asks for an
// empty temp folder, no "file updated" in the log and no stamp.
TEST_F(UpdateTest, ComponentRefusalsPlaceNothing) {
  const std::string file = "evil";
  struct Case {
    const char* what;
    Signed sig;
    std::string saveAs;
    std::string served;  // the bytes served instead of the signed file, when not empty
  } cases[] = {
      {"target not signed", {"tool", "%INST_DIR%/a.dat", "-", 5}, "%APPDATA%/../.bashrc", ""},
      {"other target", {"tool", "%INST_DIR%/a.dat", "-", 5}, "%INST_DIR%/b.dat", ""},
      {"dot-dot", {"tool", "%INST_DIR%/../a.dat", "-", 5}, "%INST_DIR%/../a.dat", ""},
      {"leftover macro", {"tool", "%HOME%/a.dat", "-", 5}, "%HOME%/a.dat", ""},
      {"other name", {"installer", "%INST_DIR%/a.dat", "-", 5}, "%INST_DIR%/a.dat", ""},
      {"other version", {"tool", "%INST_DIR%/a.dat", "-", 6}, "%INST_DIR%/a.dat", ""},
      {"changed bytes", {"tool", "%INST_DIR%/a.dat", "-", 5}, "%INST_DIR%/a.dat", "eviL"},
      {"longer than signed", {"tool", "%INST_DIR%/a.dat", "-", 5}, "%INST_DIR%/a.dat", "evil and more"},
  };
  for (const Case& c : cases) {
    // The signature is made over "evil" in all cases. "eviL" has the same 4 bytes in length, so
    // only the hash can tell them apart, while "evil and more" already exceeds the signed size.
    site.Put("/f/a.dat.sig", SignatureText(key, c.sig, file));
    site.Put("/f/a.dat", c.served.empty() ? file : c.served);
    Answer(R"({"files":[{"name":"tool","version":5,"download_url":")" + base + R"(/f/a.dat","download_save_as":")" +
           c.saveAs + R"("}]})");
    LogCapture log;
    UpdateChecker checker;
    checker.RunCheck(true);
    EXPECT_FALSE(fs::exists(install + "/a.dat")) << c.what;
    // The "other target" case signs a.dat but asks for b.dat, so neither of the two may appear.
    EXPECT_FALSE(fs::exists(install + "/b.dat")) << c.what;
    EXPECT_TRUE(fs::is_empty(install + "/temp")) << c.what;
    EXPECT_FALSE(log.Has("file updated")) << c.what;
    // A stamp stored after a refusal would make later checks take version 5 as already installed
    // and stop fetching it.
    DWORD stamp = 0;
    EXPECT_FALSE(regsettings::ReadDword(L"filever_tool", stamp)) << c.what;
  }
}

TEST_F(UpdateTest, InstallerRunsOnlyWhenVerifiedAndSigned) {
  const std::string marker = install + "/ran.txt";
  // Writes its first two arguments, joined by a bar, into the file named by the third. The text
  // "--quiet|a b" therefore shows that the quoted part arrived as one argument without its quotes.
  const std::string script = "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"$3\"\n";
  // Placing and running are judged separately. A verified download is placed even if its command
  // is then refused: for arguments the signature does not hold, or for a command that is not the
  // downloaded file. Version 20100 is refused because it is no newer than this build, and a file
  // signed as "tool" cannot serve as the installer.
  struct Case {
    const char* what;
    Signed sig;
    std::string runCmd, runArg;
    unsigned latest;
    bool placed, ran;
    std::wstring box;  // "(none)": nothing shown
  } cases[] = {
      {"verified", {"installer", "%INST_DIR%/setup.sh", "--quiet \"a b\" " + marker, 20200},
       "%INST_DIR%/setup.sh", "--quiet \"a b\" " + marker, 20200, true, true, L"(none)"},
      {"arguments not signed", {"installer", "%INST_DIR%/setup.sh", "-", 20200},
       "%INST_DIR%/setup.sh", "--quiet x " + marker, 20200, true, false, L"(none)"},
      {"command is another program", {"installer", "%INST_DIR%/setup.sh", "-", 20200}, "/bin/sh", "", 20200, true,
       false, L"(none)"},
      {"old installer replayed", {"installer", "%INST_DIR%/setup.sh", "-", 20100}, "%INST_DIR%/setup.sh", "", 20100,
       false, false, Lang("Update.SignatureFailed")},
      {"component as installer", {"tool", "%INST_DIR%/setup.sh", "-", 20200}, "%INST_DIR%/setup.sh", "", 20200,
       false, false, Lang("Update.SignatureFailed")},
  };
  // These answers do not force the update, so without a "yes" the check would end at the question.
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "yes", 1);
  for (const Case& c : cases) {
    fs::remove(marker);
    fs::remove(install + "/setup.sh");
    Serve("/dl/setup.sh", script, c.sig);
    Answer(R"({"update_available":true,"latest_version":)" + std::to_string(c.latest) + R"(,"download_url":")" + base +
           R"(/dl/setup.sh","download_save_as":"%INST_DIR%/setup.sh","run_cmd":")" + c.runCmd +
           R"(","run_arg":")" + [&] {
             // The argument text goes into a JSON string, so each quote in it needs a backslash:
             // "a b" in quotes is sent as \"a b\".
             std::string e;
             for (char ch : c.runArg) e += ch == '"' ? std::string("\\\"") : std::string(1, ch);
             return e;
           }() + R"("})");
    LogCapture log;
    UpdateChecker checker;
    MarkNoBox();
    checker.RunCheck(true);
    // The question was asked (and answered yes) unless the download failed after it.
    EXPECT_EQ(fs::exists(install + "/setup.sh"), c.placed) << c.what;
    if (c.box != L"(none)") {
      EXPECT_EQ(LastBox(), c.box) << c.what;
    }
    if (c.ran) {
      // The installer runs on its own: its shell makes the marker before it writes to it.
      for (int i = 0; i < 500 && ReadAll(marker) != "--quiet|a b"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The loop above polls up to 500 times with 10 ms between, about 5 seconds, and compares the
      // full text, since the marker exists for a moment while still empty.
      EXPECT_EQ(ReadAll(marker), "--quiet|a b") << c.what;
    } else {
      EXPECT_FALSE(fs::exists(marker)) << c.what;
      if (c.placed && !c.runCmd.empty()) {
        // The log line shows that the command was turned down, and not merely slow to leave its
        // marker.
        EXPECT_TRUE(log.Has("update run refused")) << c.what;
      }
    }
  }
}

// The update is forced and the answer is "yes", so nothing but the refusal itself stands between
// the command and its run. If touch did run, it would create the file x in the install folder.
TEST_F(UpdateTest, CommandWithoutDownloadNeverRuns) {
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "yes", 1);
  Answer(R"({"update_available":true,"force_update":true,"run_cmd":"/bin/touch","run_arg":")" + install + R"(/x"})");
  LogCapture log;
  UpdateChecker checker;
  // The check still returns true although the command was refused.
  EXPECT_TRUE(checker.RunCheck(true));
  EXPECT_TRUE(log.Has("update run refused"));
  EXPECT_FALSE(fs::exists(install + "/x"));
}

TEST_F(UpdateTest, StartCheckRunsOnItsOwnThread) {
  Answer("{}");
  LogCapture log;
  UpdateChecker checker;
  checker.StartCheck(true, L"A");
  // The log and the box are read only once the worker is idle. The wait also has to come before
  // the second StartCheck, which would be skipped while the first is running.
  EXPECT_TRUE(checker.WaitIdle(10000));
  EXPECT_TRUE(log.Has("check start silent=1 tp=A appver=20100 src=Version"));
  // The empty answer counts as version 0 and no update available.
  EXPECT_TRUE(log.Has("local=20100 latest=0 available=0"));
  EXPECT_EQ(LastBox(), L"(none)");
  // The menu's and the about box's check reports from its worker.
  checker.StartCheck(false, L"U");
  EXPECT_TRUE(checker.WaitIdle(10000));
  EXPECT_EQ(LastBox(), Lang("Update.UpToDate"));
}

TEST_F(UpdateTest, ACheckStillRunningMakesTheNextOneSkip) {
  // The service holds its answer until the test lets it go.
  std::mutex gate;
  // Locked before the server starts, so no request can be answered ahead of time.
  std::unique_lock<std::mutex> held(gate);
  testhttp::Server slow([&](const std::string&) {
    std::lock_guard<std::mutex> wait(gate);
    testhttp::Response r;
    r.body = R"({"result":"success","data":{}})";
    return r;
  });
  const std::string slowBase = "http://127.0.0.1:" + std::to_string(slow.port());
  // Replaces the address set by the fixture, so the checks go to the slow server instead.
  setenv("PELLAVO_TEST_UPDATE_BASE", slowBase.c_str(), 1);
  LogCapture log;
  UpdateChecker checker;
  checker.StartCheck(true, L"A");
  // The first check cannot finish while its answer is held, so this call is certain to meet it
  // still running.
  checker.StartCheck(true, L"U");
  // Released before the wait; otherwise the worker would stay stuck on its request and never
  // become idle.
  held.unlock();
  EXPECT_TRUE(checker.WaitIdle(20000));
  EXPECT_TRUE(log.Has("check skipped (busy)"));
  // The skipped check must not log a start of its own, nor be queued and run later.
  EXPECT_EQ(log.Count("check start"), 1u);
}

}  // namespace
