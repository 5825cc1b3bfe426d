// OpenSSL's libcrypto for the protected registry values, loaded at the first value protected
// or unprotected instead of at the start of every program: reading the settings at start
// never needs it, and the library is thousands of symbols to relocate. Without the library
// nothing is encrypted or decrypted (no context, no cipher, no random bytes, a tag that never
// matches), so a protected value is refused; memory to wipe is still wiped.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>

#include "platform/sys/lazy_entry.h"

LAZY_LIBRARY(Crypto, "libcrypto.so.3")

extern "C" {

FORWARD_ENTRY(Crypto, EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), (), nullptr)
FORWARD_VOID_ENTRY(Crypto, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * ctx), (ctx))
FORWARD_ENTRY(Crypto, int, EVP_CIPHER_CTX_ctrl, (EVP_CIPHER_CTX * ctx, int type, int arg, void* ptr),
              (ctx, type, arg, ptr), 0)
FORWARD_ENTRY(Crypto, const EVP_CIPHER*, EVP_aes_256_gcm, (void), (), nullptr)
FORWARD_ENTRY(Crypto, int, EVP_EncryptInit_ex,
              (EVP_CIPHER_CTX * ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
               const unsigned char* iv),
              (ctx, cipher, impl, key, iv), 0)
FORWARD_ENTRY(Crypto, int, EVP_EncryptUpdate,
              (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
              (ctx, out, outl, in, inl), 0)
FORWARD_ENTRY(Crypto, int, EVP_EncryptFinal_ex, (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl),
              (ctx, out, outl), 0)
FORWARD_ENTRY(Crypto, int, EVP_DecryptInit_ex,
              (EVP_CIPHER_CTX * ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
               const unsigned char* iv),
              (ctx, cipher, impl, key, iv), 0)
FORWARD_ENTRY(Crypto, int, EVP_DecryptUpdate,
              (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
              (ctx, out, outl, in, inl), 0)
FORWARD_ENTRY(Crypto, int, EVP_DecryptFinal_ex, (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl),
              (ctx, out, outl), 0)
FORWARD_ENTRY(Crypto, int, RAND_bytes, (unsigned char* buf, int num), (buf, num), 0)
FORWARD_ENTRY(Crypto, unsigned char*, SHA256, (const unsigned char* data, size_t size, unsigned char* md),
              (data, size, md), nullptr)
FORWARD_ENTRY(Crypto, int, CRYPTO_memcmp, (const void* a, const void* b, size_t len), (a, b, len), 1)

void OPENSSL_cleanse(void* ptr, size_t len) {
  LAZY_ENTRY(Crypto, OPENSSL_cleanse);
  if (entry) {
    entry(ptr, len);
  } else if (ptr && len) {
    explicit_bzero(ptr, len);
  }
}

}  // extern "C"
