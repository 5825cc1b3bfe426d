// EGG entry data: every method under every cipher through the library's tool, solid
// archives, the parallel and sequential extraction paths with their conflicts and strip
// prefix, the staged output, and hostile blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/common/text.h"
#include "archive/readers/egg_cipher.h"
#include "archive/readers/egg_codecs.h"
#include "archive/readers/egg_decoder.h"
#include "tests/archive/egg_fixtures.h"
#include "tests/archive/vzl_handles.h"
#include "tests/archive/shell.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using namespace readertest;
using VrellZip::ConflictAction;
using VrellZip::EggDecoder;
using VrellZip::ExtractResult;

namespace {

namespace fs = std::filesystem;

using vzltest::W;
using ziptest::ReadFile;
using ziptest::WriteInto;

// Bytes that compress, with enough variety to need real matches.
Bytes Sample(size_t n, unsigned seed) {
  Bytes s;
  // The sequence depends on the seed alone, so a test can build the same bytes again for
  // comparison. The + 1 keeps seed 0 from starting at zero, and the unsigned arithmetic wraps by
  // design.
  uint32_t x = seed * 2654435761u + 1;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    // The top four bits run from 0 to 15, so 5 draws in 16 add a repeating word with a varying
    // number and the others add one byte taken from bits 16 to 23.
    if ((x >> 28) < 5) {
      s += "pellavo-" + std::to_string(x % 97);
    } else {
      s.push_back(static_cast<char>(x >> 16));
    }
  }
  // The last word can overshoot: at 55 of 58 bytes, "pellavo-12" makes 65, and the cut brings it
  // back to exactly n.
  s.resize(n);
  return s;
}

const char* kPassword = "h\xEB\xA6\xBF" "secret";  // UTF-8 on the command line, 949 bytes in the ciphers

// The name becomes both the archive's file name and its output folder, so it must differ between
// rows.
struct CipherCase {
  const char* name;
  EggCipherKind kind;
};
const CipherCase kCiphers[] = {{"plain", EggCipherKind::None},   {"zipcrypto", EggCipherKind::ZipCrypto},
                               {"aes128", EggCipherKind::Aes128}, {"aes256", EggCipherKind::Aes256},
                               {"lea128", EggCipherKind::Lea128}, {"lea256", EggCipherKind::Lea256}};

// The password as the ciphers see it: the system code page (949).
Bytes AnsiPassword() {
  // The fixtures encrypt with raw bytes while the decoder is given the wide password. Both must
  // end in the same code page bytes, or the derived keys would not match.
  std::string out;
  VrellZip::EncodeCodePage(W(kPassword), VrellZip::SystemAnsiCodePage(), out);
  return out;
}

// Entry m holds method m in two blocks of one cipher stream.
std::vector<EggEntrySpec> MethodEntries(EggCipherKind kind) {
  // The index of an entry equals its method, and tests rely on this when they pair entries[4] with
  // m4/data.bin or select index 2 for the folder m2.
  std::vector<EggEntrySpec> out;
  for (uint8_t m = 0; m <= 4; ++m) {
    EggEntrySpec e;
    e.name = "m" + std::to_string(m) + "/data.bin";
    e.method = m;
    // Sizes and seeds differ by method, so a mixed-up entry or piece shows in the comparison. For
    // m = 2 the pieces have 70026 and 1502 bytes, 71528 together.
    e.pieces = {Sample(70000 + 13 * m, m), Sample(1500 + m, 40 + m)};
    e.cipher = kind;
    e.password = AnsiPassword();
    e.fileTime = 133000000000000000ull + 10000000ull * m;
    out.push_back(e);
  }
  return out;
}

// The path is already quoted for the shell. Callers append the command and its arguments, each
// with a leading space, and quote those themselves where needed.
std::string Probe() { return ziptest::Quote(testtool::Program("vzl-probe")); }

}  // namespace

TEST(EggExtraction, EveryMethodUnderEveryCipherThroughTheProbe) {
  const std::string dir = testenv::MakeTempDir("eggx");
  for (const auto& c : kCiphers) {
    const auto entries = MethodEntries(c.kind);
    const std::string archive = WriteInto(dir, std::string(c.name) + ".egg", EggArchive(entries));
    const std::string pw = c.kind == EggCipherKind::None ? "" : std::string(" --password ") + ziptest::Quote(kPassword);
    int rc = -1;
    for (const auto& e : entries) {
      // The tool writes the entry itself to standard output, so the two pieces must come back
      // joined with nothing added. Comparing inside EXPECT_TRUE keeps a failure from printing some
      // 70000 binary bytes.
      EXPECT_TRUE(ziptest::Capture(Probe() + " x " + ziptest::Quote(archive) + " " + e.name + pw, &rc) ==
                  e.pieces[0] + e.pieces[1])
          << c.name << " " << e.name;
      EXPECT_EQ(rc, 0);
    }
    const std::string out = dir + "/" + c.name;
    EXPECT_EQ(ziptest::Capture(Probe() + " xall " + ziptest::Quote(archive) + " " + ziptest::Quote(out) + pw, &rc),
              "result 0x00000000\n")
        << c.name;
    for (const auto& e : entries) {
      EXPECT_TRUE(ReadFile(out + "/" + e.name) == e.pieces[0] + e.pieces[1]) << c.name << " " << e.name;
      struct stat st {};
      ASSERT_EQ(::stat((out + "/" + e.name).c_str(), &st), 0);
      // File times count 100 ns steps from 1601. Taking off the steps up to 1970 and dividing by
      // ten million gives Unix seconds: entry 0 becomes 1655526400 and entry 3 becomes 1655526403.
      EXPECT_EQ(static_cast<uint64_t>(st.st_mtim.tv_sec), (e.fileTime - 116444736000000000ull) / 10000000ull);
    }
    const std::string tested = ziptest::Capture(Probe() + " t " + ziptest::Quote(archive) + pw, &rc);
    EXPECT_EQ(rc, 0) << c.name << tested;
    EXPECT_NE(tested.find("\t0x00000000\t"), std::string::npos) << tested;
    if (c.kind == EggCipherKind::None) continue;
    // Wrong and missing passwords.
    EggDecoder d;
    ASSERT_EQ(d.Open(W(archive)), ExtractResult::Ok);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(d.ExtractToBuffer(1, bytes), ExtractResult::PasswordRequired) << c.name;
    EXPECT_EQ(d.ExtractAll(W(dir + "/none")), ExtractResult::PasswordRequired) << c.name;
    // The same open decoder takes a password after refusing without one, so no second open is
    // needed between attempts.
    d.SetPassword(L"wrong password");
    const ExtractResult wrong = d.ExtractToBuffer(1, bytes);
    // A wrong ZipCrypto password passes the one-byte check 1 time in 256; the CRC then fails.
    EXPECT_TRUE(wrong == ExtractResult::WrongPassword || wrong == ExtractResult::CrcError) << c.name;
    // The file path must give the same verdict as the buffer path for the same entry and password,
    // and must leave no partial output under the target name.
    EXPECT_EQ(d.ExtractToFile(1, W(dir + "/wrong.bin")), wrong) << c.name;
    EXPECT_FALSE(fs::exists(dir + "/wrong.bin"));
  }
}

TEST(EggExtraction, CipherStreamsContinueAcrossPiecesAndPasswordLimits) {
  // LEA in pieces of 5, 16 and 37 bytes gives the bytes of one piece; AES likewise.
  for (EggCipherKind kind : {EggCipherKind::Lea128, EggCipherKind::Lea256, EggCipherKind::Aes128}) {
    // 58 is 5 + 16 + 37, the piece sizes used below. Against 16-byte cipher blocks the cuts fall
    // at bytes 5 and 21, both inside a block, so a cipher that started a new block at each call
    // would go wrong from byte 5.
    const Bytes plain = Sample(58, 3);
    Bytes record;
    const Bytes sealed = EggEncrypt(kind, "pw", plain, 0, &record);
    VrellZip::EggEncryptionRecord rec;
    // The record is taken apart by position: the method in the first byte, the verifier in the
    // last two, and the salt in whatever lies between. A record of 11 bytes would thus give a salt
    // of 8.
    rec.method = static_cast<uint8_t>(record[0]);
    rec.salt.assign(record.begin() + 1, record.end() - 2);
    rec.verifier = {static_cast<uint8_t>(record[record.size() - 2]), static_cast<uint8_t>(record.back())};
    VrellZip::EggCipher one, pieces;
    ASSERT_TRUE(one.Init(rec.method, "pw", rec));
    ASSERT_TRUE(pieces.Init(rec.method, "pw", rec));
    EXPECT_TRUE(one.passwordOk);
    // Decrypt works in place and moves the cipher's state forward, so the comparison needs two
    // ciphers and a copy of the sealed bytes made before either runs.
    std::vector<uint8_t> a(sealed.begin(), sealed.end()), b = a;
    one.Decrypt(a.data(), a.size());
    pieces.Decrypt(b.data(), 5);
    pieces.Decrypt(b.data() + 5, 16);
    pieces.Decrypt(b.data() + 21, 37);
    EXPECT_EQ(Bytes(a.begin(), a.end()), plain);
    EXPECT_EQ(a, b);
    VrellZip::EggCipher wrong;
    // Init still returns true for a wrong password. The verdict is in passwordOk, so a caller must
    // look at both.
    ASSERT_TRUE(wrong.Init(rec.method, "px", rec));
    EXPECT_FALSE(wrong.passwordOk);
  }
  // 129 password bytes: AES refuses them without deriving keys, LEA takes them.
  const std::string dir = testenv::MakeTempDir("eggpw");
  const Bytes longPassword(129, 'k');
  const Bytes data = Sample(3000, 9);
  for (EggCipherKind kind : {EggCipherKind::Aes256, EggCipherKind::Lea256}) {
    EggEntrySpec e;
    e.name = "a.bin";
    e.pieces = {data};
    e.cipher = kind;
    e.password = longPassword;
    EggDecoder d;
    ASSERT_EQ(d.Open(W(WriteInto(dir, "p.egg", EggArchive({e})))), ExtractResult::Ok);
    d.SetPassword(W(longPassword));
    std::vector<uint8_t> out;
    EXPECT_EQ(d.ExtractToBuffer(0, out),
              kind == EggCipherKind::Aes256 ? ExtractResult::WrongPassword : ExtractResult::Ok);
    if (kind == EggCipherKind::Lea256) EXPECT_EQ(Bytes(out.begin(), out.end()), data);
  }
  // An encrypted folder: the password is asked for first, then the folder is empty.
  EggEntrySpec folder;
  folder.name = "locked";
  folder.folder = true;
  folder.cipher = EggCipherKind::Aes128;
  folder.password = "pw";
  EggDecoder f;
  ASSERT_EQ(f.Open(W(WriteInto(dir, "f.egg", EggArchive({folder})))), ExtractResult::Ok);
  // The vector starts with one byte so that finding it empty at the end proves the successful call
  // cleared it.
  std::vector<uint8_t> none{1};
  EXPECT_EQ(f.ExtractToBuffer(0, none), ExtractResult::PasswordRequired);
  f.SetPassword(L"pw");
  EXPECT_EQ(f.ExtractToBuffer(0, none), ExtractResult::Ok);
  EXPECT_TRUE(none.empty());
  // ZipCrypto with the right password but a damaged header.
  EggEntrySpec z;
  z.name = "z.bin";
  z.pieces = {data};
  z.cipher = EggCipherKind::ZipCrypto;
  z.password = "pw";
  Bytes bytes = EggArchive({z});
  // The search finds the record's four-byte signature, and the offsets added to it lead to the
  // first byte of the encryption header. This relies on the archive holding one entry, as the
  // first match is taken.
  const size_t header = bytes.find(std::string("\x0F\x47\xD1\x08", 4)) + 4 + 3 + 1;
  // Byte 11 is the last of ZipCrypto's twelve header bytes and the one checked. The cipher is an
  // XOR stream, so changing this byte by 0x5A changes its decrypted value by the same amount. The
  // check therefore fails for certain and the result cannot be CrcError.
  bytes[header + 11] ^= 0x5A;
  EggDecoder d;
  ASSERT_EQ(d.Open(W(WriteInto(dir, "z.egg", bytes))), ExtractResult::Ok);
  d.SetPassword(L"pw");
  std::vector<uint8_t> out;
  EXPECT_EQ(d.ExtractToBuffer(0, out), ExtractResult::WrongPassword);
}

TEST(EggExtraction, SolidArchivesOfEveryMethod) {
  const std::string dir = testenv::MakeTempDir("eggsolidx");
  // Later steps address these files by position: 1 is d/one.txt, 2 the path that climbs out, 3
  // two.bin, and 4 to 6 are empty. Adding or moving a row means changing those indices too.
  const std::vector<EggSolidFile> files = {{"d", "", true},          {"d/one.txt", Sample(5000, 1)},
                                           {"../up.txt", "climbs"},  {"two.bin", Sample(300000, 2)},
                                           {"e1", ""},               {"e2", ""},
                                           {"e3", ""}};
  for (uint8_t m = 0; m <= 4; ++m) {
    const std::string archive = WriteInto(dir, "s" + std::to_string(m) + ".egg", EggSolidArchive(files, m));
    const std::string out = dir + "/out" + std::to_string(m);
    int rc = -1;
    EXPECT_EQ(ziptest::Capture(Probe() + " xall " + ziptest::Quote(archive) + " " + ziptest::Quote(out), &rc),
              "result 0x00000000\n")
        << int(m);
    EXPECT_TRUE(ReadFile(out + "/d/one.txt") == files[1].data) << int(m);
    EXPECT_TRUE(ReadFile(out + "/two.bin") == files[3].data) << int(m);
    // The output folder lies directly in dir, so "../up.txt" would land exactly here if its path
    // were followed.
    EXPECT_FALSE(fs::exists(dir + "/up.txt"));
    for (const char* e : {"e1", "e2", "e3"}) {
      EXPECT_TRUE(fs::is_regular_file(out + "/" + e)) << int(m) << e;
      // The structure starts zeroed, so a failed stat leaves a time of 0 and the comparison below
      // fails.
      struct stat st {};
      ::stat((out + "/" + e).c_str(), &st);
      EXPECT_GT(st.st_mtim.tv_sec, 1600000000) << e;
    }
    // From the solid cache, one entry at a time.
    EXPECT_TRUE(ziptest::Capture(Probe() + " x " + ziptest::Quote(archive) + " two.bin", &rc) == files[3].data);
    EggDecoder d;
    ASSERT_EQ(d.Open(W(archive)), ExtractResult::Ok);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(d.ExtractToBuffer(1, bytes), ExtractResult::Ok);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), files[1].data);
    // The path that ExtractAll passes over is no obstacle here, since a buffer has no path to
    // write to. The vector still holds 5000 bytes from the call before, so getting exactly
    // "climbs" shows that it is replaced, not extended.
    ASSERT_EQ(d.ExtractToBuffer(2, bytes), ExtractResult::Ok);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), "climbs");
    ASSERT_EQ(d.ExtractToFile(3, W(dir + "/single.bin")), ExtractResult::Ok);
    EXPECT_TRUE(ReadFile(dir + "/single.bin") == files[3].data);
    // A selection with a strip prefix and an index out of range.
    ASSERT_EQ(d.ExtractIndices({1, 99}, W(dir + "/sel" + std::to_string(m)), L"d"), ExtractResult::Ok);
    EXPECT_TRUE(ReadFile(dir + "/sel" + std::to_string(m) + "/one.txt") == files[1].data);
    EXPECT_FALSE(fs::exists(dir + "/sel" + std::to_string(m) + "/two.bin"));
  }
  // Store: a conflict skip passes over the stream check; a damaged byte fails it after
  // every file is written.
  Bytes stored = EggSolidArchive(files, 0);
  const std::string s = WriteInto(dir, "store.egg", stored);
  EggDecoder d;
  ASSERT_EQ(d.Open(W(s)), ExtractResult::Ok);
  // out0 was already filled by the loop's turn with method 0, so extracting there again meets
  // conflicts without further setup.
  d.SetConflictCallback([](const std::wstring& path) {
    return path.find(L"one.txt") != std::wstring::npos ? ConflictAction::Skip : ConflictAction::Overwrite;
  });
  ASSERT_EQ(d.ExtractAll(W(dir + "/out0")), ExtractResult::Ok);
  d.SetConflictCallback([](const std::wstring&) { return ConflictAction::Rename; });
  ASSERT_EQ(d.ExtractAll(W(dir + "/out0")), ExtractResult::Ok);
  // The number goes before the extension, and at the end of a name that has none, as with e3.
  EXPECT_TRUE(ReadFile(dir + "/out0/d/one (2).txt") == files[1].data);
  EXPECT_TRUE(fs::is_regular_file(dir + "/out0/e3 (2)"));
  std::vector<EggSolidFile> safe = files;
  safe.erase(safe.begin() + 2);  // an entry passed over for its path skips the check too
  stored = EggSolidArchive(safe, 0);
  stored[stored.size() - 10] ^= 1;
  // The damage does not stop the open. It shows only when the data is extracted and checked, and
  // the same decoder can move on to this archive after the last one.
  ASSERT_EQ(d.Open(W(WriteInto(dir, "bad.egg", stored))), ExtractResult::Ok);
  d.SetConflictCallback(nullptr);
  EXPECT_EQ(d.ExtractAll(W(dir + "/bad")), ExtractResult::CrcError);
  // e3 is the last entry, so its presence shows that extraction went through the whole list before
  // reporting the error.
  EXPECT_TRUE(fs::exists(dir + "/bad/e3"));
}

TEST(EggExtraction, ParallelSelectionStripPrefixAndConflicts) {
  const std::string dir = testenv::MakeTempDir("eggpar");
  std::vector<EggEntrySpec> entries;
  // Indices 0 to 23 are these files, 24 is the folder, 25 the empty file and 26 the climbing path.
  // Methods go round from 0 to 4, so f7 uses method 2 and has 27000 bytes.
  for (int i = 0; i < 24; ++i) {
    EggEntrySpec e;
    e.name = "top/f" + std::to_string(i) + ".bin";
    e.method = static_cast<uint8_t>(i % 5);
    e.pieces = {Sample(20000 + i * 1000, i)};
    entries.push_back(e);
  }
  EggEntrySpec folder;
  folder.name = "top/sub";
  folder.folder = true;
  entries.push_back(folder);
  EggEntrySpec empty;
  empty.name = "top/empty.bin";
  empty.pieces = {""};
  entries.push_back(empty);
  EggEntrySpec up;
  up.name = "../evil.bin";
  up.pieces = {"x"};
  entries.push_back(up);
  const std::string archive = WriteInto(dir, "p.egg", EggArchive(entries));
  EggDecoder d;
  ASSERT_EQ(d.Open(W(archive)), ExtractResult::Ok);
  // The counter is atomic because parallel extraction may report from several threads at once.
  std::atomic<int> reports{0};
  d.SetProgressCallback([&](const std::wstring&, uint64_t, uint64_t) {
    ++reports;
    return true;
  });
  ASSERT_EQ(d.ExtractAll(W(dir + "/all")), ExtractResult::Ok);
  for (int i = 0; i < 24; ++i)
    EXPECT_TRUE(ReadFile(dir + "/all/top/f" + std::to_string(i) + ".bin") == entries[i].pieces[0]) << i;
  EXPECT_TRUE(fs::is_directory(dir + "/all/top/sub"));
  EXPECT_TRUE(fs::is_regular_file(dir + "/all/top/empty.bin"));
  EXPECT_EQ(fs::file_size(dir + "/all/top/empty.bin"), 0u);
  EXPECT_FALSE(fs::exists(dir + "/evil.bin"));
  // The archive has 27 entries but 25 reports come, so the callback must not be counted on once
  // per entry.
  EXPECT_EQ(reports.load(), 25);
  uint64_t done = 0, total = 0;
  d.GetProgress(&done, &total);
  EXPECT_EQ(done, total - 1);  // the entry passed over for its path counts in the total only

  // Strip prefix: exact, differing in case, equal to the path; a folder selected.
  ASSERT_EQ(d.ExtractIndices({0, 1, 24, 500}, W(dir + "/strip"), L"top"), ExtractResult::Ok);
  EXPECT_TRUE(fs::exists(dir + "/strip/f0.bin"));
  EXPECT_TRUE(fs::is_directory(dir + "/strip/sub"));
  // The prefix is compared with case, so "TOP" does not match and the path stays whole.
  ASSERT_EQ(d.ExtractIndices({2}, W(dir + "/case"), L"TOP"), ExtractResult::Ok);
  EXPECT_TRUE(fs::exists(dir + "/case/top/f2.bin"));
  // Removing a prefix equal to the whole path would leave no name to write to, so the path is
  // kept.
  ASSERT_EQ(d.ExtractIndices({3}, W(dir + "/same"), L"top/f3.bin"), ExtractResult::Ok);
  EXPECT_TRUE(fs::exists(dir + "/same/top/f3.bin"));

  // Conflicts: skip keeps the old file, rename writes beside it, cancel stops.
  for (auto [action, expect] : {std::pair{ConflictAction::Skip, ExtractResult::Ok},
                                std::pair{ConflictAction::Rename, ExtractResult::Ok},
                                std::pair{ConflictAction::Cancel, ExtractResult::Cancelled}}) {
    // Each action gets a folder of its own, so a file renamed in one turn cannot be seen by the
    // next.
    const std::string out = dir + "/c" + std::to_string(static_cast<int>(action));
    fs::create_directories(out + "/top");
    ziptest::WriteFile(out + "/top/f5.bin", "old");
    // The capture makes a copy under the same name because a structured binding cannot be captured
    // directly before C++20.
    d.SetConflictCallback([action = action](const std::wstring&) { return action; });
    EXPECT_EQ(d.ExtractIndices({5}, W(out), L""), expect);
    EXPECT_EQ(ReadFile(out + "/top/f5.bin"), "old");
    EXPECT_EQ(fs::exists(out + "/top/f5 (2).bin"), action == ConflictAction::Rename);
    if (action == ConflictAction::Rename) EXPECT_TRUE(ReadFile(out + "/top/f5 (2).bin") == entries[5].pieces[0]);
  }
}

TEST(EggExtraction, VolumeSetsExtractSequentially) {
  const std::string dir = testenv::MakeTempDir("eggseq");
  std::vector<EggEntrySpec> entries = MethodEntries(EggCipherKind::Aes128);
  const Bytes stream = EggArchive(entries);
  // Entry 0 is stored, with 71500 bytes of data, so it cannot fit in one volume of 50000. At least
  // one entry is therefore read across a boundary, with its cipher stream going on over it.
  const std::vector<Bytes> volumes = EggVolumes(stream, 50000);
  ASSERT_GE(volumes.size(), 3u);
  for (size_t i = 0; i < volumes.size(); ++i) WriteInto(dir, "v.vol" + std::to_string(i + 1) + ".egg", volumes[i]);
  int rc = -1;
  const std::string pw = std::string(" --password ") + ziptest::Quote(kPassword);
  // The set is opened through its second volume here and through its first below, so either member
  // must lead to the whole set.
  EXPECT_EQ(ziptest::Capture(Probe() + " xall " + ziptest::Quote(dir + "/v.vol2.egg") + " " +
                                 ziptest::Quote(dir + "/out") + pw, &rc),
            "result 0x00000000\n");
  for (const auto& e : entries) EXPECT_TRUE(ReadFile(dir + "/out/" + e.name) == e.pieces[0] + e.pieces[1]) << e.name;
  EXPECT_TRUE(ziptest::Capture(Probe() + " x " + ziptest::Quote(dir + "/v.vol1.egg") + " m4/data.bin" + pw, &rc) ==
              entries[4].pieces[0] + entries[4].pieces[1]);
  // Every target there and skipped: nothing written, done reaches total.
  EggDecoder d;
  ASSERT_EQ(d.Open(W(dir + "/v.vol1.egg")), ExtractResult::Ok);
  d.SetPassword(W(kPassword));
  // A plain int is enough only because a volume set is extracted sequentially. If these sets were
  // ever extracted in parallel, this counter would have to be atomic like the one above.
  int asked = 0;
  d.SetConflictCallback([&](const std::wstring&) {
    ++asked;
    return ConflictAction::Skip;
  });
  ASSERT_EQ(d.ExtractAll(W(dir + "/out")), ExtractResult::Ok);
  EXPECT_EQ(asked, 5);
  uint64_t done = 0, total = 0;
  d.GetProgress(&done, &total);
  // A file skipped on conflict counts as done, unlike an entry passed over for its path, which
  // leaves done short of total.
  EXPECT_EQ(done, total);
  d.SetConflictCallback([](const std::wstring&) { return ConflictAction::Rename; });
  // The repeated index is not merged: the first pass writes data.bin, and the second finds it
  // there and is renamed to "data (2).bin". Index 77 is out of range and ignored.
  ASSERT_EQ(d.ExtractIndices({2, 2, 77}, W(dir + "/out"), L"m2"), ExtractResult::Ok);
  EXPECT_TRUE(ReadFile(dir + "/out/data.bin") == entries[2].pieces[0] + entries[2].pieces[1]);
  EXPECT_TRUE(fs::exists(dir + "/out/data (2).bin"));
}
