// Archives of the library's own ZIP writer, written through vzl-probe pack (the public
// header only), read by unzip, 7z, bsdtar and the independent zip_check.py.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <set>

#include "tests/archive/shell.h"
#include "tests/archive/zip_writer_fixtures.h"
#include "tests/support/test_env.h"

using namespace zipwtest;
using ziptest::Quote;
using ziptest::RunQuiet;

namespace {

// The tree of the interop tests below dir/tree; the names an archive of it must hold.
std::set<std::string> MakeTree(const std::string& dir) {
  const std::string t = dir + "/tree";
  // mkdir creates one level at a time, so parents come first.
  mkdir(t.c_str(), 0755);
  mkdir((t + "/sub").c_str(), 0755);
  mkdir((t + "/sub/deeper").c_str(), 0755);
  mkdir((t + "/__MACOSX").c_str(), 0755);
  // Random bytes do not shrink under deflate. The tree test relies on that to see this entry
  // stored.
  Put(t + "/random.bin", RandomBytes(200000, 1));
  Put(t + "/small.txt", TextBytes(3000));
  Put(t + "/big.txt", TextBytes(9 << 20));
  Put(t + "/empty.dat", "");
  Put(t + "/sub/empty2.dat", "");
  Put(t + "/sub/deeper/r.bin", RandomBytes(5000, 2));
  // A name with a space and letters outside ASCII, given as valid UTF-8.
  Put(t + "/sub/\xED\x95\x9C\xEA\xB8\x80 caf\xC3\xA9.txt", TextBytes(7000));
  // The side files, from here to the one in __MACOSX, are missing from the returned set on
  // purpose: the writer has to leave them out, whatever the case of Thumbs.db and whatever the
  // folder level.
  Put(t + "/Thumbs.db", "side");
  Put(t + "/sub/THUMBS.DB", "side");
  Put(t + "/._x", "side");
  Put(t + "/__MACOSX/._random.bin", "side");
  Put(t + "/old.txt", "from 1975");
  struct timeval times[2] = {{165000000, 0}, {165000000, 0}};  // 1975-03-24
  // Must follow the Put above, since writing the file would set its time to now.
  utimes((t + "/old.txt").c_str(), times);
  // Link targets are relative to the link's own folder. The link to a file is expected as an
  // entry, while the link to a folder and the FIFO below are not.
  symlink("small.txt", (t + "/link.txt").c_str());
  symlink("sub", (t + "/folderlink").c_str());
  mkfifo((t + "/pipe").c_str(), 0644);
  // Folder names end in a slash, as they do in the archive.
  return {"tree/", "tree/random.bin", "tree/small.txt", "tree/big.txt", "tree/empty.dat", "tree/sub/",
          "tree/sub/empty2.dat", "tree/sub/deeper/", "tree/sub/deeper/r.bin",
          "tree/sub/\xED\x95\x9C\xEA\xB8\x80 caf\xC3\xA9.txt", "tree/old.txt", "tree/link.txt"};
}

// An encrypted archive is tested with 7z alone here; a plain one also goes through unzip and
// bsdtar. The -p and the quoted password join into one shell word.
void ExpectTestersPass(const std::string& archive, const std::string& password = "") {
  const std::string p = password.empty() ? "" : " -p" + Quote(password);
  EXPECT_EQ(RunQuiet("7z t" + p + " " + Quote(archive)), 0) << "7z t " << archive;
  if (password.empty()) {
    EXPECT_EQ(RunQuiet("unzip -tq " + Quote(archive)), 0) << "unzip -t " << archive;
    EXPECT_EQ(RunQuiet("bsdtar -tf " + Quote(archive)), 0) << "bsdtar -t " << archive;
  }
}

}  // namespace

TEST(ZipWriterInterop, TreeIsWrittenWholeWithoutSideFilesAndReadByEveryTester) {
  const std::string dir = testenv::MakeTempDir("zipwtree");
  const std::set<std::string> expected = MakeTree(dir);
  const PackRun run = Pack(dir, dir + "/a.zip", "tree");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.result, "0x00000000");
  ExpectTestersPass(dir + "/a.zip");

  int rc = -1;
  const nlohmann::json report = Check(dir + "/a.zip", "", dir, &rc);
  EXPECT_EQ(rc, 0) << report["errors"].dump();
  const std::vector<std::string> names = EntryNames(report);
  // Comparing as sets ignores the order of the entries, which the loop below checks by itself.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  // Folders come before their contents, and every folder's local header before any file's.
  uint64_t lastFolderOffset = 0, firstFileOffset = UINT64_MAX;
  // The starting values 0 and UINT64_MAX give way to the first folder and the first file. Position
  // i is the place in the report, while the offset is where the local header lies in the archive;
  // the two orders are checked separately.
  for (size_t i = 0; i < names.size(); ++i) {
    const auto& e = report["entries"][i];
    const bool folder = names[i].back() == '/';
    if (folder) lastFolderOffset = std::max<uint64_t>(lastFolderOffset, e["offset"]);
    else firstFileOffset = std::min<uint64_t>(firstFileOffset, e["offset"]);
    // Starting at size - 2 steps over a folder's own trailing slash. For "tree/sub/" the search
    // begins at index 7 and finds the slash at 4, so the parent is "tree/". For "tree/" it finds
    // none, and the entry needs no parent.
    const size_t slash = names[i].find_last_of('/', names[i].size() - 2);
    if (slash != std::string::npos) {
      const std::string parent = names[i].substr(0, slash + 1);
      const auto at = std::find(names.begin(), names.end(), parent);
      ASSERT_NE(at, names.end()) << names[i];
      EXPECT_LT(at - names.begin(), static_cast<long>(i)) << names[i];
    }
  }
  EXPECT_LT(lastFolderOffset, firstFileOffset);
  // The 1975 file carries 1980 in its DOS date and its true time in the NTFS field.
  const nlohmann::json* old = EntryNamed(report, "tree/old.txt");
  ASSERT_NE(old, nullptr);
  // DOS dates cannot go below 1980, so the year is clamped.
  EXPECT_EQ((*old)["dos_year"], 1980);
  // NTFS times count 100 ns steps from 1601, which lies 11644473600 seconds before 1970. The
  // expected value is 118094736000000000.
  EXPECT_EQ((*old)["ntfs_mtime"], (165000000ull + 11644473600ull) * 10000000ull);
  // The big text went through the chunked path and is deflated; random bytes are stored.
  EXPECT_EQ((*EntryNamed(report, "tree/big.txt"))["method"], 8);
  EXPECT_EQ((*EntryNamed(report, "tree/random.bin"))["method"], 0);
  for (const auto& e : report["entries"]) {
    // 0x0800 marks a UTF-8 name and is set for pure ASCII names too. An exact match also rules out
    // the encryption bit and the data descriptor bit.
    EXPECT_EQ(e["flags"], 0x0800) << e["name"];
    // Tag 10 (0x000A) is the NTFS field. It must be the sole extra field, so these small entries
    // carry no Zip64 field.
    EXPECT_EQ(e["extra_tags"], nlohmann::json::array({10})) << e["name"];
  }
  // The folder link and the FIFO are left out and logged as warnings.
  ASSERT_EQ(run.logs.size(), 2u) << run.output;
  EXPECT_NE(run.logs[0].find("2 skipped tree/folderlink"), std::string::npos) << run.logs[0];
  EXPECT_NE(run.logs[1].find("2 skipped tree/pipe"), std::string::npos) << run.logs[1];
  // bsdtar extracts the same bytes.
  const std::string x = dir + "/x";
  mkdir(x.c_str(), 0755);
  ASSERT_EQ(RunQuiet("bsdtar -xf " + Quote(dir + "/a.zip") + " -C " + Quote(x)), 0);
  EXPECT_EQ(Get(x + "/tree/big.txt"), Get(dir + "/tree/big.txt"));
  EXPECT_EQ(Get(x + "/tree/link.txt"), Get(dir + "/tree/small.txt"));
}

TEST(ZipWriterInterop, EncryptedArchivesOpenWithTheirPasswordOnly) {
  const std::string dir = testenv::MakeTempDir("zipwcrypt");
  mkdir((dir + "/in").c_str(), 0755);
  Put(dir + "/in/text.txt", TextBytes(300000));
  Put(dir + "/in/random.bin", RandomBytes(70000, 3));
  Put(dir + "/in/one.bin", "x");
  Put(dir + "/in/empty.dat", "");
  Put(dir + "/in/big.txt", TextBytes(5 << 20));
  const std::string password = "p\xC3\xA4sswort \xED\x95\x9C";  // UTF-8 bytes, as every tool takes them
  // The strength is the number stored in the AES extra field; 0 sends a case through the checks
  // for traditional encryption instead.
  struct Case {
    const char* method;
    int strength;  // 0: traditional
  } cases[] = {{"zipcrypto", 0}, {"aes128", 1}, {"aes192", 2}, {"aes256", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const std::string archive = dir + "/" + c.method + ".zip";
    const PackRun run = Pack(dir, archive, std::string("--encrypt ") + c.method + " --password " + Quote(password) + " in");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(RunQuiet("7z t -p" + Quote(password) + " " + Quote(archive)), 0);
    // Without this a tester that ignored the password would pass the line above.
    EXPECT_NE(RunQuiet("7z t -pwrong " + Quote(archive)), 0);
    // Info-ZIP's unzip does not decrypt AES entries, so it is asked for the traditional method
    // alone.
    if (c.strength == 0) {
      EXPECT_EQ(RunQuiet("unzip -tq -P " + Quote(password) + " " + Quote(archive)), 0);
    }
    // Each method extracts into its own folder, so files from an earlier round cannot satisfy the
    // comparison.
    const std::string x = dir + "/x-" + c.method;
    mkdir(x.c_str(), 0755);
    ASSERT_EQ(RunQuiet("bsdtar -xf " + Quote(archive) + " --passphrase " + Quote(password) + " -C " + Quote(x)), 0);
    EXPECT_EQ(Get(x + "/in/big.txt"), Get(dir + "/in/big.txt"));
    EXPECT_EQ(Get(x + "/in/random.bin"), Get(dir + "/in/random.bin"));

    int rc = -1;
    const nlohmann::json report = Check(archive, password, dir, &rc);
    EXPECT_EQ(rc, 0) << report["errors"].dump();
    for (const auto& e : report["entries"]) {
      const std::string name = e["name"];
      const bool marked = (e["flags"].get<int>() & 1) != 0;
      // A folder and an empty file have no data to encrypt, so they stay unmarked and carry no AES
      // field even in an encrypted archive.
      if (name == "in/" || name == "in/empty.dat") {
        EXPECT_FALSE(marked) << name;
        EXPECT_FALSE(e.contains("aes")) << name;
        continue;
      }
      EXPECT_TRUE(marked) << name;
      if (c.strength == 0) {
        EXPECT_TRUE(e["check_byte_ok"].get<bool>()) << name;
        EXPECT_EQ(e["need"], 20) << name;
        continue;
      }
      // AES entries need version 5.1 and show method 99 in the header; the real compression method
      // moves into the AES extra field. With vendor version 2 the CRC is written as 0, and the
      // authentication code protects the data instead.
      EXPECT_EQ(e["need"], 51) << name;
      EXPECT_EQ(e["method"], 99) << name;
      EXPECT_EQ(e["crc"], 0) << name;
      EXPECT_EQ(e["aes"]["vendor_version"], 2) << name;
      EXPECT_EQ(e["aes"]["strength"], c.strength) << name;
      // The salt takes 4 * (strength + 1) bytes, then come 2 bytes of password check and 10 of
      // authentication code. This gives 20, 24 and 28 bytes for strengths 1, 2 and 3.
      EXPECT_EQ(e["aes_overhead"], 4 * (c.strength + 1) + 12) << name;
    }
    const nlohmann::json* one = EntryNamed(report, "in/one.bin");
    ASSERT_NE(one, nullptr);
    if (c.strength == 3) {
      // One byte of data plus 28 bytes of AES-256 overhead. Deflate cannot shrink a single byte,
      // so the method inside is 0, stored.
      EXPECT_EQ((*one)["csize"], 29);
      EXPECT_EQ((*one)["aes"]["method"], 0);
    }
    if (c.strength == 0) {
      // Traditional encryption puts a 12-byte header before the one byte of data.
      EXPECT_EQ((*one)["csize"], 13);
    }
  }
}

TEST(ZipWriterInterop, SaltsDifferPerBuildAndAnEmptyPasswordWritesPlainEntries) {
  const std::string dir = testenv::MakeTempDir("zipwsalt");
  Put(dir + "/a.txt", TextBytes(5000));
  // The two builds have the same source, password and settings, so a difference between the
  // archives has to come from the random salt.
  ASSERT_EQ(Pack(dir, dir + "/1.zip", "--encrypt aes256 --password pw a.txt").exitCode, 0);
  ASSERT_EQ(Pack(dir, dir + "/2.zip", "--encrypt aes256 --password pw a.txt").exitCode, 0);
  const nlohmann::json r1 = Check(dir + "/1.zip", "pw"), r2 = Check(dir + "/2.zip", "pw");
  ASSERT_EQ(r1["entries"].size(), 1u);
  ASSERT_EQ(r2["entries"].size(), 1u);
  EXPECT_NE(r1["entries"][0]["salt"], r2["entries"][0]["salt"]);
  EXPECT_NE(Get(dir + "/1.zip"), Get(dir + "/2.zip"));

  ASSERT_EQ(Pack(dir, dir + "/plain.zip", "--encrypt aes256 --password '' a.txt").exitCode, 0);
  int rc = -1;
  const nlohmann::json plain = Check(dir + "/plain.zip", "", dir, &rc);
  EXPECT_EQ(rc, 0) << plain["errors"].dump();
  // Encryption was asked for, yet bit 0 is clear and the method below is plain deflate instead of
  // 99.
  EXPECT_EQ(plain["entries"][0]["flags"], 0x0800);
  EXPECT_EQ(plain["entries"][0]["method"], 8);
}

TEST(ZipWriterInterop, SplitVolumesAreFilledAndReadAsOneSet) {
  const std::string dir = testenv::MakeTempDir("zipwsplit");
  mkdir((dir + "/in").c_str(), 0755);
  Put(dir + "/in/big.txt", TextBytes(9 << 20));
  Put(dir + "/in/random.bin", RandomBytes(2500000, 4));
  // The sizes grow from 30000 to 68883 bytes, so local headers fall at uneven places relative to
  // the volume ends. With random.bin the data that cannot shrink is 4477660 bytes, more than four
  // volumes of 1048576.
  for (int i = 0; i < 40; ++i) Put(dir + "/in/s" + std::to_string(i) + ".bin", RandomBytes(30000 + 997 * i, 10 + i));
  const PackRun run = Pack(dir, dir + "/set.zip", "--split 1048576 in");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The first volume of a split set opens with this signature. It is set.z01; the last volume
  // carries the name set.zip.
  EXPECT_EQ(Get(dir + "/set.z01").substr(0, 4), std::string("PK\x07\x08", 4));
  int rc = -1;
  const nlohmann::json report = Check(dir + "/set.zip", "", dir, &rc);
  EXPECT_EQ(rc, 0) << report["errors"].dump();  // also: no local header crosses a volume
  ASSERT_TRUE(report["zip64_end"].is_object());
  const auto& sizes = report["volumes"];
  ASSERT_GE(sizes.size(), 4u);
  // A volume ends short only where the next local header would not have fitted.
  for (size_t v = 0; v + 1 < sizes.size(); ++v) {
    if (sizes[v] == 1048576) continue;
    bool headerStartsNext = false;
    for (const auto& e : report["entries"])
      if (e["disk"] == v + 1 && e["offset"] == 0) headerStartsNext = true;
    EXPECT_TRUE(headerStartsNext) << "volume " << v << " is " << sizes[v] << " bytes";
  }
  EXPECT_EQ(RunQuiet("7z t " + Quote(dir + "/set.zip")), 0);

  // unzip reads a set only once zip has joined it; zip 3.0 joins entries that span at most
  // one volume boundary, so this set holds only entries under a volume's size.
  mkdir((dir + "/small").c_str(), 0755);
  // Twelve random files of 400000 bytes make 4.8 MB, so the set has several volumes, and an entry
  // smaller than a volume crosses one boundary at most.
  for (int i = 0; i < 12; ++i) Put(dir + "/small/r" + std::to_string(i) + ".bin", RandomBytes(400000, 60 + i));
  ASSERT_EQ(Pack(dir, dir + "/two.zip", "--split 1048576 small").exitCode, 0);
  EXPECT_EQ(RunQuiet("7z t " + Quote(dir + "/two.zip")), 0);
  // Split size 0 tells zip to write the set out again as a single archive.
  ASSERT_EQ(RunQuiet("cd " + Quote(dir) + " && zip -s 0 two.zip --out joined.zip"), 0);
  EXPECT_EQ(RunQuiet("unzip -tq " + Quote(dir + "/joined.zip")), 0);
}

// The output has no extension, so the last dot of its path belongs to the folder. Cutting the path
// at that dot would place volumes named my.z01 beside the folder, which the second listing would
// show.
TEST(ZipWriterInterop, FolderDotDoesNotCutTheVolumeNames) {
  const std::string dir = testenv::MakeTempDir("zipwdot");
  mkdir((dir + "/my.dir").c_str(), 0755);
  Put(dir + "/r.bin", RandomBytes(300000, 9));
  ASSERT_EQ(Pack(dir, dir + "/my.dir/archive", "--split 131072 r.bin").exitCode, 0);
  const std::vector<std::string> names = Listing(dir + "/my.dir");
  // 300000 random bytes fill two volumes of 131072 and part of a third, and the last one keeps the
  // plain output name.
  EXPECT_EQ(names, (std::vector<std::string>{"archive", "archive.z01", "archive.z02"}));
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"my.dir", "r.bin"}));
}

TEST(ZipWriterInterop, Zip64EntriesPastFourGigabytesPassTheTesters) {
  const std::string dir = testenv::MakeTempDir("zipw64");
  // 4112 MiB, or 4311744512 bytes, which no longer fits a 32-bit size field.
  const uint64_t size = (4096ull + 16) << 20;
  Put(dir + "/sparse.bin", "");
  // truncate extends the file without writing, so it reads as zeros and takes hardly any disk
  // space.
  ASSERT_EQ(truncate((dir + "/sparse.bin").c_str(), static_cast<off_t>(size)), 0);
  Put(dir + "/small.txt", "behind the big one\n");
  // Stored, the zeros push the archive itself past 4 GiB. Deflated, they shrink to a small part of
  // that, so the big entry needs Zip64 for its uncompressed size while the offsets stay low.
  struct Case {
    const char* args;
    bool stored;
  } cases[] = {{"--level 0 --threads 1", true}, {"--level 1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string archive = dir + "/z.zip";
    ASSERT_EQ(Pack(dir, archive, std::string(c.args) + " sparse.bin small.txt").exitCode, 0);
    EXPECT_EQ(RunQuiet("7z t " + Quote(archive)), 0);
    EXPECT_EQ(RunQuiet("unzip -tq " + Quote(archive)), 0);
    int rc = -1;
    const nlohmann::json report = Check(archive, "", dir, &rc);
    EXPECT_EQ(rc, 0) << report["errors"].dump();
    const nlohmann::json* big = EntryNamed(report, "sparse.bin");
    const nlohmann::json* small = EntryNamed(report, "small.txt");
    ASSERT_TRUE(big && small);
    EXPECT_TRUE((*big)["zip64"].get<bool>());
    EXPECT_TRUE((*big)["local_zip64"].get<bool>());
    // Version 4.5 is the first that knows Zip64.
    EXPECT_EQ((*big)["need"], 45);
    EXPECT_EQ((*big)["usize"], size);
    if (c.stored) {
      // Written after 4 GiB: Zip64 for its offset alone.
      EXPECT_GE((*small)["offset"].get<uint64_t>(), 0xFFFFFFFFull);
      EXPECT_TRUE((*small)["zip64"].get<bool>());
      EXPECT_TRUE((*small)["local_zip64"].get<bool>());
      EXPECT_TRUE(report["zip64_end"].is_object());
    }
    // Frees the space, over 4 GiB in the stored case, before the next round.
    unlink(archive.c_str());
  }
}

// An entry whose deflated data passes the 64 MiB held in memory goes through the spill file,
// which is read back to be written (and, with AES, to be encrypted in place).
TEST(ZipWriterInterop, EntriesWhoseDataPassesTheMemoryLimitAreWrittenWhole) {
  const std::string dir = testenv::MakeTempDir("zipwspill");
  // 200 MB of sixteen letters at random: deflate halves it, well past 64 MiB.
  std::string text(200u * 1000 * 1000, '\0');
  // The state must not be zero: shifts and xors would keep it there, and the text would be one
  // repeated letter.
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < text.size(); i += 16) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Each 64-bit value yields 16 letters of 4 bits. A letter fills 8 bits in the text but carries
    // 4, so deflate can get to about 100 MB and not much lower. The test on i + k guards a length
    // that is no multiple of 16.
    for (size_t k = 0; k < 16 && i + k < text.size(); ++k) text[i + k] = "abcdefghijklmnop"[(x >> (4 * k)) & 15];
  }
  Put(dir + "/big.txt", text);
  text.clear();
  // clear alone keeps the capacity, so this asks for the 200 MB back before the packer starts.
  text.shrink_to_fit();
  struct Case {
    const char* args;
    const char* password;
  } cases[] = {{"--level 1", ""}, {"--level 1 --encrypt aes256 --password spill", "spill"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string archive = dir + "/big.zip";
    const PackRun run = Pack(dir, archive, std::string(c.args) + " big.txt");
    ASSERT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.result, "0x00000000");
    struct stat st {};
    ASSERT_EQ(stat(archive.c_str(), &st), 0);
    // The bounds are 67108864 and 157286400 bytes. About 100 MB lies between them, while a stored
    // entry would be 200 MB and fail the upper one.
    EXPECT_GT(st.st_size, 64 << 20);
    EXPECT_LT(st.st_size, 150 << 20);  // deflated, not stored
    const std::string p = *c.password ? std::string(" -p") + c.password : std::string();
    EXPECT_EQ(RunQuiet("7z t" + p + " " + Quote(archive)), 0);
    if (!*c.password) {
      EXPECT_EQ(RunQuiet("unzip -tq " + Quote(archive)), 0);
    }
    unlink(archive.c_str());
  }
}

// Entries carry their Unix mode (made by Unix, the mode above the DOS attributes), so the
// peers restore it on extraction.
TEST(ZipWriterInterop, ModesOfFilesAndFoldersAreRestoredByThePeers) {
  const std::string dir = testenv::MakeTempDir("zipwmode");
  const std::string in = dir + "/in";
  mkdir(in.c_str(), 0755);
  struct Case {
    const char* name;
    mode_t mode;
    bool folder;
  } cases[] = {{"run.sh", 0755, false}, {"private.txt", 0600, false}, {"locked.txt", 0444, false},
               {"shared", 0750, true}};
  for (const Case& c : cases) {
    const std::string path = in + "/" + c.name;
    if (c.folder) mkdir(path.c_str(), 0755);
    else Put(path, std::string("mode of ") + c.name);
    // chmod is needed because the umask trims the modes given at creation. It also has to follow
    // Put, since locked.txt becomes read-only.
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
  }
  ASSERT_EQ(Pack(dir, dir + "/m.zip", "in").exitCode, 0);
  int rc = -1;
  const nlohmann::json report = Check(dir + "/m.zip", "", dir, &rc);
  for (const Case& c : cases) {
    const nlohmann::json* e = EntryNamed(report, std::string("in/") + c.name + (c.folder ? "/" : ""));
    ASSERT_NE(e, nullptr) << c.name;
    // The high byte of the "made by" field names the system, and 3 is Unix.
    EXPECT_EQ((*e)["made"].get<int>() >> 8, 3) << c.name;
    // The upper 16 bits hold the file type together with the permissions: run.sh gives 0100755
    // (0x81ED) and the folder shared gives 040750 (0x41E8).
    EXPECT_EQ((*e)["attr"].get<uint32_t>() >> 16, (c.folder ? S_IFDIR : S_IFREG) | c.mode) << c.name;
  }
  for (const char* tool : {"unzip -q", "bsdtar -xf"}) {
    SCOPED_TRACE(tool);
    const std::string x = dir + "/x";
    // Both tools extract into the same path, so the first one's files must go or the second would
    // be judged by their modes.
    RunQuiet("rm -rf " + Quote(x));
    mkdir(x.c_str(), 0755);
    ASSERT_EQ(RunQuiet("cd " + Quote(x) + " && " + tool + " " + Quote(dir + "/m.zip")), 0);
    for (const Case& c : cases) {
      struct stat st {};
      ASSERT_EQ(stat((x + "/in/" + c.name).c_str(), &st), 0) << c.name;
      // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
      EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
    }
  }
}
