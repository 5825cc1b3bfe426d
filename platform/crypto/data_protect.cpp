#include "platform/crypto/data_protect.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/crypto/key_ring.h"
#include "platform/folders/folders.h"
#include "platform/fs/safe_file.h"
#include "platform/text/text.h"

namespace plat {
namespace {

// Blob: "PVDP", version, 8-byte key id, 12-byte nonce, cipher text, 16-byte tag.
// The header is authenticated along with the text.
constexpr std::uint8_t kMagic[4] = {'P', 'V', 'D', 'P'};
constexpr std::uint8_t kVersion = 1;
constexpr size_t kKeyIdSize = 8;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kHeaderSize = sizeof kMagic + 1 + kKeyIdSize;
constexpr size_t kOverhead = kHeaderSize + kNonceSize + kTagSize;
constexpr size_t kKeySize = 32;

struct UserKey {
  std::array<std::uint8_t, kKeySize> key{};
  std::array<std::uint8_t, kKeyIdSize> id{};
  ~UserKey() { OPENSSL_cleanse(key.data(), key.size()); }
};

bool ReadExactly(int fd, std::uint8_t* out, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, out + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// A key's id, the start of its SHA-256: what a blob names its key by.
void SetKeyId(UserKey& k) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(k.key.data(), kKeySize, digest);
  std::memcpy(k.id.data(), digest, kKeyIdSize);
}

// Reads the key file; it must be a regular file of ours that nobody else can read. The open
// does not block, so a FIFO at that name is refused like any other non-file.
bool LoadKeyFile(const std::string& path, UserKey& out, bool& missing) {
  missing = false;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    missing = errno == ENOENT;
    if (!missing) std::fprintf(stderr, "data-protect: cannot open key file %s\n", path.c_str());
    return false;
  }
  struct stat st{};
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                  (st.st_mode & 0077) == 0 && st.st_size == static_cast<off_t>(kKeySize) &&
                  ReadExactly(fd, out.key.data(), kKeySize);
  close(fd);
  if (!ok) {
    std::fprintf(stderr, "data-protect: key file %s is not usable\n", path.c_str());
    OPENSSL_cleanse(out.key.data(), kKeySize);
    return false;
  }
  SetKeyId(out);
  return true;
}

// A new key is written to a private temporary file and linked into place, so a reader
// never sees a half-written key and two processes creating it at once agree on one.
bool CreateKeyFile(const std::string& path) {
  std::uint8_t key[kKeySize];
  if (RAND_bytes(key, sizeof key) != 1) return false;
  std::wstring tmp;
  const int fd = CreateUniqueFile(ConfigDir(), L".protect-", L".tmp", tmp);
  if (fd < 0) {
    OPENSSL_cleanse(key, sizeof key);
    return false;
  }
  bool ok = write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && fsync(fd) == 0;
  close(fd);
  OPENSSL_cleanse(key, sizeof key);
  const std::string tmp8 = WideToUtf8(tmp);
  if (ok && link(tmp8.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  unlink(tmp8.c_str());
  if (ok) SyncParentFolder(Utf8ToWide(path));
  return ok;
}

void SetKey(UserKey& out, const KeyringKey& key) {
  std::memcpy(out.key.data(), key.data(), kKeySize);
  SetKeyId(out);
}

// The key file of sessions without a keyring: read, or made when `create` and there is none.
bool KeyFromFile(const std::string& path, UserKey& out, bool create) {
  bool missing = false;
  if (LoadKeyFile(path, out, missing)) return true;
  return missing && create && CreateKeyFile(path) && LoadKeyFile(path, out, missing);
}

// The key lives in the desktop's keyring where a secret service answers: a key file of an
// older run moves there (and its file goes), a new key is made there. Only a session without
// one keeps the key in the file beside the blobs, and says so.
bool LoadUserKey(const std::string& path, UserKey& out, bool create) {
  std::string why;
  KeyringKey ring{};
  struct Wipe {
    KeyringKey& k;
    ~Wipe() { OPENSSL_cleanse(k.data(), k.size()); }
  } wipe{ring};
  const KeyringAnswer answer = LoadKeyringKey(ring, why);
  if (answer == KeyringAnswer::Found) {
    SetKey(out, ring);
    return true;
  }
  if (answer == KeyringAnswer::Missing) {
    bool missing = false;
    if (LoadKeyFile(path, out, missing)) {
      std::memcpy(ring.data(), out.key.data(), kKeySize);
      if (StoreKeyringKey(ring, why)) {
        unlink(path.c_str());
        SyncParentFolder(Utf8ToWide(path));
        std::fprintf(stderr, "data-protect: key moved from %s to the keyring\n", path.c_str());
      } else {
        std::fprintf(stderr, "data-protect: the keyring refused the key (%s); it stays in %s\n", why.c_str(),
                     path.c_str());
      }
      return true;
    }
    if (!missing || !create) return false;
    if (RAND_bytes(ring.data(), static_cast<int>(ring.size())) != 1) return false;
    if (StoreKeyringKey(ring, why)) {
      SetKey(out, ring);
      return true;
    }
    std::fprintf(stderr, "data-protect: the keyring refused a new key (%s); key file %s\n", why.c_str(), path.c_str());
  } else {
    std::fprintf(stderr, "data-protect: no secret service (%s); key file %s\n", why.c_str(), path.c_str());
  }
  return KeyFromFile(path, out, create);
}

struct KeyCache {
  std::mutex lock;
  UserKey key;
  bool loaded = false;
};

KeyCache& Cache() {
  static KeyCache* c = new KeyCache;
  return *c;
}

// Unprotecting never creates a key: without one no blob can be ours.
bool GetUserKey(UserKey& out, bool create) {
  KeyCache& c = Cache();
  std::lock_guard<std::mutex> g(c.lock);
  if (!c.loaded) {
    const std::wstring wpath = DataProtectKeyPath();
    if (wpath.empty() || !CreateFolders(ConfigDir())) return false;
    if (!LoadUserKey(WideToUtf8(wpath), c.key, create)) return false;
    c.loaded = true;
  }
  out.key = c.key.key;
  out.id = c.key.id;
  return true;
}

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::wstring DataProtectKeyPath() {
  const std::wstring dir = ConfigDir();
  return dir.empty() ? std::wstring() : dir + L"/protect.key";
}

bool ProtectData(const void* plain, size_t size, std::vector<std::uint8_t>& blob) {
  if (!plain && size) return false;
  if (size > 0x7FFFFFFF - kOverhead) return false;
  UserKey k;
  if (!GetUserKey(k, true)) return false;
  std::vector<std::uint8_t> out(kOverhead + size);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  out[sizeof kMagic] = kVersion;
  std::memcpy(out.data() + sizeof kMagic + 1, k.id.data(), kKeyIdSize);
  std::uint8_t* nonce = out.data() + kHeaderSize;
  std::uint8_t* text = nonce + kNonceSize;
  std::uint8_t* tag = text + size;
  CipherCtx c;
  int len = 0;
  bool ok = RAND_bytes(nonce, kNonceSize) == 1 && c.ctx &&
            EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, k.key.data(), nonce) == 1 &&
            EVP_EncryptUpdate(c.ctx, nullptr, &len, out.data(), kHeaderSize) == 1;
  if (ok && size) {
    ok = EVP_EncryptUpdate(c.ctx, text, &len, static_cast<const std::uint8_t*>(plain), static_cast<int>(size)) == 1;
  }
  ok = ok && EVP_EncryptFinal_ex(c.ctx, tag, &len) == 1 &&
       EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
  if (!ok) return false;
  blob = std::move(out);
  return true;
}

bool UnprotectData(const void* blob, size_t size, std::vector<std::uint8_t>& plain) {
  if (!blob || size < kOverhead) return false;
  const auto* in = static_cast<const std::uint8_t*>(blob);
  if (std::memcmp(in, kMagic, sizeof kMagic) != 0 || in[sizeof kMagic] != kVersion) return false;
  UserKey k;
  if (!GetUserKey(k, false)) return false;
  if (CRYPTO_memcmp(in + sizeof kMagic + 1, k.id.data(), kKeyIdSize) != 0) return false;
  const size_t textSize = size - kOverhead;
  const std::uint8_t* nonce = in + kHeaderSize;
  const std::uint8_t* text = nonce + kNonceSize;
  std::uint8_t tag[kTagSize];
  std::memcpy(tag, text + textSize, kTagSize);
  std::vector<std::uint8_t> out(textSize + 1);  // one spare byte: Final may be handed a valid pointer
  CipherCtx c;
  int len = 0;
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, k.key.data(), nonce) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, in, kHeaderSize) == 1;
  if (ok && textSize) {
    ok = EVP_DecryptUpdate(c.ctx, out.data(), &len, text, static_cast<int>(textSize)) == 1;
  }
  ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
       EVP_DecryptFinal_ex(c.ctx, out.data() + textSize, &len) == 1;
  if (!ok) {
    OPENSSL_cleanse(out.data(), out.size());
    return false;
  }
  out.resize(textSize);
  plain = std::move(out);
  return true;
}

}  // namespace plat
