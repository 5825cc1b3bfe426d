#pragma once
// Compressed and encrypted EGG entries for the tests. Compression comes from zlib, libbz2,
// the LZMA SDK encoder and the tests' AZO encoder; AES and PBKDF2 from OpenSSL; the LEA
// keystream from single LEA block encryptions of the big-endian counter (the block cipher
// is checked on its standard vectors by its own tests). None of it uses the reader's code.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/archive/reader_fixtures.h"

namespace readertest {

enum class EggCipherKind { None, ZipCrypto, Aes128, Aes256, Lea128, Lea256 };

// Method 0 store, 1 raw deflate, 2 bzip2, 3 AZO, 4 LZMA behind its 9-byte header.
Bytes EggCompress(uint8_t method, const Bytes& data);
// LZMA behind its 9-byte header, with or without the end marker.
Bytes EggLzma(const Bytes& data, bool endMark);

struct EggEntrySpec {
  Bytes name;
  std::vector<Bytes> pieces{Bytes()};  // one block per piece, compressed separately
  uint8_t method = 1;
  EggCipherKind cipher = EggCipherKind::None;
  Bytes password;
  uint64_t fileTime = 133000000000000000ull;  // 2022-06-18
  bool folder = false;
};

// File header, name, Windows information, encryption record, end of group and the blocks,
// all blocks encrypted as one stream.
Bytes EggEntry(uint32_t id, const EggEntrySpec& spec);
// Header, end of group, the entries.
Bytes EggArchive(const std::vector<EggEntrySpec>& entries);

// A solid archive: every file's bytes back to back in one block of method.
struct EggSolidFile {
  Bytes name;
  Bytes data;
  bool folder = false;
};
Bytes EggSolidArchive(const std::vector<EggSolidFile>& files, uint8_t method, bool encryptedRecords = false);

// The encrypted bytes of a stream and the record payload for it.
Bytes EggEncrypt(EggCipherKind kind, const Bytes& password, const Bytes& plain, uint32_t crc, Bytes* record);

}  // namespace readertest
