#pragma once
// The LEA block cipher (KS X 3246, ISO/IEC 29192-2): 128-bit blocks, 128-,
// 192- and 256-bit keys, with its confidentiality modes (ECB, CBC, CTR, OFB,
// CFB-128). Every mode and the key schedule go through a table of routine
// pointers that points at the kernels that suit the processor; all sets give
// the same bytes.
#include <atomic>
#include <cstdint>

#include "archive/crypto/auth_modes.h"
#include "archive/crypto/cpu_features.h"

namespace cipher {

// The expanded key: round i uses words 6i..6i+5. Plain data: copy it freely.
struct LeaKeyContext {
  uint32_t roundKeys[192];
  uint32_t rounds;  // 24, 28 or 32
};
using LeaKey = LeaKeyContext;
// The authenticated modes' contexts (lea_auth.h): plain data of the caller.
using LeaCmacContext = auth::CmacContextOf<LeaKeyContext>;
using LeaGcmContext = auth::GcmContextOf<LeaKeyContext>;

// Blocks are four little-endian words. out may equal in. No checks.
void LeaEncryptBlock(uint8_t* out, const uint8_t* in, const LeaKeyContext* key);
void LeaDecryptBlock(uint8_t* out, const uint8_t* in, const LeaKeyContext* key);

// Points the table at the set this processor suits best. Runs when the
// library loads; safe to call again, from any thread.
void LeaSelectImplementation();

enum class LeaImplementationSet { kGeneric, kSse2, kAvx2, kXop, kXopAvx2 };

// What the selection picks for a processor: the set for the modes and the key
// schedule, and whether GHASH would use carry-less multiplication.
struct LeaChoice {
  LeaImplementationSet set;
  bool clmulGhash;
};
LeaChoice LeaChooseImplementation(const CpuFeatures& features);

// The set the table points at now.
LeaImplementationSet LeaCurrentImplementation();
// Points the table at one set, whatever the processor (for tests and
// benchmarks comparing the sets); false, changing nothing, when this
// processor cannot run it.
bool LeaUseImplementation(LeaImplementationSet set);
// Puts every pointer back to its entry stub, so the next call selects again.
void LeaResetToEntryStubs();

using LeaSetKeyFn = void (*)(LeaKeyContext* key, const uint8_t* mk, uint32_t mkLen);
using LeaEcbFn = void (*)(uint8_t* out, const uint8_t* in, uint32_t len, const LeaKeyContext* key);
using LeaIvFn = void (*)(uint8_t* out, const uint8_t* in, uint32_t len, const uint8_t* iv,
                         const LeaKeyContext* key);
using LeaStreamFn = void (*)(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* ctrOrIv,
                             const LeaKeyContext* key);

using LeaCmacInitFn = void (*)(LeaCmacContext* ctx, const uint8_t* mk, uint32_t mkLen);
using LeaCmacUpdateFn = void (*)(LeaCmacContext* ctx, const uint8_t* data, int32_t len);
using LeaCmacFinalFn = void (*)(LeaCmacContext* ctx, uint8_t* mac, int32_t macLen);
using LeaCcmEncryptFn = int (*)(uint8_t* ct, uint8_t* tag, const uint8_t* pt, uint32_t len, uint32_t tagLen,
                                const uint8_t* nonce, uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen,
                                const LeaKeyContext* key);
using LeaCcmDecryptFn = int (*)(uint8_t* pt, const uint8_t* ct, uint32_t len, const uint8_t* tag, uint32_t tagLen,
                                const uint8_t* nonce, uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen,
                                const LeaKeyContext* key);
using LeaGcmInitFn = void (*)(LeaGcmContext* ctx, const uint8_t* mk, uint32_t mkLen);
using LeaGcmBytesFn = void (*)(LeaGcmContext* ctx, const uint8_t* bytes, int32_t len);
using LeaGcmCryptFn = void (*)(LeaGcmContext* ctx, uint8_t* out, const uint8_t* in, int32_t len);
using LeaGcmFinalFn = int (*)(LeaGcmContext* ctx, uint8_t* tag, int32_t tagLen);

// One set's routines.
struct LeaRoutines {
  LeaSetKeyFn setKey;
  LeaEcbFn ecbEncrypt, ecbDecrypt;
  LeaIvFn cbcEncrypt, cbcDecrypt;
  LeaStreamFn ctr;  // both directions
  LeaStreamFn ofb;  // both directions
  LeaIvFn cfbEncrypt, cfbDecrypt;
  LeaCmacInitFn cmacInit;
  LeaCmacUpdateFn cmacUpdate;
  LeaCmacFinalFn cmacFinal;
  LeaCcmEncryptFn ccmEncrypt;
  LeaCcmDecryptFn ccmDecrypt;
  LeaGcmInitFn gcmInit;
  LeaGcmBytesFn gcmSetCounter, gcmSetAad;
  LeaGcmCryptFn gcmEncrypt, gcmDecrypt;
  LeaGcmFinalFn gcmFinal;
};

// The implementation table. Each pointer is read and stored whole, so a
// caller racing a selection sees either the stub or the chosen routine.
struct LeaTable {
  std::atomic<LeaSetKeyFn> setKey;
  std::atomic<LeaEcbFn> ecbEncrypt, ecbDecrypt;
  std::atomic<LeaIvFn> cbcEncrypt, cbcDecrypt;
  std::atomic<LeaStreamFn> ctrEncrypt, ctrDecrypt;
  std::atomic<LeaStreamFn> ofbEncrypt, ofbDecrypt;
  std::atomic<LeaIvFn> cfbEncrypt, cfbDecrypt;
  std::atomic<LeaCmacInitFn> cmacInit;
  std::atomic<LeaCmacUpdateFn> cmacUpdate;
  std::atomic<LeaCmacFinalFn> cmacFinal;
  std::atomic<LeaCcmEncryptFn> ccmEncrypt;
  std::atomic<LeaCcmDecryptFn> ccmDecrypt;
  std::atomic<LeaGcmInitFn> gcmInit;
  std::atomic<LeaGcmBytesFn> gcmSetCounter, gcmSetAad;
  std::atomic<LeaGcmCryptFn> gcmEncrypt, gcmDecrypt;
  std::atomic<LeaGcmFinalFn> gcmFinal;
};
extern LeaTable gLeaTable;

// Key schedule: mkLen 16, 24 or 32; anything else, or a null pointer, leaves
// the context as it was.
inline void LeaSetKey(LeaKeyContext* key, const uint8_t* mk, uint32_t mkLen) {
  gLeaTable.setKey.load(std::memory_order_relaxed)(key, mk, mkLen);
}
// ECB and CBC take whole blocks only; the others any length. Output may be
// the input buffer. Invalid arguments: nothing written.
inline void LeaEcbEncrypt(uint8_t* ct, const uint8_t* pt, uint32_t len, const LeaKeyContext* key) {
  gLeaTable.ecbEncrypt.load(std::memory_order_relaxed)(ct, pt, len, key);
}
inline void LeaEcbDecrypt(uint8_t* pt, const uint8_t* ct, uint32_t len, const LeaKeyContext* key) {
  gLeaTable.ecbDecrypt.load(std::memory_order_relaxed)(pt, ct, len, key);
}
inline void LeaCbcEncrypt(uint8_t* ct, const uint8_t* pt, uint32_t len, const uint8_t* iv,
                          const LeaKeyContext* key) {
  gLeaTable.cbcEncrypt.load(std::memory_order_relaxed)(ct, pt, len, iv, key);
}
inline void LeaCbcDecrypt(uint8_t* pt, const uint8_t* ct, uint32_t len, const uint8_t* iv,
                          const LeaKeyContext* key) {
  gLeaTable.cbcDecrypt.load(std::memory_order_relaxed)(pt, ct, len, iv, key);
}
// The counter is one 128-bit big-endian number, advanced per whole block.
inline void LeaCtrEncrypt(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* ctr,
                          const LeaKeyContext* key) {
  gLeaTable.ctrEncrypt.load(std::memory_order_relaxed)(out, in, len, ctr, key);
}
inline void LeaCtrDecrypt(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* ctr,
                          const LeaKeyContext* key) {
  gLeaTable.ctrDecrypt.load(std::memory_order_relaxed)(out, in, len, ctr, key);
}
inline void LeaOfbEncrypt(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* iv,
                          const LeaKeyContext* key) {
  gLeaTable.ofbEncrypt.load(std::memory_order_relaxed)(out, in, len, iv, key);
}
inline void LeaOfbDecrypt(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* iv,
                          const LeaKeyContext* key) {
  gLeaTable.ofbDecrypt.load(std::memory_order_relaxed)(out, in, len, iv, key);
}
inline void LeaCfbEncrypt(uint8_t* ct, const uint8_t* pt, uint32_t len, const uint8_t* iv,
                          const LeaKeyContext* key) {
  gLeaTable.cfbEncrypt.load(std::memory_order_relaxed)(ct, pt, len, iv, key);
}
inline void LeaCfbDecrypt(uint8_t* pt, const uint8_t* ct, uint32_t len, const uint8_t* iv,
                          const LeaKeyContext* key) {
  gLeaTable.cfbDecrypt.load(std::memory_order_relaxed)(pt, ct, len, iv, key);
}

}  // namespace cipher
