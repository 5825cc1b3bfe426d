// OpenSSL's libcrypto, loaded at its first use instead of at the start of every program: the
// protected registry values, and the digests, signature checks and Base64 of the thumbnail
// names, the updater and the AI client. Reading the settings at start never needs it, and
// the library is thousands of symbols to relocate. Without the library nothing is encrypted
// or decrypted (no context, no cipher, no random bytes, a tag that never matches), so a
// protected value is refused; no digest is made, no signature verifies, no key or Base64
// text is read; memory to wipe is still wiped.
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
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

FORWARD_ENTRY(Crypto, const EVP_MD*, EVP_md5, (void), (), nullptr)
FORWARD_ENTRY(Crypto, const EVP_MD*, EVP_sha256, (void), (), nullptr)
FORWARD_ENTRY(Crypto, EVP_MD_CTX*, EVP_MD_CTX_new, (void), (), nullptr)
FORWARD_VOID_ENTRY(Crypto, EVP_MD_CTX_free, (EVP_MD_CTX * ctx), (ctx))
FORWARD_ENTRY(Crypto, int, EVP_Digest,
              (const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type, ENGINE* impl),
              (data, count, md, size, type, impl), 0)
FORWARD_ENTRY(Crypto, int, EVP_DigestInit_ex, (EVP_MD_CTX * ctx, const EVP_MD* type, ENGINE* impl), (ctx, type, impl),
              0)
FORWARD_ENTRY(Crypto, int, EVP_DigestUpdate, (EVP_MD_CTX * ctx, const void* d, size_t cnt), (ctx, d, cnt), 0)
FORWARD_ENTRY(Crypto, int, EVP_DigestFinal_ex, (EVP_MD_CTX * ctx, unsigned char* md, unsigned int* s), (ctx, md, s), 0)
FORWARD_ENTRY(Crypto, int, EVP_DigestVerifyInit,
              (EVP_MD_CTX * ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey),
              (ctx, pctx, type, e, pkey), 0)
FORWARD_ENTRY(Crypto, int, EVP_DigestVerify,
              (EVP_MD_CTX * ctx, const unsigned char* sigret, size_t siglen, const unsigned char* tbs, size_t tbslen),
              (ctx, sigret, siglen, tbs, tbslen), 0)
FORWARD_ENTRY(Crypto, EVP_PKEY*, EVP_PKEY_new_raw_public_key,
              (int type, ENGINE* e, const unsigned char* pub, size_t len), (type, e, pub, len), nullptr)
FORWARD_ENTRY(Crypto, int, EVP_PKEY_get_raw_public_key, (const EVP_PKEY* pkey, unsigned char* pub, size_t* len),
              (pkey, pub, len), 0)
FORWARD_ENTRY(Crypto, int, EVP_PKEY_get_id, (const EVP_PKEY* pkey), (pkey), EVP_PKEY_NONE)
FORWARD_VOID_ENTRY(Crypto, EVP_PKEY_free, (EVP_PKEY * pkey), (pkey))
FORWARD_ENTRY(Crypto, EVP_PKEY*, PEM_read_bio_PUBKEY, (BIO * bp, EVP_PKEY** x, pem_password_cb* cb, void* u),
              (bp, x, cb, u), nullptr)
FORWARD_ENTRY(Crypto, BIO*, BIO_new_mem_buf, (const void* buf, int len), (buf, len), nullptr)
FORWARD_ENTRY(Crypto, int, BIO_free, (BIO * a), (a), 0)
FORWARD_ENTRY(Crypto, int, EVP_EncodeBlock, (unsigned char* t, const unsigned char* f, int n), (t, f, n), -1)
FORWARD_ENTRY(Crypto, int, EVP_DecodeBlock, (unsigned char* t, const unsigned char* f, int n), (t, f, n), -1)

void OPENSSL_cleanse(void* ptr, size_t len) {
  LAZY_ENTRY(Crypto, OPENSSL_cleanse);
  if (entry) {
    entry(ptr, len);
  } else if (ptr && len) {
    explicit_bzero(ptr, len);
  }
}

}  // extern "C"
