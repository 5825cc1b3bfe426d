// The ZIP writer's parts on their own: hashes and key derivation against OpenSSL, the
// WinZip counter mode, the chunked deflate of large files, the walk and its filter,
// DOS times and thread counts, and the creator's input lists.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "archive/writers/archive_creator.h"
#include "archive/writers/writer_hashes.h"
#include "archive/writers/zip_crypt.h"
#include "archive/writers/zip_output.h"
#include "archive/writers/zip_writer.h"
#include "tests/archive/vzl_handles.h"
#include "tests/archive/zip_writer_fixtures.h"
#include "tests/support/test_env.h"

using namespace VrellZip;
using namespace zipwtest;
using vzltest::W;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The window bits of -15 select raw deflate, with no zlib header or trailer, which is the form a
// ZIP entry holds. The whole stream is inflated in one call into 64 MiB, so a larger result, or a
// stream without its final block, gives the text "inflate failed" and makes the caller's
// comparison fail.
std::string Inflate(const std::vector<uint8_t>& data) {
  z_stream z{};
  inflateInit2(&z, -15);
  std::string out(64 << 20, '\0');
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = inflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return r == Z_STREAM_END ? out : std::string("inflate failed");
}

// ForEach hands the payload over in pieces; they are joined here in order, so that a test can
// inflate or search the payload as one block.
std::vector<uint8_t> PayloadOf(const PreparedEntry& p) {
  std::vector<uint8_t> out;
  p.payload.ForEach([&](const uint8_t* d, size_t n) {
    out.insert(out.end(), d, d + n);
    return true;
  });
  return out;
}

}  // namespace

TEST(ZipWriterParts, Sha1HmacAndPbkdf2MatchOpenSsl) {
  // The lengths sit around the 64-byte block. SHA-1 appends a 0x80 byte and an 8-byte length, so
  // 55 bytes still pad into one block (55 + 1 + 8 = 64), while 56 need a second one.
  for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 1000u}) {
    const std::string data = RandomBytes(length, static_cast<uint32_t>(length));
    Sha1Hasher h;
    // The data goes in as two halves, so the hasher has to carry an unfinished block from one call
    // to the next: 65 bytes arrive as 32 and 33.
    h.Update(reinterpret_cast<const uint8_t*>(data.data()), data.size() / 2);
    h.Update(reinterpret_cast<const uint8_t*>(data.data()) + data.size() / 2, data.size() - data.size() / 2);
    uint8_t ours[20], theirs[20];
    h.Finish(ours);
    SHA1(reinterpret_cast<const uint8_t*>(data.data()), data.size(), theirs);
    EXPECT_EQ(0, std::memcmp(ours, theirs, 20)) << length;
  }
  // HMAC pads a key of up to 64 bytes with zeros and hashes a longer one first, so 64 and 65 take
  // different paths. Length 0 is the empty key.
  for (size_t keyLength : {0u, 20u, 64u, 65u, 200u}) {
    const std::string key = RandomBytes(keyLength, 99);
    const std::string data = RandomBytes(300, 98);
    HmacSha1 mac;
    mac.SetKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    uint8_t ours[20], theirs[20];
    unsigned n = 0;
    for (int twice = 0; twice < 2; ++twice) {  // the keyed states are reused
      mac.Compute(reinterpret_cast<const uint8_t*>(data.data()), data.size(), ours);
      HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const uint8_t*>(data.data()),
           data.size(), theirs, &n);
      EXPECT_EQ(0, std::memcmp(ours, theirs, 20)) << keyLength;
    }
  }
  // The output lengths are those of WinZip AES: two keys and a two-byte check value, such as 2 *
  // 16 + 2 = 34. None is a multiple of the 20-byte digest, so the last block is always cut: 34
  // takes 20 bytes of the first and 14 of the second.
  struct Case {
    size_t password, salt, out;
  } cases[] = {{8, 8, 34}, {100, 16, 66}, {0, 12, 50}, {64, 16, 66}};
  for (const Case& c : cases) {
    const std::string pw = RandomBytes(c.password, 5), salt = RandomBytes(c.salt, 6);
    std::vector<uint8_t> ours(c.out), theirs(c.out);
    EXPECT_TRUE(DerivePbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(pw.data()), pw.size(),
                                     reinterpret_cast<const uint8_t*>(salt.data()), salt.size(), 1, ours.data(), c.out));
    // The reference runs 1000 rounds, the count the WinZip format fixes. Equal output therefore
    // holds DerivePbkdf2HmacSha1 to 1000 as well; the 1 passed to it above is not the round count.
    PKCS5_PBKDF2_HMAC_SHA1(pw.data(), static_cast<int>(pw.size()), reinterpret_cast<const uint8_t*>(salt.data()),
                           static_cast<int>(salt.size()), 1000, static_cast<int>(c.out), theirs.data());
    EXPECT_EQ(ours, theirs) << c.password << " " << c.out;
  }
}

TEST(ZipWriterParts, WinZipCounterCountsLittleEndianFromOne) {
  const std::string key = RandomBytes(16, 1);
  // Counter mode XORs its key stream onto the data, so encrypting zeros leaves the bare key
  // stream, ready to be compared.
  std::vector<uint8_t> data(40, 0);
  ASSERT_TRUE(WinZipAesCtrEncrypt(reinterpret_cast<const uint8_t*>(key.data()), 16, data.data(), data.size()));
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const uint8_t*>(key.data()), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  // Three 16-byte counter blocks, holding 1, 2 and 3 with the lowest byte first. Encrypting them
  // in ECB mode gives the expected key stream; 40 bytes of data use two blocks and the first half
  // of the third.
  uint8_t counters[48] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  uint8_t stream[48];
  int n = 0;
  EVP_EncryptUpdate(ctx, stream, &n, counters, 48);
  EVP_CIPHER_CTX_free(ctx);
  EXPECT_EQ(0, std::memcmp(data.data(), stream, 40));
  // The stream cipher gives the same bytes in pieces of any size.
  std::vector<uint8_t> header;
  std::wstring error;
  // A constant random source gives both ciphers the same random bytes, without which their output
  // could not be compared.
  SetZipRandomSource([](uint8_t* p, size_t n) {
    std::memset(p, 7, n);
    return true;
  });
  auto a = EntryCipher::Create(4, "pw", 0, header, error);
  auto b = EntryCipher::Create(4, "pw", 0, header, error);
  // The source is reset before the assertion, because ASSERT_TRUE leaves the test on failure and
  // would otherwise keep the constant source in place for later tests.
  SetZipRandomSource(nullptr);
  ASSERT_TRUE(a && b);
  std::vector<uint8_t> whole = Bytes(RandomBytes(100000, 3)), pieces = whole;
  a->Apply(whole.data(), whole.size());
  for (size_t at = 0; at < pieces.size();) {
    // The steps come out as 1, 2, 4 and so on up to 32768, then the last 34465 bytes. After the
    // first, each piece starts at an offset one below a power of two (1, 3, 7, 15...), which is
    // never a multiple of 16, so the cipher has to resume inside a key stream block.
    const size_t step = std::min<size_t>(pieces.size() - at, 1 + at % 70001);
    b->Apply(pieces.data() + at, step);
    at += step;
  }
  EXPECT_EQ(whole, pieces);
  // The authentication code must not depend on the piece sizes either, so both ciphers are
  // finished and their 10-byte codes compared.
  uint8_t ca[10], cb[10];
  a->Finish(ca);
  b->Finish(cb);
  EXPECT_EQ(0, std::memcmp(ca, cb, 10));
}

TEST(ZipWriterParts, LargeFilesAreChunkedIntoOneStream) {
  const std::string dir = testenv::MakeTempDir("zipwchunks");
  // A chunk holds 4 MiB, that is 4194304 bytes. A file of just that size is one chunk and has no
  // inner flush; one more byte starts a second chunk, and 9000000 bytes take three.
  struct Case {
    size_t size;
    bool syncFlushInside;
  } cases[] = {{4194304, false}, {4194305, true}, {9000000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string text = TextBytes(c.size);
    Put(dir + "/f.txt", text);
    ZipRun run;
    run.level = 5;
    ZipEntry e;
    e.sourcePath = dir + "/f.txt";
    e.name = "f.txt";
    e.size = c.size;
    const PreparedEntry p = PrepareLargeZipEntry(e, run);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(p.method, 8);
    EXPECT_EQ(p.crc32, crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    const std::vector<uint8_t> payload = PayloadOf(p);
    EXPECT_EQ(p.storedSize, payload.size());
    EXPECT_EQ(Inflate(payload), text);
    // The counter runs in source bytes, not in compressed ones, so it ends at the file's size.
    EXPECT_EQ(run.bytesChunked.load(), c.size);
    // A sync flush leaves 00 00 FF FF where the first chunk ends.
    const uint8_t flush[4] = {0, 0, 0xFF, 0xFF};
    bool found = false;
    for (size_t i = 0; i + 4 <= payload.size(); ++i)
      if (std::memcmp(payload.data() + i, flush, 4) == 0) found = true;
    EXPECT_EQ(found, c.syncFlushInside);
  }
  // Random bytes are stored, streamed from the source, with the CRC of the whole file.
  const std::string random = RandomBytes(5000000, 4);
  Put(dir + "/r.bin", random);
  ZipRun run;
  ZipEntry e;
  e.sourcePath = dir + "/r.bin";
  e.name = "r.bin";
  e.size = random.size();
  const PreparedEntry p = PrepareLargeZipEntry(e, run);
  EXPECT_EQ(p.method, 0);
  EXPECT_TRUE(p.streamFromSource);
  EXPECT_EQ(p.payload.Size(), 0u);
  EXPECT_EQ(p.crc32, crc32(0, reinterpret_cast<const Bytef*>(random.data()), static_cast<uInt>(random.size())));
}

TEST(ZipWriterParts, WholeFilePreparationProbesOnlyPastFourKilobytes) {
  const std::string dir = testenv::MakeTempDir("zipwprobe");
  // The sizes lie on either side of 4096 bytes. Random data is stored and the run of one letter is
  // deflated. A single "x" would grow to three bytes as deflate, so it is stored, as is the empty
  // file.
  struct Case {
    std::string bytes;
    uint16_t method;
  } cases[] = {{RandomBytes(4097, 1), 0}, {std::string(4096, 'a'), 8}, {"x", 0}, {"", 0}};
  for (const Case& c : cases) {
    Put(dir + "/f", c.bytes);
    ZipRun run;
    ZipEntry e;
    e.sourcePath = dir + "/f";
    e.name = "f";
    e.size = c.bytes.size();
    const PreparedEntry p = PrepareZipEntry(e, run);
    EXPECT_EQ(p.method, c.method) << c.bytes.size();
    EXPECT_EQ(p.uncompressedSize, c.bytes.size());
  }
  // An empty file is never encrypted.
  Put(dir + "/f", "");
  ZipRun run;
  // Encryption and password are both set, so the missing encryption below can come only from the
  // file being empty.
  run.encryption = 4;
  run.password = "pw";
  ZipEntry e;
  e.sourcePath = dir + "/f";
  e.name = "f";
  const PreparedEntry p = PrepareZipEntry(e, run);
  EXPECT_EQ(p.encryption, 0);
  EXPECT_TRUE(p.encryptionHeader.empty());
}

TEST(ZipWriterParts, WalkPutsFoldersBeforeTheirContentsAndTheFilterDropsSideFiles) {
  const std::string dir = testenv::MakeTempDir("zipwwalk");
  mkdir((dir + "/photos").c_str(), 0755);
  mkdir((dir + "/photos/sub").c_str(), 0755);
  Put(dir + "/photos/a.jpg", "a");
  Put(dir + "/photos/sub/b.png", "b");
  Put(dir + "/THUMBS.DB", "t");
  std::vector<ZipEntry> entries;
  uint64_t total = 0;
  std::atomic<bool> cancel{false};
  // The trailing slash does not cost the folder its name: entries start with "photos/". The inputs
  // keep their order, and the missing path adds no entry and does not stop the walk. THUMBS.DB is
  // still listed, because the walk itself does not filter; IsJunkEntry decides that separately.
  EnumerateInputs({W(dir + "/photos/"), W(dir + "/THUMBS.DB"), W(dir + "/missing")}, entries, total, cancel, nullptr);
  std::vector<std::string> names;
  for (const auto& x : entries) names.push_back(x.name);
  EXPECT_EQ(names, (std::vector<std::string>{"photos/", "photos/a.jpg", "photos/sub/", "photos/sub/b.png", "THUMBS.DB"}));
  // One byte from each of the three files; folders add nothing.
  EXPECT_EQ(total, 3u);
  // The rules behind the table: Thumbs.db and desktop.ini match in any letter case, the "._"
  // prefix counts for files but not for a folder, and __MACOSX has to be a whole path component,
  // so "x__MACOSX" stays.
  struct Junk {
    const char* name;
    bool folder;
    bool junk;
  } junk[] = {{"a/Thumbs.db", false, true}, {"a/._x.jpg", false, true}, {"a/_x.jpg", false, false},
              {"__MACOSX/", true, true},    {"a/__MACOSX/b", false, true}, {"a/x__MACOSX/b", false, false},
              {"desktop.INI", false, true}, {"a/._/", true, false}};
  for (const Junk& j : junk) {
    ZipEntry e;
    e.name = j.name;
    e.isDirectory = j.folder;
    EXPECT_EQ(IsJunkEntry(e), j.junk) << j.name;
  }
}

TEST(ZipWriterParts, DosTimesClampAndThreadCountsFollowTheirRules) {
  const char* oldTz = getenv("TZ");
  // The value is copied because the pointer from getenv may no longer hold once setenv changes the
  // variable.
  const std::string savedTz = oldTz ? oldTz : "";
  // DOS times are local times, so the zone is pinned to UTC to make the expected values the same
  // on each machine. tzset makes the C library take up the change.
  setenv("TZ", "UTC", 1);
  tzset();
  uint16_t date = 0, time = 0;
  // 1970 lies before the first DOS year and is raised to 1980-01-01 00:00. A DOS date holds the
  // year since 1980 from bit 9, the month from bit 5 and the day below it.
  DosDateTimeFromFileTime(FileTimeFromUnix(0, 0), date, time);
  EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(time, 0);
  DosDateTimeFromFileTime(FileTimeFromUnix(4354819200ll, 0), date, time);  // 2108-01-01
  // The year field has seven bits. 2108 would need 128, so the year stays at 127, which is 2107.
  EXPECT_EQ(date >> 9, 127);
  DosDateTimeFromFileTime(FileTimeFromUnix(1700000001, 0), date, time);  // 2023-11-14 22:13:21
  EXPECT_EQ(date, ((2023 - 1980) << 9) | (11 << 5) | 14);
  // DOS seconds count in steps of two, so 21 seconds are stored as 10.
  EXPECT_EQ(time, (22 << 11) | (13 << 5) | 10);
  if (oldTz) setenv("TZ", savedTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  // A request is capped at 32 threads and a smaller one is taken as it is. Zero leaves the choice
  // to the function, which must still give at least one.
  EXPECT_EQ(ZipThreadCount(100), 32);
  EXPECT_EQ(ZipThreadCount(3), 3);
  EXPECT_GE(ZipThreadCount(0), 1);
  // Only a dot in the last path component starts an extension; the one in "my.dir" must not cut
  // the path.
  EXPECT_EQ(ZipVolumeWriter::BasePath(L"/a/my.dir/archive"), L"/a/my.dir/archive");
  EXPECT_EQ(ZipVolumeWriter::BasePath(L"/a/b/x.zip"), L"/a/b/x");
}

TEST(ZipWriterParts, CreatorInputsTrimNestAndSkip) {
  const std::string dir = testenv::MakeTempDir("zipwinputs");
  mkdir((dir + "/a").c_str(), 0755);
  mkdir((dir + "/ab").c_str(), 0755);
  mkdir((dir + "/a/.git").c_str(), 0755);
  mkdir((dir + "/a/x.git").c_str(), 0755);
  Put(dir + "/a/b.jpg", "b");
  Put(dir + "/a/.git/obj", "o");
  Put(dir + "/a/x.git/kept", "k");
  Put(dir + "/a/._p.jpg", "p");
  Put(dir + "/ab/c.jpg", "c");
  Put(dir + "/Thumbs.db", "t");
  ArchiveCreator creator;
  auto& impl = creator.impl();
  // Trailing slashes are trimmed, and b.jpg is dropped since it lies inside the folder already
  // listed. "ab" only shares its first letter with "a", so the nesting check has to respect the
  // separator. The missing path is skipped, while Thumbs.db stays an input although it yields no
  // entry.
  impl.AddInputPath(W(dir + "/a//"));
  impl.AddInputPath(W(dir + "/a/b.jpg"));
  impl.AddInputPath(W(dir + "/ab"));
  impl.AddInputPath(W(dir + "/missing"));
  impl.AddInputPath(W(dir + "/Thumbs.db"));
  EXPECT_EQ(impl.inputs, (std::vector<std::wstring>{W(dir + "/a"), W(dir + "/ab"), W(dir + "/Thumbs.db")}));
  std::set<std::wstring> names, folders;
  // Only the exact folder name .git hides a folder and its contents, so x.git is kept. The "._"
  // file is left out too.
  for (const auto& e : impl.entries) (e.isDirectory ? folders : names).insert(e.archiveName);
  EXPECT_EQ(names, (std::set<std::wstring>{L"a/b.jpg", L"a/x.git/kept", L"ab/c.jpg"}));
  // Folders are entries too (empty ones are kept); the marked one is not.
  EXPECT_EQ(folders, (std::set<std::wstring>{L"a", L"a/x.git", L"ab"}));
  EXPECT_EQ(impl.totalBytes, 3u);
  ArchiveCreator flat;
  // With false, the folder is recorded as an input but not walked yet, so there are no entries
  // until Create refreshes them.
  flat.impl().AddInputDirectory(W(dir + "/a"), false);
  EXPECT_TRUE(flat.impl().entries.empty());
  EXPECT_EQ(flat.impl().inputs.size(), 1u);
  ArchiveCreateSettings s;
  s.outputPath = W(dir + "/x.7z");
  s.format = kCreate7z;
  EXPECT_EQ(flat.Create(s, nullptr), kCreateOk) << ToUtf8(flat.LastError());
  EXPECT_FALSE(flat.impl().entries.empty());  // the refresh walked the folder
  struct stat st {};
  EXPECT_EQ(::stat((dir + "/x.7z").c_str(), &st), 0);
  ArchiveCreator none;
  // The settings still carry a valid output path here, so the result can come only from the empty
  // input list. Below it is the reverse: inputs are there and the path is empty.
  EXPECT_EQ(none.Create(s, nullptr), kCreateNoFiles);
  EXPECT_EQ(none.LastError(), L"Compress.NoFiles");
  s.outputPath.clear();
  EXPECT_EQ(flat.Create(s, nullptr), kCreateNoOutputPath);
}

TEST(ZipWriterParts, ChunkThreadsShareOneSyncFlushedStream) {
  const std::string dir = testenv::MakeTempDir("zipwpchunks");
  // One byte past 9 MiB splits into chunks of 4 MiB, 4 MiB and 1 MiB plus a byte.
  const std::string text = TextBytes((9 << 20) + 1);
  Put(dir + "/f.txt", text);
  ZipRun run;
  run.level = 5;
  run.threads = 4;
  run.freeSlots = 3;
  ZipEntry e;
  e.sourcePath = dir + "/f.txt";
  e.name = "f.txt";
  e.size = text.size();
  const PreparedEntry p = PrepareLargeZipEntry(e, run);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.freeSlots, 3);  // the chunk threads gave their slots back
  EXPECT_EQ(p.method, 8);
  EXPECT_EQ(p.crc32, crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  const std::vector<uint8_t> payload = PayloadOf(p);
  EXPECT_EQ(Inflate(payload), text);
  // Each chunk but the last ends in a sync flush, and the last one closes the stream, so three
  // chunks make two joins.
  int joins = 0;
  const uint8_t flush[4] = {0, 0, 0xFF, 0xFF};
  for (size_t i = 0; i + 4 <= payload.size(); ++i)
    if (std::memcmp(payload.data() + i, flush, 4) == 0) ++joins;
  EXPECT_EQ(joins, 2);
}

namespace {
// Linux keeps one directory per live thread of the process here, so the count includes the calling
// thread.
size_t TaskCount() {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}
}  // namespace

TEST(ZipWriterParts, CompressionThreadsStayWithinTheRunsCount) {
  const std::string dir = testenv::MakeTempDir("zipwbudget");
  const std::string text = TextBytes(64 << 20);
  for (int i = 0; i < 4; ++i) Put(dir + "/t" + std::to_string(i) + ".txt", text);
  // Taken before any run starts, so that later counts less this one give the threads a run has
  // added.
  const size_t before = TaskCount();
  struct Case {
    std::vector<std::string> files;
    size_t peakAtLeast;
  } cases[] = {{{"t0.txt"}, 4}, {{"t0.txt", "t1.txt", "t2.txt", "t3.txt"}, 4}};
  for (const Case& c : cases) {
    std::vector<std::wstring> inputs;
    for (const auto& f : c.files) inputs.push_back(W(dir + "/" + f));
    std::atomic<size_t> peak{0};
    ArchiveCreateSettings s;
    s.outputPath = W(dir + "/out.zip");
    std::wstring error;
    ASSERT_TRUE(CreateZipArchive(
        inputs, s, 1, 4,
        [&](uint64_t, uint64_t, uint64_t, uint64_t, const std::wstring&) {
          const size_t now = TaskCount() - before;
          // Raises the peak without a lock. When another thread has changed it first, the failed
          // exchange loads the new peak into seen, and the loop ends once that is no lower than
          // now.
          for (size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
          }
          return true;
        },
        &error, L"", 0, 0, nullptr))
        << ToUtf8(error);
    // Besides the caller: the writer and at most four compression threads.
    EXPECT_LE(peak.load(), 5u) << c.files.size();
    EXPECT_GE(peak.load(), c.peakAtLeast) << c.files.size();  // a lone large file still uses them all
    int rc = -1;
    const nlohmann::json report = Check(dir + "/out.zip", "", dir, &rc);
    EXPECT_EQ(rc, 0) << report["errors"].dump();
  }
}
