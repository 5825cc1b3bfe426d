// The zstd format of the builder: one input as one frame, checked by the zstd program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/writers/zstd_stream.h"
#include "tests/archive/shell.h"
#include "tests/archive/vzl_handles.h"
#include "tests/archive/zip_writer_fixtures.h"
#include "tests/support/test_env.h"

using namespace zipwtest;
using vzltest::W;
using ziptest::Quote;
using ziptest::RunQuiet;

namespace {

// The zstd program first checks the frame, then unpacks it for a comparison with the source.
// Equality is tested through EXPECT_TRUE so that a mismatch prints the size and not megabytes of
// binary data.
void ExpectFrameOf(const std::string& frame, const std::string& source) {
  EXPECT_EQ(RunQuiet("zstd -tq " + Quote(frame)), 0) << frame;
  const std::string out = ziptest::Capture("zstd -dc " + Quote(frame));
  EXPECT_TRUE(out == Get(source)) << frame << ": " << out.size() << " bytes back";
}

}  // namespace

TEST(ZstdStream, TheFirstInputBecomesOneFrameReportedPerPiece) {
  const std::string dir = testenv::MakeTempDir("zstdpack");
  // Exactly two pieces of 4 MiB.
  Put(dir + "/eight.bin", RandomBytes(8 << 20, 1));
  Put(dir + "/two.txt", TextBytes(1000));
  Put(dir + "/empty", "");
  const PackRun run = Pack(dir, dir + "/o.zst", "--format zstd --progress eight.bin two.txt empty");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // One report follows each 4 MiB piece and a last one closes the run, which repeats the final
  // numbers. Only eight.bin appears: the other two inputs are neither compressed nor counted in
  // the totals.
  EXPECT_EQ(run.progress, (std::vector<std::string>{"4194304 8388608 4194304 8388608 eight.bin",
                                                    "8388608 8388608 8388608 8388608 eight.bin",
                                                    "8388608 8388608 8388608 8388608 eight.bin"}));
  ExpectFrameOf(dir + "/o.zst", dir + "/eight.bin");

  const PackRun empty = Pack(dir, dir + "/e.zst", "--format zstd --progress empty");
  ASSERT_EQ(empty.exitCode, 0) << empty.output;
  // With no piece to report, an empty input still gets the closing report, and its frame must be
  // valid.
  EXPECT_EQ(empty.progress, (std::vector<std::string>{"0 0 0 0 empty"}));
  ExpectFrameOf(dir + "/e.zst", dir + "/empty");

  // A side file has no entry of the creator, yet as the only input it is compressed.
  Put(dir + "/desktop.ini", TextBytes(500));
  ASSERT_EQ(Pack(dir, dir + "/d.zst", "--format zstd desktop.ini").exitCode, 0);
  ExpectFrameOf(dir + "/d.zst", dir + "/desktop.ini");

  // An incompressible last piece of almost 4 MiB still ends the frame.
  Put(dir + "/almost.bin", RandomBytes((4 << 20) + (4 << 20) - 3, 2));
  ASSERT_EQ(Pack(dir, dir + "/a.zst", "--format zstd --level 9 almost.bin").exitCode, 0);
  ExpectFrameOf(dir + "/a.zst", dir + "/almost.bin");
}

TEST(ZstdStream, AStoppedOrRefusedRunKeepsTheFileThere) {
  const std::string dir = testenv::MakeTempDir("zstdstop");
  Put(dir + "/big.bin", RandomBytes(9 << 20, 3));
  Put(dir + "/o.zst", "kept");
  // A plain open of a pipe for reading waits until someone writes to it, and nobody does here, so
  // the run has to turn the pipe down without blocking on it.
  mkfifo((dir + "/pipe").c_str(), 0644);
  struct Case {
    const char* args;
  } cases[] = {{"--format zstd --cancel-after 1 big.bin"}, {"--format zstd pipe"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const PackRun run = Pack(dir, dir + "/o.zst", c.args);
    EXPECT_EQ(run.result, "0x80004005") << run.output;
    EXPECT_EQ(run.error, "ZSTD compression failed");
    EXPECT_EQ(Get(dir + "/o.zst"), "kept");
    // The exact listing also shows that no partial or temporary file is left beside the target.
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"big.bin", "o.zst", "pipe"}));
  }
  // A missing source leaves the target untouched; the writer itself reports no text.
  EXPECT_FALSE(VrellZip::ZstdCompressFile(W(dir + "/missing"), W(dir + "/o.zst"), 3, nullptr));
  EXPECT_EQ(Get(dir + "/o.zst"), "kept");
  // A stop after the first piece.
  int calls = 0;
  // The first call already makes calls 1, and 1 < 1 is false, so the first report asks for the
  // stop. The count below shows that no further report follows it.
  EXPECT_FALSE(VrellZip::ZstdCompressFile(W(dir + "/big.bin"), W(dir + "/o.zst"), 3,
                                          [&](uint64_t, uint64_t) { return ++calls < 1; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"big.bin", "o.zst", "pipe"}));
}

TEST(ZstdStream, LevelsMapAsTheBuilderStoresThem) {
  // Levels 7 and 9 are raised to 12 and 19, while 1, 3 and 5 pass unchanged. Level 4 has no
  // mapping of its own and falls back to 3, as 0 does.
  const int table[][2] = {{0, 3}, {1, 1}, {3, 3}, {5, 5}, {7, 12}, {9, 19}, {4, 3}};
  for (const auto& row : table) EXPECT_EQ(VrellZip::ZstdLevelFor(row[0]), row[1]) << row[0];
}
