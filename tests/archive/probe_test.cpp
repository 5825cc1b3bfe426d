// vzl-probe against the tools everybody trusts: its listing must equal unzip's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/archive/shell.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using namespace ziptest;

namespace {

std::string Probe() { return Quote(testtool::Program("vzl-probe")); }

// Hangul, ideographs, kana, an emoji, an accented letter and spaces, all in UTF-8, so a listing
// matches only if every kind of name is decoded and written back unchanged.
void MakeTree(const std::string& src) {
  for (const char* d : {"/\xED\x95\x9C\xEA\xB8\x80 \xED\x8F\xB4\xEB\x8D\x94", "/\xE6\x97\xA5\xE6\x9C\xAC/deep/er",
                        "/emoji \xF0\x9F\x98\x80", "/plain"})
    std::filesystem::create_directories(src + d);
  WriteFile(src + "/\xED\x95\x9C\xEA\xB8\x80 \xED\x8F\xB4\xEB\x8D\x94/\xEC\x82\xAC\xEC\xA7\x84 01.jpg", Bytes(3000, 'j'));
  WriteFile(src + "/\xE6\x97\xA5\xE6\x9C\xAC/deep/er/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.png", "png");
  WriteFile(src + "/emoji \xF0\x9F\x98\x80/caf\xC3\xA9.txt", "cafe");
  WriteFile(src + "/plain/a b c.txt", "abc");
}

}  // namespace

TEST(VzlProbe, ZiplsEqualsUnzipOnUtf8Archives) {
  const std::string dir = testenv::MakeTempDir("probe");
  MakeTree(dir + "/src");
  const std::string q = Quote(dir);
  // Each archive is made from inside src, so the stored names are relative. The -fz below forces
  // ZIP64 records on small files, and the password archives encrypt the data but not the names, so
  // they list without a password.
  ASSERT_EQ(RunQuiet("cd " + q + "/src && zip -qr " + q + "/infozip.zip ."), 0);
  ASSERT_EQ(RunQuiet("cd " + q + "/src && zip -qr -fz " + q + "/zip64.zip ."), 0);
  ASSERT_EQ(RunQuiet("cd " + q + "/src && zip -qr -P pw " + q + "/crypt.zip ."), 0);
  ASSERT_EQ(RunQuiet("cd " + q + "/src && 7z a -tzip " + q + "/sevenzip.zip ."), 0);
  ASSERT_EQ(RunQuiet("cd " + q + "/src && 7z a -tzip -mem=AES256 -ppw " + q + "/aes.zip ."), 0);
  // The comment follows the end record, so the record no longer sits in the file's last 22 bytes
  // and has to be searched for.
  ASSERT_EQ(RunQuiet("echo 'a comment' | zip -qz " + q + "/infozip.zip"), 0);
  // 66000 entries exceed the 65535 that the end record's 16-bit count can hold, so the true count
  // is found only in the ZIP64 end record.
  ASSERT_EQ(RunQuiet("python3 -c " +
                Quote("import zipfile,sys\n"
                      "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                      "  [z.writestr('\\ud55c/%05d.jpg' % i, '') for i in range(66000)]\n") +
                " " + q + "/many.zip"),
            0);
  for (const char* name : {"infozip.zip", "zip64.zip", "crypt.zip", "sevenzip.zip", "aes.zip", "many.zip"}) {
    const std::string path = Quote(dir + "/" + name);
    int unzipRc = -1, probeRc = -1;
    // The UTF-8 locale makes unzip print the names as UTF-8, which the byte-for-byte comparison
    // below needs. Order counts too.
    const std::string expected = Capture("LC_ALL=C.UTF-8 unzip -Z1 " + path, &unzipRc);
    const std::string listed = Capture(Probe() + " zipls " + path, &probeRc);
    ASSERT_EQ(unzipRc, 0) << name;
    EXPECT_EQ(probeRc, 0) << name;
    // Without this check two empty outputs would pass as equal.
    EXPECT_FALSE(listed.empty()) << name;
    EXPECT_EQ(listed, expected) << name;
  }
}

TEST(VzlProbe, ZiplsDecodesLegacyNames) {
  const std::string dir = testenv::MakeTempDir("probelegacy");
  // Writes an archive whose entries have only a name and returns its path already quoted for the
  // shell.
  auto make = [&](const std::string& file, std::vector<Bytes> names) {
    std::vector<Entry> entries;
    for (auto& n : names) {
      Entry e;
      e.name = n;  // host system 0, no UTF-8 flag
      entries.push_back(e);
    }
    WriteFile(dir + "/" + file, Build(entries).bytes);
    return Quote(dir + "/" + file);
  };
  const std::string korean = make("cp949.zip", {"\xC7\xD1\xB1\xDB/", "\xC7\xD1\xB1\xDB/\xBB\xE7\xC1\xF8 1.jpg"});
  const std::string japanese =
      make("sjis.zip", {"\x83\x65\x83\x58\x83\x67/", "\x83\x65\x83\x58\x83\x67/\x83\x66\x81\x5B\x83\x5E.png"});
  int rc = -1;
  // Detection has to settle on 949: C7 D1 B1 DB becomes U+D55C U+AE00, printed as the UTF-8 bytes
  // ED 95 9C EA B8 80.
  EXPECT_EQ(Capture(Probe() + " zipls " + korean, &rc),
            "\xED\x95\x9C\xEA\xB8\x80/\n\xED\x95\x9C\xEA\xB8\x80/\xEC\x82\xAC\xEC\xA7\x84 1.jpg\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Capture(Probe() + " zipls " + japanese, &rc),
            "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/\n"
            "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.png\n");
  // An explicit code page overrides detection.
  const std::string forced = make("forced.zip", {"\xC7\xD1"});
  // Under 1252 each byte is a letter of its own, C7 as U+00C7 and D1 as U+00D1, so four UTF-8
  // bytes come out. Under 949 the pair would be one syllable.
  EXPECT_EQ(Capture(Probe() + " zipls --cp 1252 " + forced, &rc), "\xC3\x87\xC3\x91\n");
}

TEST(VzlProbe, DetectAndFailures) {
  const std::string dir = testenv::MakeTempDir("probedetect");
  WriteFile(dir + "/a.7z", "7z\xBC\xAF\x27\x1C");
  // The signature alone decides: the name x.bin says nothing about ZIP, yet the answer is zip.
  WriteFile(dir + "/x.bin", "PK\x03\x04");
  // The smallest end record takes 22 bytes, so a 21-byte file cannot hold one.
  WriteFile(dir + "/bad.zip", Bytes(21, 'x'));
  int rc = -1;
  EXPECT_EQ(Capture(Probe() + " detect " + Quote(dir + "/a.7z") + " " + Quote(dir + "/x.bin"), &rc),
            dir + "/a.7z\t7z\t2\n" + dir + "/x.bin\tzip\t1\n");
  EXPECT_EQ(rc, 0);
  // The braces group the command so that its error text joins the captured output.
  const std::string err = Capture("{ " + Probe() + " zipls " + Quote(dir + "/bad.zip") + " 2>&1; }", &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(err.find("0xA0000035 open failed"), std::string::npos) << err;
}
