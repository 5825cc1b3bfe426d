// The LEA implementation table: entry stubs, the choice of set by processor
// features and the selection made when the library loads.
#include <atomic>

#include "archive/crypto/lea_auth.h"
#include "archive/crypto/lea_internal.h"

namespace cipher {
namespace {

// Each stub selects, then hands its arguments unchanged to whatever its
// pointer holds now, so a call made before any selection still works.
void StubSetKey(LeaKeyContext* key, const uint8_t* mk, uint32_t mkLen) {
  // The selection must come first: Store replaces every pointer in gLeaTable, this stub's own
  // included, so the call below reaches a real routine. Without it the call would come straight
  // back here and recurse without end. The other stubs rest on the same order.
  LeaSelectImplementation();
  LeaSetKey(key, mk, mkLen);
}
void StubEcbEncrypt(uint8_t* out, const uint8_t* in, uint32_t len, const LeaKeyContext* key) {
  LeaSelectImplementation();
  LeaEcbEncrypt(out, in, len, key);
}
void StubEcbDecrypt(uint8_t* out, const uint8_t* in, uint32_t len, const LeaKeyContext* key) {
  LeaSelectImplementation();
  LeaEcbDecrypt(out, in, len, key);
}
void StubCbcEncrypt(uint8_t* out, const uint8_t* in, uint32_t len, const uint8_t* iv, const LeaKeyContext* key) {
  LeaSelectImplementation();
  LeaCbcEncrypt(out, in, len, iv, key);
}
void StubCbcDecrypt(uint8_t* out, const uint8_t* in, uint32_t len, const uint8_t* iv, const LeaKeyContext* key) {
  LeaSelectImplementation();
  LeaCbcDecrypt(out, in, len, iv, key);
}
void StubCtrEncrypt(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* ctr, const LeaKeyContext* key) {
  LeaSelectImplementation();
  LeaCtrEncrypt(out, in, len, ctr, key);
}
void StubCtrDecrypt(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* ctr, const LeaKeyContext* key) {
  LeaSelectImplementation();
  LeaCtrDecrypt(out, in, len, ctr, key);
}
void StubOfbEncrypt(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* iv, const LeaKeyContext* key) {
  LeaSelectImplementation();
  LeaOfbEncrypt(out, in, len, iv, key);
}
void StubOfbDecrypt(uint8_t* out, const uint8_t* in, uint32_t len, uint8_t* iv, const LeaKeyContext* key) {
  LeaSelectImplementation();
  LeaOfbDecrypt(out, in, len, iv, key);
}
void StubCfbEncrypt(uint8_t* out, const uint8_t* in, uint32_t len, const uint8_t* iv, const LeaKeyContext* key) {
  LeaSelectImplementation();
  LeaCfbEncrypt(out, in, len, iv, key);
}
void StubCfbDecrypt(uint8_t* out, const uint8_t* in, uint32_t len, const uint8_t* iv, const LeaKeyContext* key) {
  LeaSelectImplementation();
  LeaCfbDecrypt(out, in, len, iv, key);
}

void StubCmacInit(LeaCmacContext* ctx, const uint8_t* mk, uint32_t mkLen) {
  LeaSelectImplementation();
  LeaCmacInit(ctx, mk, mkLen);
}
void StubCmacUpdate(LeaCmacContext* ctx, const uint8_t* data, int32_t len) {
  LeaSelectImplementation();
  LeaCmacUpdate(ctx, data, len);
}
void StubCmacFinal(LeaCmacContext* ctx, uint8_t* mac, int32_t macLen) {
  LeaSelectImplementation();
  LeaCmacFinal(ctx, mac, macLen);
}
int StubCcmEncrypt(uint8_t* ct, uint8_t* tag, const uint8_t* pt, uint32_t len, uint32_t tagLen, const uint8_t* nonce,
                   uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen, const LeaKeyContext* key) {
  LeaSelectImplementation();
  // The selected routine's result goes back unchanged, so a caller can't tell a first call through
  // the stub from a later one.
  return LeaCcmEncrypt(ct, tag, pt, len, tagLen, nonce, nonceLen, aad, aadLen, key);
}
int StubCcmDecrypt(uint8_t* pt, const uint8_t* ct, uint32_t len, const uint8_t* tag, uint32_t tagLen,
                   const uint8_t* nonce, uint32_t nonceLen, const uint8_t* aad, uint32_t aadLen,
                   const LeaKeyContext* key) {
  LeaSelectImplementation();
  return LeaCcmDecrypt(pt, ct, len, tag, tagLen, nonce, nonceLen, aad, aadLen, key);
}
void StubGcmInit(LeaGcmContext* ctx, const uint8_t* mk, uint32_t mkLen) {
  LeaSelectImplementation();
  LeaGcmInit(ctx, mk, mkLen);
}
void StubGcmSetCounter(LeaGcmContext* ctx, const uint8_t* iv, int32_t ivLen) {
  LeaSelectImplementation();
  LeaGcmSetCounter(ctx, iv, ivLen);
}
void StubGcmSetAad(LeaGcmContext* ctx, const uint8_t* aad, int32_t aadLen) {
  LeaSelectImplementation();
  LeaGcmSetAad(ctx, aad, aadLen);
}
void StubGcmEncrypt(LeaGcmContext* ctx, uint8_t* ct, const uint8_t* pt, int32_t len) {
  LeaSelectImplementation();
  LeaGcmEncrypt(ctx, ct, pt, len);
}
void StubGcmDecrypt(LeaGcmContext* ctx, uint8_t* pt, const uint8_t* ct, int32_t len) {
  LeaSelectImplementation();
  LeaGcmDecrypt(ctx, pt, ct, len);
}
int StubGcmFinal(LeaGcmContext* ctx, uint8_t* tag, int32_t tagLen) {
  LeaSelectImplementation();
  return LeaGcmFinal(ctx, tag, tagLen);
}

// -1 while the table holds the stubs.
std::atomic<int> gCurrentSet{-1};

// Maps a set to its routine record, a namespace-scope object, so the reference stays valid. The
// switch has no default: kGeneric leaves by break and shares the final return with any value
// outside the enumerators.
const LeaRoutines& RoutinesOf(LeaImplementationSet set) {
  switch (set) {
    case LeaImplementationSet::kSse2: return lea::kSse2Routines;
    case LeaImplementationSet::kAvx2: return lea::kAvx2Routines;
    case LeaImplementationSet::kXop: return lea::kXopRoutines;
    case LeaImplementationSet::kXopAvx2: return lea::kXopAvx2Routines;
    case LeaImplementationSet::kGeneric: break;
  }
  return lea::kGenericRoutines;
}

// Publishes a record pointer by pointer. Each store is atomic but the table as a whole is not: a
// thread calling in meanwhile may find some entries from the old set and others from the new one.
void Store(const LeaRoutines& r, int set) {
  constexpr auto kOrder = std::memory_order_release;
  gLeaTable.setKey.store(r.setKey, kOrder);
  gLeaTable.ecbEncrypt.store(r.ecbEncrypt, kOrder);
  gLeaTable.ecbDecrypt.store(r.ecbDecrypt, kOrder);
  gLeaTable.cbcEncrypt.store(r.cbcEncrypt, kOrder);
  gLeaTable.cbcDecrypt.store(r.cbcDecrypt, kOrder);
  // Counter mode XORs the same key stream in both directions, so r.ctr fills two slots; r.ofb does
  // the same below.
  gLeaTable.ctrEncrypt.store(r.ctr, kOrder);
  gLeaTable.ctrDecrypt.store(r.ctr, kOrder);
  gLeaTable.ofbEncrypt.store(r.ofb, kOrder);
  gLeaTable.ofbDecrypt.store(r.ofb, kOrder);
  gLeaTable.cfbEncrypt.store(r.cfbEncrypt, kOrder);
  gLeaTable.cfbDecrypt.store(r.cfbDecrypt, kOrder);
  gLeaTable.cmacInit.store(r.cmacInit, kOrder);
  gLeaTable.cmacUpdate.store(r.cmacUpdate, kOrder);
  gLeaTable.cmacFinal.store(r.cmacFinal, kOrder);
  gLeaTable.ccmEncrypt.store(r.ccmEncrypt, kOrder);
  gLeaTable.ccmDecrypt.store(r.ccmDecrypt, kOrder);
  gLeaTable.gcmInit.store(r.gcmInit, kOrder);
  gLeaTable.gcmSetCounter.store(r.gcmSetCounter, kOrder);
  gLeaTable.gcmSetAad.store(r.gcmSetAad, kOrder);
  gLeaTable.gcmEncrypt.store(r.gcmEncrypt, kOrder);
  gLeaTable.gcmDecrypt.store(r.gcmDecrypt, kOrder);
  gLeaTable.gcmFinal.store(r.gcmFinal, kOrder);
  // Stored last and with release order, so a thread whose acquire load in LeaCurrentImplementation
  // sees this number also sees the pointer stores made above.
  gCurrentSet.store(set, kOrder);
}

// The library's load-time selection, before any export can be called.
[[gnu::constructor]] void SelectWhenLoaded() { LeaSelectImplementation(); }

}  // namespace

// Constant initialization matters here: the stubs are in place before any code runs, and no
// dynamic initializer can later overwrite what SelectWhenLoaded has stored. The entries are
// positional, so they must follow the member order of LeaTable.
constinit LeaTable gLeaTable{
    {&StubSetKey},     {&StubEcbEncrypt}, {&StubEcbDecrypt}, {&StubCbcEncrypt},
    {&StubCbcDecrypt}, {&StubCtrEncrypt}, {&StubCtrDecrypt}, {&StubOfbEncrypt},
    {&StubOfbDecrypt}, {&StubCfbEncrypt}, {&StubCfbDecrypt}, {&StubCmacInit},
    {&StubCmacUpdate}, {&StubCmacFinal},  {&StubCcmEncrypt}, {&StubCcmDecrypt}, {&StubGcmInit},
    {&StubGcmSetCounter}, {&StubGcmSetAad}, {&StubGcmEncrypt}, {&StubGcmDecrypt}, {&StubGcmFinal}};

// Depends only on the record passed in and leaves the table alone, so it can be tried with any
// combination of flags. SSE2, AVX2 and XOP together give kXopAvx2, SSE2 with AVX2 gives kAvx2, and
// an AVX2 flag without SSE2 gives kGeneric.
LeaChoice LeaChooseImplementation(const CpuFeatures& features) {
  const bool sse2 = features.flag[kCpuSse2] != 0;
  // Without SSE2 nothing wider is trusted, whatever the probe says.
  const bool clmul = sse2 && features.flag[kCpuPclmulqdq];
  const bool avx2 = sse2 && features.flag[kCpuAvx2];
  const bool xop = sse2 && features.flag[kCpuXop];
  LeaImplementationSet set = LeaImplementationSet::kGeneric;
  // The pair has to be tested before either feature alone, or a processor with both would stop at
  // kAvx2.
  if (avx2 && xop)
    set = LeaImplementationSet::kXopAvx2;
  else if (avx2)
    set = LeaImplementationSet::kAvx2;
  else if (xop)
    set = LeaImplementationSet::kXop;
  else if (sse2)
    set = LeaImplementationSet::kSse2;
  // clmul travels beside the set and has no influence on it; LeaSelectImplementation reads only
  // the set.
  return {set, clmul};
}

// There is no run-once flag: each call probes and stores again. It therefore also replaces a set
// that was forced earlier through LeaUseImplementation.
void LeaSelectImplementation() {
  CpuFeatures features;  // each run fills its own record
  ProbeCpuFeatures(&features);
  const LeaImplementationSet set = LeaChooseImplementation(features).set;
  Store(RoutinesOf(set), static_cast<int>(set));
}

// While the stubs are in place the stored -1 is reported as kGeneric, so that answer alone doesn't
// tell whether the generic set was selected or nothing has been yet.
LeaImplementationSet LeaCurrentImplementation() {
  const int set = gCurrentSet.load(std::memory_order_acquire);
  // The sign test needs the enumerators of LeaImplementationSet to be zero or above, since
  // negative numbers mean "no selection".
  return set < 0 ? LeaImplementationSet::kGeneric : static_cast<LeaImplementationSet>(set);
}

// Forces the given set instead of the best one. A narrower set than the processor could run is
// accepted, for example kSse2 where AVX2 is present. The result is false, with the table
// unchanged, when a needed feature is missing.
bool LeaUseImplementation(LeaImplementationSet set) {
  CpuFeatures f;
  ProbeCpuFeatures(&f);
  const bool sse2 = f.flag[kCpuSse2] != 0;
  bool runs = true;
  switch (set) {
    case LeaImplementationSet::kGeneric: break;
    case LeaImplementationSet::kSse2: runs = sse2; break;
    case LeaImplementationSet::kAvx2: runs = sse2 && f.flag[kCpuAvx2]; break;
    case LeaImplementationSet::kXop: runs = sse2 && f.flag[kCpuXop]; break;
    case LeaImplementationSet::kXopAvx2: runs = sse2 && f.flag[kCpuXop] && f.flag[kCpuAvx2]; break;
  }
  // This has to come before Store: once published, routines built for missing instructions would
  // fault on the next call.
  if (!runs) return false;
  Store(RoutinesOf(set), static_cast<int>(set));
  return true;
}

// Returns the table to its initial state, so the next call through an entry selects again.
void LeaResetToEntryStubs() {
  const LeaRoutines stubs{&StubSetKey, &StubEcbEncrypt, &StubEcbDecrypt, &StubCbcEncrypt, &StubCbcDecrypt,
                          &StubCtrEncrypt, &StubOfbEncrypt, &StubCfbEncrypt, &StubCfbDecrypt,
                          &StubCmacInit, &StubCmacUpdate, &StubCmacFinal, &StubCcmEncrypt, &StubCcmDecrypt,
                          &StubGcmInit, &StubGcmSetCounter, &StubGcmSetAad, &StubGcmEncrypt, &StubGcmDecrypt,
                          &StubGcmFinal};
  // LeaRoutines has a single ctr and a single ofb field, so this puts the encrypt stubs into the
  // decrypt slots too, until the two stores below replace them.
  Store(stubs, -1);
  // CTR and OFB have one routine for both directions, but each direction
  // keeps its own stub.
  gLeaTable.ctrDecrypt.store(&StubCtrDecrypt, std::memory_order_release);
  gLeaTable.ofbDecrypt.store(&StubOfbDecrypt, std::memory_order_release);
}

}  // namespace cipher
