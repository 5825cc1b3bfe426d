/*
 * Builds EGG archives in memory for the tests: data is compressed by method, optionally encrypted,
 * and wrapped in headers and records. In a plain archive each entry's pieces are compressed one by
 * one, joined and encrypted as a single stream, then cut back into blocks at the compressed
 * lengths. A solid archive instead joins the files first and compresses them into one closing
 * block. Salts and the ZipCrypto header text are fixed, so encryption gives the same bytes for the
 * same input.
 */
#include "tests/archive/egg_fixtures.h"

#include <bzlib.h>
#include <openssl/evp.h>

extern "C" {
#include <lzma/LzmaEnc.h>
}

#include <cstring>
#include <stdexcept>

#include "archive/crypto/lea.h"
#include "tests/archive/azo_encoder.h"

namespace readertest {

namespace {

// The low byte comes first: 0x01020304 at width 4 is written as 04 03 02 01. Bits above width
// bytes are dropped, and width may be at most 8.
void PutLe(Bytes& b, uint64_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void* Alloc(void*, size_t size) { return ::malloc(size); }
void Free(void*, void* address) { ::free(address); }
ISzAlloc gAlloc = {Alloc, Free};

Bytes Lzma(const Bytes& data, bool endMark) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 5;
  props.dictSize = 1 << 16;
  SizeT destLen = data.size() + data.size() / 2 + 4096;
  Bytes out(destLen, '\0');
  Byte encodedProps[LZMA_PROPS_SIZE];
  SizeT propsSize = LZMA_PROPS_SIZE;
  if (LzmaEncode(reinterpret_cast<Byte*>(out.data()), &destLen, reinterpret_cast<const Byte*>(data.data()), data.size(),
                 &props, encodedProps, &propsSize, endMark ? 1 : 0, nullptr, &gAlloc, &gAlloc) != SZ_OK)
    throw std::runtime_error("LzmaEncode");
  out.resize(destLen);
  // The length 4 has to be given because the literal contains zero bytes. With the 5 property
  // bytes this makes the 9-byte header before the stream.
  return Bytes("\x0E\x00\x05\x00", 4) + Bytes(reinterpret_cast<char*>(encodedProps), LZMA_PROPS_SIZE) + out;
}

Bytes Bzip2(const Bytes& data) {
  unsigned destLen = static_cast<unsigned>(data.size() + data.size() / 100 + 700);
  Bytes out(destLen, '\0');
  if (BZ2_bzBuffToBuffCompress(out.data(), &destLen, const_cast<char*>(data.data()), static_cast<unsigned>(data.size()),
                               9, 0, 0) != BZ_OK)
    throw std::runtime_error("bzip2");
  out.resize(destLen);
  return out;
}

Bytes Pbkdf2(const Bytes& password, const Bytes& salt, int length) {
  Bytes out(length, '\0');
  PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                         reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 1000, length,
                         reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

Bytes AesBlock(const Bytes& key, const uint8_t in[16]) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, key.size() == 16 ? EVP_aes_128_ecb() : EVP_aes_256_ecb(), nullptr,
                     reinterpret_cast<const unsigned char*>(key.data()), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  unsigned char out[32];
  int n = 0;
  EVP_EncryptUpdate(ctx, out, &n, in, 16);
  EVP_CIPHER_CTX_free(ctx);
  return Bytes(reinterpret_cast<char*>(out), 16);
}

}  // namespace

Bytes EggCompress(uint8_t method, const Bytes& data) {
  switch (method) {
    case 0: return data;
    case 1: return RawDeflate(data);
    case 2: return Bzip2(data);
    case 3: return azotest::EncodeStream(data, 1 << 16);
    case 4: return Lzma(data, true);
    default: return data;
  }
}

Bytes EggLzma(const Bytes& data, bool endMark) { return Lzma(data, endMark); }

Bytes EggEncrypt(EggCipherKind kind, const Bytes& password, const Bytes& plain, uint32_t crc, Bytes* record) {
  record->clear();
  if (kind == EggCipherKind::None) return plain;
  if (kind == EggCipherKind::ZipCrypto) {
    Bytes header = "0123456789A";
    // The top CRC byte ends the 12-byte header as the password check; for 0xCBF43926 it is 0xCB.
    header.push_back(static_cast<char>(crc >> 24));
    // Header and data go through in one run because the ZipCrypto keystream depends on the plain
    // bytes before it. The first 12 encrypted bytes then move to the record, so the returned data
    // is as long as plain.
    const Bytes all = ZipCryptoEncrypt(password, header + plain);
    record->push_back('\0');
    *record += all.substr(0, 12);
    PutLe(*record, crc, 4);
    return all.substr(12);
  }
  const bool aes = kind == EggCipherKind::Aes128 || kind == EggCipherKind::Aes256;
  const bool wide = kind == EggCipherKind::Aes256 || kind == EggCipherKind::Lea256;
  const unsigned n = wide ? 32 : 16;
  const Bytes salt = wide ? Bytes("saltsaltSALTSALT") : Bytes("pepper!!");
  // For n = 32 this derives 66 bytes: 0 to 31 are the cipher key, 32 to 63 stay unused here, and
  // 64 to 65 go into the record to check the password.
  const Bytes derived = Pbkdf2(password, salt, static_cast<int>(2 * n + 2));
  const Bytes key = derived.substr(0, n);
  record->push_back(static_cast<char>(aes ? (wide ? 2 : 1) : (wide ? 6 : 5)));
  *record += salt + derived.substr(2 * n, 2);
  Bytes out = plain;
  uint8_t counter[16] = {};
  cipher::LeaKey leaKey {};
  if (!aes) {
    cipher::LeaSelectImplementation();
    cipher::LeaSetKey(&leaKey, reinterpret_cast<const uint8_t*>(key.data()), n);
  }
  for (size_t at = 0; at < out.size(); at += 16) {
    Bytes stream;
    if (aes) {  // little-endian counter in bytes 0..7, from 1
      // The empty loop does the carry: a byte that wraps from 255 to 0 lets the next one count up,
      // and any other value stops it. It has to run before the block is encrypted, or the first
      // keystream block would use 0.
      for (int i = 0; i < 8 && ++counter[i] == 0; ++i) {
      }
      stream = AesBlock(key, counter);
    } else {  // big-endian 128-bit counter, from 0
      uint8_t block[16];
      cipher::LeaEncryptBlock(block, counter, &leaKey);
      stream.assign(reinterpret_cast<char*>(block), 16);
      // Here the counting follows the encryption, and the carry runs from byte 15 down to byte 0.
      for (int i = 15; i >= 0 && ++counter[i] == 0; --i) {
      }
    }
    for (size_t i = 0; i < 16 && at + i < out.size(); ++i) out[at + i] ^= stream[i];
  }
  return out;
}

Bytes EggEntry(uint32_t id, const EggEntrySpec& spec) {
  uint64_t length = 0;
  for (const auto& p : spec.pieces) length += p.size();
  Bytes out = EggFileHeader(id, spec.folder ? 0 : length) + EggName(spec.name) +
              EggWindowsInfo(spec.fileTime, spec.folder ? 0x80 : 0x20);
  std::vector<Bytes> packed;
  Bytes stream;
  for (const auto& p : spec.pieces) {
    packed.push_back(spec.folder ? Bytes() : EggCompress(spec.method, p));
    stream += packed.back();
  }
  Bytes record;
  // pieces must not be empty, because the CRC of the last one is taken here, even for a folder;
  // ZipCrypto puts it into its check byte and record.
  const Bytes sealed = EggEncrypt(spec.cipher, spec.password, stream, Crc(spec.pieces.back()), &record);
  if (spec.cipher != EggCipherKind::None) out += EggRecord(kEggEncryption, record);
  out += EggEndOfGroup();
  if (spec.folder) return out;
  size_t at = 0;
  for (size_t i = 0; i < spec.pieces.size(); ++i) {
    // Cutting by compressed length works because encryption keeps the length: pieces packed to 10
    // and 7 bytes take bytes 0 to 9 and 10 to 16 of sealed.
    out += EggBlock(spec.method, static_cast<uint32_t>(spec.pieces[i].size()), sealed.substr(at, packed[i].size()),
                    Crc(spec.pieces[i]));
    at += packed[i].size();
  }
  return out;
}

Bytes EggArchive(const std::vector<EggEntrySpec>& entries) {
  Bytes out = EggHeader() + EggEndOfGroup();
  uint32_t id = 1;
  for (const auto& e : entries) out += EggEntry(id++, e);
  return out;
}

Bytes EggSolidArchive(const std::vector<EggSolidFile>& files, uint8_t method, bool encryptedRecords) {
  Bytes out = EggHeader() + EggRecord(kEggSolid, "") + EggEndOfGroup();
  Bytes all;
  uint32_t id = 1;
  for (const auto& f : files) {
    const uint32_t entryId = id++;
    out += EggFileHeader(entryId, f.folder ? 0 : f.data.size()) + EggName(f.name) +
           EggWindowsInfo(133000000000000000ull + entryId + 1, f.folder ? 0x80 : 0x20);
    if (encryptedRecords && !f.folder) {
      Bytes record;
      // Only the record is wanted, so the data is empty and the result is dropped; the shared
      // block stays unencrypted.
      EggEncrypt(EggCipherKind::Aes128, "pw", "", 0, &record);
      out += EggRecord(kEggEncryption, record);
    }
    out += EggEndOfGroup();
    if (!f.folder) all += f.data;
  }
  return out + EggBlock(method, static_cast<uint32_t>(all.size()), EggCompress(method, all), Crc(all));
}

}  // namespace readertest
