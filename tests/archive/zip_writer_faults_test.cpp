// The ZIP writer's failures: cancellation, outputs that cannot be made or written,
// sources that change, names it cannot write, and encryption that cannot run. None of
// them loses an archive that was there or leaves a temporary behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/writers/archive_creator.h"
#include "archive/writers/writer_hashes.h"
#include "archive/writers/zip_crypt.h"
#include "archive/writers/zip_writer.h"
#include "tests/archive/shell.h"
#include "tests/archive/vzl_handles.h"
#include "tests/archive/zip_writer_fixtures.h"
#include "tests/support/test_env.h"

using namespace zipwtest;
using vzltest::W;
using ziptest::Quote;

namespace {

// Fills byte i with 0xA5 ^ i (A5, A4, A7, A6, ...), so two calls for the same length give the same
// bytes. That makes two encrypted builds comparable byte for byte.
bool FixedRandom(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(0xA5 ^ i);
  return true;
}
// Reports failure and leaves the buffer untouched.
bool FailingRandom(uint8_t*, size_t) { return false; }

// Calls the library in this process instead of through vzl-probe, because the random source, the
// key derivation switch and the progress callback can only be set from here. The password is
// "secret" in each build, also with encryption 0, where the entries come out plain.
bool Build(const std::string& out, const std::vector<std::string>& inputs, VrellZip::ZipEncryption encryption,
           int level, std::wstring* error, VrellZip::CreateProgress progress = nullptr, int threads = 0) {
  VrellZip::ArchiveCreateSettings s;
  s.outputPath = W(out);
  std::vector<std::wstring> in;
  for (const auto& i : inputs) in.push_back(W(i));
  return VrellZip::CreateZipArchive(in, s, level, threads, std::move(progress), error, L"secret", encryption, 0,
                                    nullptr);
}

}  // namespace

// The cancel points let the build stop at different stages over eight files of about 600 KB. The
// archive standing at the output path must survive each round, so the next round starts from the
// same state.
TEST(ZipWriterFaults, CancelKeepsTheArchiveThereByteForByteAndLeavesNothing) {
  const std::string dir = testenv::MakeTempDir("zipwcancel");
  Put(dir + "/a.zip", "an archive that was here");
  mkdir((dir + "/in").c_str(), 0755);
  for (int i = 0; i < 8; ++i) Put(dir + "/in/f" + std::to_string(i) + ".txt", TextBytes(600000 + i));
  for (const char* at : {"1", "3", "6"}) {
    SCOPED_TRACE(at);
    const PackRun run = Pack(dir, dir + "/a.zip", std::string("--cancel-after ") + at + " --split 0 in");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.result, "0xA0000017");
    EXPECT_EQ(run.error, "Cancelled by user");
    EXPECT_EQ(Get(dir + "/a.zip"), "an archive that was here");
    // Listing also returns hidden names, so a temporary with a leading dot would show up here. The
    // expected names must be in sorted order.
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"a.zip", "in"}));
  }
  // With volumes of 64 KiB the build has many more outputs to clean up than the single file above,
  // yet the folder must look the same afterwards.
  const PackRun split = Pack(dir, dir + "/a.zip", "--cancel-after 4 --split 65536 in");
  EXPECT_EQ(split.result, "0xA0000017");
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"a.zip", "in"}));
  EXPECT_EQ(Get(dir + "/a.zip"), "an archive that was here");
}

TEST(ZipWriterFaults, RefusalsOfTheBuildCarryTheirCodesAndTexts) {
  const std::string dir = testenv::MakeTempDir("zipwrefuse");
  Put(dir + "/a.txt", "a");
  // The cases share one folder and must leave it holding a.txt alone, so none may depend on output
  // from an earlier one. The split case sits one byte under the limit: 64 KiB is 65536. The first
  // output lies in a folder that does not exist, and the listing shows that it is not created
  // either.
  struct Case {
    const char* output;
    const char* args;
    const char* result;
    const char* error;
  } cases[] = {
      {"missing/x.zip", "a.txt", "0x80004005", "Compress.OutputCreateFail"},
      {"x.zip", "nothing-here", "0x80070057", "Compress.NoFiles"},
      {"x.zip", "--format 3 a.txt", "0xA0000048", "format not supported by builder"},
      {"x.zip", "--split 65535 a.txt", "0x80070057", "split size below 64 KiB"},
      {"x.zip", "--as dup.txt a.txt --buffer dup.txt a.txt", "0x80004005", "duplicate name in the archive: dup.txt"},
      {"x.zip", "--zip-method 5 a.txt", "0x80070057", "invalid VZL_ZipMethod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const PackRun run = Pack(dir, dir + "/" + c.output, c.args);
    EXPECT_EQ(run.result, c.result) << run.output;
    EXPECT_EQ(run.error, c.error) << run.output;
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"a.txt"}));
  }
}

TEST(ZipWriterFaults, AFailedWriteNamesItsCauseAndRemovesTheTemporaries) {
  const std::string dir = testenv::MakeTempDir("zipwfull");
  // Random data does not deflate, so the 3 MiB stay about 3 MiB in the archive and the write must
  // run into the limit.
  Put(dir + "/r.bin", RandomBytes(3 << 20, 5));
  // A file-size limit of 1 MiB makes the write fail with EFBIG (the signal ignored).
  const std::string cmd = "cd " + Quote(dir) + " && trap '' XFSZ && ulimit -f 1024 && " +
                          Quote(testtool::Program("vzl-probe")) + " pack out.zip r.bin";
  int rc = -1;
  // The trap and the limit have to be set in the shell that then starts vzl-probe. An ignored
  // signal stays ignored in the started program, so its write returns an error instead of the
  // process being killed.
  const std::string out = ziptest::Capture(cmd, &rc);
  EXPECT_EQ(rc, 1) << out;
  EXPECT_NE(out.find("error Write failed: File too large (27)"), std::string::npos) << out;
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"r.bin"}));
}

TEST(ZipWriterFaults, ASourceThatChangesBeforeItIsCopiedFailsTheBuild) {
  const std::string dir = testenv::MakeTempDir("zipwchange");
  const std::string src = dir + "/grows.bin";
  Put(src, RandomBytes(100000, 6));
  std::wstring error;
  // One worker: the file is prepared (stored, CRC known), reported, and only then copied.
  bool changed = false;
  // The callback rewrites the source at the first report that the item's 100000 bytes are done.
  // The flag keeps later reports from writing it again. Returning true lets the build go on, so
  // the failure comes from the changed source and not from a cancel.
  const bool ok = Build(dir + "/out.zip", {src}, 0, 0, &error,
                        [&](uint64_t, uint64_t, uint64_t done, uint64_t total, const std::wstring&) {
                          if (!changed && total == 100000 && done == total) {
                            // Put has closed the file when it returns, so the new content, one
                            // byte longer and from another seed, is in place before the build
                            // continues.
                            Put(src, RandomBytes(100001, 7));
                            changed = true;
                          }
                          return true;
                        }, 1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, L"source changed while archiving: grows.bin");
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"grows.bin"}));
}

TEST(ZipWriterFaults, ForcedSoftwareKeyDerivationGivesTheSameArchive) {
  const std::string dir = testenv::MakeTempDir("zipwkdf");
  Put(dir + "/t.txt", TextBytes(50000));
  Put(dir + "/r.bin", RandomBytes(20000, 8));
  VrellZip::SetZipRandomSource(FixedRandom);
  std::wstring error;
  // A first reading moves the files' access times, which the NTFS field records.
  ASSERT_TRUE(Build(dir + "/warm.zip", {dir + "/t.txt", dir + "/r.bin"}, 0, 5, &error));
  // The warm-up archive has done its work once the sources have been read.
  unlink((dir + "/warm.zip").c_str());
  for (int enc : {1, 2, 3, 4}) {
    SCOPED_TRACE(enc);
    // Both builds use one thread, the same password and the fixed random bytes, which leaves the
    // key derivation as the one setting that differs between a.zip and b.zip.
    VrellZip::ForceSoftwareKeyDerivation(false);
    ASSERT_TRUE(Build(dir + "/a.zip", {dir + "/t.txt", dir + "/r.bin"}, enc, 5, &error, nullptr, 1)) << VrellZip::ToUtf8(error);
    VrellZip::ForceSoftwareKeyDerivation(true);
    ASSERT_TRUE(Build(dir + "/b.zip", {dir + "/t.txt", dir + "/r.bin"}, enc, 5, &error, nullptr, 1)) << VrellZip::ToUtf8(error);
    VrellZip::ForceSoftwareKeyDerivation(false);
    EXPECT_EQ(Get(dir + "/a.zip"), Get(dir + "/b.zip"));
    int rc = -1;
    // Equal archives could still both be wrong, so the independent checker also opens one with the
    // password that Build passes.
    const nlohmann::json report = Check(dir + "/b.zip", "secret", dir, &rc);
    EXPECT_EQ(rc, 0) << report["errors"].dump();
  }
  // Takes the fixed source out again, so that later tests in this process do not draw its
  // repeating bytes.
  VrellZip::SetZipRandomSource(nullptr);
}

TEST(ZipWriterFaults, ARandomGeneratorFailureFailsTheBuild) {
  const std::string dir = testenv::MakeTempDir("zipwrand");
  Put(dir + "/t.txt", TextBytes(5000));
  // One source deflates and the other is random, so both kinds of data are offered to the failing
  // encryption.
  Put(dir + "/stored.bin", RandomBytes(9000, 9));
  VrellZip::SetZipRandomSource(FailingRandom);
  for (int enc : {1, 4}) {
    std::wstring error;
    EXPECT_FALSE(Build(dir + "/a.zip", {dir + "/t.txt", dir + "/stored.bin"}, enc, 5, &error));
    // rfind with position 0 tests for a prefix; the text after the colon is left open.
    EXPECT_EQ(error.rfind(L"Encryption failed: random generator failed: ", 0), 0u) << VrellZip::ToUtf8(error);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"stored.bin", "t.txt"}));
  }
  VrellZip::SetZipRandomSource(nullptr);
}

TEST(ZipWriterFaults, ANameThatIsNotUtf8KeepsItsBytesWithoutTheUtf8Flag) {
  const std::string dir = testenv::MakeTempDir("zipwbytes");
  // E9 would start a three-byte UTF-8 sequence, but the dot after it is no continuation byte, so
  // the name is invalid as UTF-8. It passes through a wide string in Build and must come back
  // unchanged.
  const std::string name = "caf\xE9.txt";  // Latin-1 bytes
  Put(dir + "/" + name, "bytes");
  std::wstring error;
  ASSERT_TRUE(Build(dir + "/a.zip", {dir + "/" + name}, 0, 5, &error));
  const nlohmann::json report = Check(dir + "/a.zip");
  ASSERT_EQ(report["entries"].size(), 1u);
  EXPECT_EQ(report["entries"][0]["name_hex"], "636166e92e747874");
  // Zero means that bit 0x0800, which declares a UTF-8 name, is clear, and so is the encryption
  // bit.
  EXPECT_EQ(report["entries"][0]["flags"], 0);
}
