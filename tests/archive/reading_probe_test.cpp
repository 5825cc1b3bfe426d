// vzl-probe ls/x/t against 7-Zip's own command line on archives made here by
// the Debian tools: listings equal `7z l -slt`, entry bytes equal `7z x -so`
// (extracted into a buffer and to a stream), whether the archive is opened by
// path, from memory or from a stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/archive/shell.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using namespace ziptest;

namespace {

std::string Probe() { return Quote(testtool::Program("vzl-probe")); }

// The form both listings are reduced to, so that they can be compared directly. It holds only what
// both tools report alike; times and packed sizes are left out.
struct Row {
  std::string path;
  uint64_t size = 0;
  uint32_t crc = 0;
  bool dir = false;
  bool operator==(const Row& o) const { return path == o.path && size == o.size && crc == o.crc && dir == o.dir; }
};

// Lets a failed comparison print readable rows instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << r.path << " size=" << r.size << " crc=" << std::hex << r.crc << std::dec << (r.dir ? " dir" : "");
}

// A folder may be written with or without a trailing slash, so both listings pass through here
// before they are compared.
std::string TrimSlash(std::string p) {
  while (!p.empty() && p.back() == '/') p.pop_back();
  return p;
}

// The item blocks of `7z l -slt` (after the "----------" line).
std::vector<Row> SevenZipListing(const std::string& archive, const std::string& password) {
  int rc = -1;
  // A -p switch is given even when there is no password, so that 7z cannot stop and wait for one
  // to be typed.
  const std::string out =
      Capture("7z l -slt " + (password.empty() ? std::string("-p-") : "-p" + Quote(password)) + " " + Quote(archive), &rc);
  EXPECT_EQ(rc, 0) << archive;
  std::vector<Row> rows;
  // The part before the dashes describes the archive itself and has a "Path = " line too, which
  // would otherwise become a false first row.
  std::istringstream in(out.substr(out.find("----------") == std::string::npos ? 0 : out.find("----------")));
  Row cur;
  bool have = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Path = ", 0) == 0) {
      // A block has no end mark: the next "Path = " line completes the row before it, and the last
      // row is added after the loop.
      if (have) rows.push_back(cur);
      cur = Row();
      cur.path = TrimSlash(line.substr(7));
      have = true;
    } else if (line.rfind("Size = ", 0) == 0) {
      // The leading zero turns an empty size into 0, where stoull would throw on an empty string.
      // Other values are unchanged, as "0123" is read in decimal as 123.
      cur.size = std::stoull("0" + line.substr(7));
    } else if (line.rfind("CRC = ", 0) == 0 && line.size() > 6) {
      cur.crc = static_cast<uint32_t>(std::stoul(line.substr(6), nullptr, 16));
    } else if (line.rfind("Folder = ", 0) == 0) {
      cur.dir = line.substr(9) == "+";
    } else if (line.rfind("Attributes = ", 0) == 0) {
      // Only the first word is searched for D, since Unix permission text may follow it after a
      // space.
      const std::string attrs = line.substr(13, line.find(' ', 13) - 13);
      cur.dir = cur.dir || attrs.find('D') != std::string::npos;
    }
  }
  if (have) rows.push_back(cur);
  return rows;
}

std::vector<Row> ProbeListing(const std::string& archive, const std::string& options, int* rc) {
  const std::string out = Capture(Probe() + " ls " + Quote(archive) + " " + options, rc);
  std::vector<Row> rows;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    // A short line is reported and skipped, because the code below indexes four fields. An empty
    // CRC between two tabs still counts as a field.
    if (f.size() < 4) {
      ADD_FAILURE() << "bad line " << line;
      continue;
    }
    Row r;
    r.path = TrimSlash(f[0]);
    r.size = std::stoull(f[1]);
    // An entry without a CRC gets 0, the same value that Row starts with in the 7z listing.
    r.crc = f[2].empty() ? 0 : static_cast<uint32_t>(std::stoul(f[2], nullptr, 16));
    r.dir = f[3][0] == 'D';
    rows.push_back(r);
  }
  return rows;
}

void MakeTree(const std::string& src) {
  std::filesystem::create_directories(src + "/photos/2024");
  std::filesystem::create_directories(src + "/empty");
  std::string noise;
  // A fixed seed gives the same noise on every run, so a failure can be repeated.
  uint32_t x = 12345;
  for (int i = 0; i < 70000; ++i) {
    x = x * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    noise.push_back(static_cast<char>(x >> 24));
  }
  WriteFile(src + "/photos/2024/a.jpg", noise);
  // A long run that packs well followed by noise that hardly does, so one entry holds both kinds
  // of data.
  WriteFile(src + "/photos/b.png", std::string(40000, 'b') + noise.substr(0, 5000));
  WriteFile(src + "/readme.txt", "hello archive\n");
  // The empty file and the empty folder are entries without data, which a listing must still show.
  WriteFile(src + "/zero.bin", "");
}

struct Fixture {
  std::string name;     // archive file below the work folder
  std::string make;     // shell command run in the source folder ($OUT = work folder)
  std::string listing;  // what 7z lists for comparison (default: the archive itself)
  std::string password;
  bool allOpens = true;  // memory and stream opens list the same
};

class ProbeAgainst7z : public ::testing::Test {
 protected:
  // Runs once before the first test of the class. The tests share the source tree and the work
  // folder, so each archive needs a file name of its own.
  static void SetUpTestSuite() {
    work_ = testenv::MakeTempDir("probe7z");
    src_ = work_ + "/src";
    MakeTree(src_);
  }
  static std::string work_, src_;
};
std::string ProbeAgainst7z::work_, ProbeAgainst7z::src_;

TEST_F(ProbeAgainst7z, ListingsAndBytesMatch) {
  // The compressed tars are compared with a plain inner.tar: the probe is expected to list the
  // files inside, while 7z would show just the one tar. The volumes are stored with -mx=0, so
  // about 115000 bytes of input fill several 30k pieces.
  const std::vector<Fixture> fixtures = {
      {"solid.7z", "7z a -bd -ms=on -mx=5 \"$OUT/solid.7z\" photos readme.txt zero.bin empty"},
      {"secret.7z", "7z a -bd -ms=on -mhe=on -pS3cret \"$OUT/secret.7z\" photos readme.txt", "", "S3cret"},
      {"data.7z", "7z a -bd -mhe=off -pS3cret \"$OUT/data.7z\" photos readme.txt", "", "S3cret"},
      {"vol.7z.001", "7z a -bd -mx=0 -v30k \"$OUT/vol.7z\" photos readme.txt", "", "", false},
      {"tree.zip", "zip -qr \"$OUT/tree.zip\" photos readme.txt zero.bin empty"},
      {"tree.tar", "tar cf \"$OUT/tree.tar\" photos readme.txt zero.bin empty"},
      {"tree.tar.gz", "tar cf - photos readme.txt | gzip -c > \"$OUT/tree.tar.gz\"", "inner.tar", "", false},
      {"tree.tar.bz2", "tar cf - photos readme.txt | bzip2 -c > \"$OUT/tree.tar.bz2\"", "inner.tar", "", false},
      {"tree.tar.xz", "tar cf - photos readme.txt | xz -c > \"$OUT/tree.tar.xz\"", "inner.tar", "", false},
      {"tree.tar.zst", "tar cf - photos readme.txt | zstd -q -c > \"$OUT/tree.tar.zst\"", "inner.tar", "", false},
      {"tree.lzh", "lha aq \"$OUT/tree.lzh\" photos readme.txt"},
      {"tree.iso", "genisoimage -quiet -R -J -o \"$OUT/tree.iso\" ."},
      {"tree.cab", "gcab -c -z \"$OUT/tree.cab\" readme.txt photos/b.png photos/2024/a.jpg"},
  };
  // Made before the loop because four fixtures use it as their reference. It must pack the same
  // names in the same order as their own tar commands.
  ASSERT_EQ(RunQuiet("cd " + Quote(src_) + " && tar cf " + Quote(work_ + "/inner.tar") + " photos readme.txt"), 0);
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    // OUT is set by a command of its own before the braces, so the shell already knows it when it
    // expands $OUT inside them.
    ASSERT_EQ(RunQuiet("cd " + Quote(src_) + " && OUT=" + Quote(work_) + " && { " + f.make + "; }"), 0);
    const std::string archive = work_ + "/" + f.name;
    const std::string reference = work_ + "/" + (f.listing.empty() ? f.name : f.listing);
    const std::vector<Row> expected = SevenZipListing(reference, f.password);
    // An empty reference would match a probe that lists nothing, and the extraction loop would
    // check nothing.
    ASSERT_FALSE(expected.empty());
    const std::string pw = f.password.empty() ? "" : "--password " + Quote(f.password);
    std::vector<std::string> modes = {"path"};
    if (f.allOpens) modes = {"path", "memory", "stream"};
    for (const std::string& mode : modes) {
      int rc = -1;
      // Vectors compare in order, so the probe must list the entries in the sequence 7z does.
      EXPECT_EQ(ProbeListing(archive, pw + " --open " + mode, &rc), expected) << mode;
      EXPECT_EQ(rc, 0) << mode;
    }
    for (const Row& row : expected) {
      if (row.dir) continue;
      int rc = -1;
      const std::string mine = Capture(Probe() + " x " + Quote(archive) + " " + Quote(row.path) + " " + pw, &rc);
      EXPECT_EQ(rc, 0) << row.path;
      // Taken from the reference archive, so for the compressed tars these bytes come out of
      // inner.tar.
      const std::string theirs = Capture("7z x -so " + (f.password.empty() ? std::string("-p-") : "-p" + Quote(f.password)) +
                                         " " + Quote(reference) + " " + Quote(row.path));
      EXPECT_EQ(mine.size(), row.size) << row.path;
      // A plain truth check keeps a failure from printing up to 70000 bytes of noise; the path is
      // enough to find the entry.
      EXPECT_TRUE(mine == theirs) << row.path;
      // The same bytes through the stream extraction.
      const std::string streamed =
          Capture(Probe() + " x " + Quote(archive) + " " + Quote(row.path) + " " + pw + " --extract stream", &rc);
      EXPECT_EQ(rc, 0) << row.path;
      EXPECT_TRUE(streamed == theirs) << row.path;
    }
    int rc = -1;
    const std::string tested = Capture(Probe() + " t " + Quote(archive) + " " + pw, &rc);
    EXPECT_EQ(rc, 0);
    // Error codes begin with 0xA, like the 0xA0000020 expected in the next test, so no field after
    // a tab may start that way.
    EXPECT_EQ(tested.find("\t0xA"), std::string::npos) << tested;
  }
}

TEST_F(ProbeAgainst7z, PasswordPathsEndAsDesigned) {
  // -mhe=on encrypts the archive's header and with it the names, so even listing needs the
  // password. -mhe=off below leaves the names readable and encrypts only the data.
  ASSERT_EQ(RunQuiet("cd " + Quote(src_) + " && 7z a -bd -mhe=on -pRight " + Quote(work_ + "/hdr.7z") + " readme.txt"), 0);
  ASSERT_EQ(RunQuiet("cd " + Quote(src_) + " && 7z a -bd -mhe=off -pRight " + Quote(work_ + "/body.7z") + " readme.txt"), 0);
  struct Case {
    std::string archive, options, message;
    int rc;
  } cases[] = {
      {"hdr.7z", "", "0xA0000020 open failed", 1},                 // no password: required
      {"hdr.7z", "--password Wrong", "0xA0000021 open failed", 1},  // wrong one
      {"body.7z", "", "", 0},                                       // lists without one
  };
  for (const Case& c : cases) {
    int rc = -1;
    // The braces with 2>&1 bring the error text into the captured output, where the code is looked
    // for.
    const std::string out =
        Capture("{ " + Probe() + " ls " + Quote(work_ + "/" + c.archive) + " " + c.options + " 2>&1; }", &rc);
    EXPECT_EQ(rc, c.rc) << c.archive << " " << c.options;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  // Entries whose data alone is encrypted fail at extraction without the password, as needing one.
  int rc = -1;
  const std::string out = Capture("{ " + Probe() + " x " + Quote(work_ + "/body.7z") + " readme.txt 2>&1; }", &rc);
  EXPECT_EQ(rc, 1);
  // The code is the same one that opening hdr.7z without a password gives, so a caller can ask for
  // the password in either case.
  EXPECT_NE(out.find("0xA0000020"), std::string::npos) << out;
  // The right password must return the file's exact text, which shows that the failure above came
  // from the missing password and not from the archive.
  EXPECT_EQ(Capture(Probe() + " x " + Quote(work_ + "/body.7z") + " readme.txt --password Right"), "hello archive\n");
}

}  // namespace
