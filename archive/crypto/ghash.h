#pragma once
// GHASH, the GF(2^128) hash of GCM (NIST SP 800-38D), in two forms: a 4 KiB
// per-key table with one lookup per byte, and the processor's carry-less
// multiplication. Both keep their key material in a 4096-byte hash key that
// only the form that filled it understands.
#include <atomic>
#include <cstdint>

namespace cipher {

constexpr uint32_t kGhashKeyBytes = 4096;

// Fills hashKey from H (16 bytes).
using GhashKeyFn = void (*)(uint8_t* hashKey, const uint8_t* h);
// state := (state ^ block) * H for each 16-byte block of data, the last one
// zero-padded.
using GhashFn = void (*)(uint8_t* state, const uint8_t* data, uint32_t len, const uint8_t* hashKey);

// The form in use, one slot each; both start at stubs that choose the form
// by the processor on first use.
struct GhashTable {
  std::atomic<GhashKeyFn> key;
  std::atomic<GhashFn> hash;
};
extern GhashTable gGhashTable;

inline void GhashSetKey(uint8_t* hashKey, const uint8_t* h) {
  gGhashTable.key.load(std::memory_order_relaxed)(hashKey, h);
}
inline void Ghash(uint8_t* state, const uint8_t* data, uint32_t len, const uint8_t* hashKey) {
  gGhashTable.hash.load(std::memory_order_relaxed)(state, data, len, hashKey);
}

// Table form: entry 128 is H, entry i the product of H and byte i in GCM's
// bit order.
void GhashTableKey(uint8_t* hashKey, const uint8_t* h);
void GhashByTable(uint8_t* state, const uint8_t* data, uint32_t len, const uint8_t* hashKey);
// Carry-less form: H in the first 16 bytes, the rest zero. Needs PCLMULQDQ
// and SSSE3.
void GhashClmulKey(uint8_t* hashKey, const uint8_t* h);
void GhashByClmul(uint8_t* state, const uint8_t* data, uint32_t len, const uint8_t* hashKey);

// The reduction of the byte shifted out in one 8-bit step of the table form.
extern const uint16_t kGhashReduction[256];

// Points both slots at one form; false, changing nothing, when this
// processor cannot run the carry-less form.
bool GhashUseClmul(bool clmul);
// Whether the slots point at the carry-less form now.
bool GhashIsClmul();
// Chooses the form by the processor (carry-less when it has PCLMULQDQ).
void GhashSelect();

}  // namespace cipher
