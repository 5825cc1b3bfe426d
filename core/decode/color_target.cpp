/*
 * Keeps the process-wide colour target and hands out Little CMS transforms that bring pixels into
 * it or into sRGB. Installing a profile swaps the target under one mutex, retires the transforms
 * made for the old one and raises the generation. The transform getters share one path: look up by
 * key, build outside the mutex on a miss, then store the result, or start over if the target
 * changed meanwhile. The caches own the handles, so callers use them without deleting them.
 * ColorTargetNamespace condenses the current state into one word and remembers it per generation.
 */
#include "core/decode/color_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/base/hooks.h"
#include "core/base/perf_log.h"
#include "platform/fs/read_open.h"
#include "platform/sys/monitor_icc.h"
#include "platform/text/text.h"

namespace vrellcore {

std::atomic<bool> colorManagementOn{true};
std::atomic<uint64_t> targetGeneration{0};

namespace {

constexpr uint32_t kBgra8 = TYPE_BGRA_8;
constexpr uint64_t kGoldenXor = 0x9E3779B97F4A7C15ull;
constexpr size_t kMaxMonitorProfileBytes = 0x3FFFFFF;

// The mutex guards all other fields. targetProfileGeneration rises with each installed target and
// lets LookupOrBuild notice a swap; wordGeneration tells which targetGeneration the cached word
// belongs to. That field and targetGeneration both start at 0, so before any install the word 0
// already counts as current.
struct ColorState {
  std::mutex mutex;
  cmsHPROFILE targetProfile = nullptr;
  uint64_t targetKey = kSrgbTargetKey;
  uint64_t targetProfileGeneration = 0;
  uint64_t wordGeneration = 0;
  uint64_t word = 0;
  std::unordered_map<uint64_t, CachedTransform> srgbTransforms;
  std::unordered_map<uint64_t, CachedTransform> targetTransforms;
  // Transforms from 16-bit RGBA samples to 8-bit BGRA, by the same keys.
  std::unordered_map<uint64_t, CachedTransform> srgbTransforms16;
  std::unordered_map<uint64_t, CachedTransform> targetTransforms16;
  cmsHPROFILE sharedSrgb = nullptr;
  // Handles replaced by a new target. The getters return raw handles, so other threads may still
  // be converting with these; they wait here until ClearColorTransforms frees them.
  std::vector<cmsHTRANSFORM> retiredTransforms;
  std::vector<cmsHPROFILE> retiredProfiles;
};

ColorState& State() {
  static ColorState* s = new ColorState();  // lives to the end of the process
  return *s;
}

std::atomic<uint64_t> g_loggedGeneration{0};

// A profile written out and read back, so transforms see the same bytes any
// embedded sRGB profile would carry.
cmsHPROFILE ReopenedSrgb(bool keepBuiltOnFailure) {
  cmsHPROFILE built = cmsCreate_sRGBProfile();
  if (!built) return nullptr;
  cmsUInt32Number n = 0;
  cmsHPROFILE reopened = nullptr;
  if (cmsSaveProfileToMem(built, nullptr, &n) && n > 0) {
    std::vector<uint8_t> bytes(n);
    // The vector dies with this block, yet the reopened profile stays usable, because Little CMS
    // copies a memory block it opens for reading.
    if (cmsSaveProfileToMem(built, bytes.data(), &n)) reopened = cmsOpenProfileFromMem(bytes.data(), n);
  }
  if (reopened) {
    cmsCloseProfile(built);
    return reopened;
  }
  if (keepBuiltOnFailure) return built;
  cmsCloseProfile(built);
  return nullptr;
}

// Caller holds the mutex.
cmsHPROFILE SharedSrgbProfileLocked(ColorState& s) {
  if (!s.sharedSrgb) s.sharedSrgb = ReopenedSrgb(true);
  return s.sharedSrgb;
}

cmsHPROFILE TargetProfileLocked(ColorState& s) {
  if (!s.targetProfile) s.targetProfile = cmsCreate_sRGBProfile();
  return s.targetProfile;
}

// Null when either profile is missing, so callers need to test only the result. cmsFLAGS_NOCACHE
// turns off the one-pixel cache inside the transform, which matters when several threads run one
// handle at once.
cmsHTRANSFORM MakeTransform(cmsHPROFILE src, cmsHPROFILE dst, uint32_t inFormat = kBgra8) {
  if (!src || !dst) return nullptr;
  return cmsCreateTransform(src, inFormat, dst, kBgra8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
}

std::unordered_map<uint64_t, CachedTransform>& CacheOf(ColorState& s, bool toTarget, bool wide) {
  if (wide) return toTarget ? s.targetTransforms16 : s.srgbTransforms16;
  return toTarget ? s.targetTransforms : s.srgbTransforms;
}

// The build runs without the mutex because making a transform is slow, so two threads can build
// the same key; emplace keeps the first and the later copy is deleted. Entries with a null
// transform are stored too, which spares later calls from repeating a build that failed or proved
// an identity.
template <typename Build>
CachedTransform LookupOrBuild(bool toTarget, uint64_t key, Build build, bool wide = false) {
  ColorState& s = State();
  for (;;) {
    cmsHPROFILE dst = nullptr;
    uint64_t profileGen = 0;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      auto& cache = CacheOf(s, toTarget, wide);
      auto it = cache.find(key);
      if (it != cache.end()) return it->second;
      dst = toTarget ? TargetProfileLocked(s) : SharedSrgbProfileLocked(s);
      profileGen = s.targetProfileGeneration;
    }
    CachedTransform built = dst ? build(dst) : CachedTransform{};
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      // sRGB results do not depend on the monitor, so only target results are checked. If the
      // target was swapped during the build, the transform leads to the old profile: it is deleted
      // and the loop starts again.
      if (!toTarget || s.targetProfileGeneration == profileGen) {
        auto& cache = CacheOf(s, toTarget, wide);
        auto [it, inserted] = cache.emplace(key, built);
        if (!inserted && built.transform) cmsDeleteTransform(built.transform);
        return it->second;
      }
    }
    if (built.transform) cmsDeleteTransform(built.transform);
    perf::Log("convert", "dst-gen race retry key=%016llx", static_cast<unsigned long long>(key));
  }
}

bool ReadProfileFile(const wchar_t* path, std::vector<uint8_t>& bytes) {
  const std::string os = plat::PathToOs(path);
  int fd = -1;
  struct stat st {};
  if (plat::OpenRegularForRead(os, &fd, &st) != plat::ReadOpen::Ok) return false;
  bool ok = false;
  if (st.st_size >= 1 &&
      static_cast<uint64_t>(st.st_size) <= kMaxMonitorProfileBytes) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ok = got == bytes.size();
  }
  ::close(fd);
  return ok;
}

// Takes ownership of fromBytes; null installs the built-in sRGB and overrides the key passed in.
// Returns whether the given profile was taken, so even after false the previous target is gone.
bool InstallTarget(cmsHPROFILE fromBytes, uint64_t key, const wchar_t* label) {
  const bool taken = fromBytes != nullptr;
  cmsHPROFILE profile = fromBytes;
  if (!profile) {
    profile = cmsCreate_sRGBProfile();
    key = kSrgbTargetKey;
  }
  ColorState& s = State();
  uint64_t gen = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto* cache : {&s.targetTransforms, &s.targetTransforms16}) {
      for (auto& [k, entry] : *cache)
        if (entry.transform) s.retiredTransforms.push_back(entry.transform);
      cache->clear();
    }
    if (s.targetProfile) s.retiredProfiles.push_back(s.targetProfile);
    s.targetProfile = profile;
    // Profile, key and both counters change inside one lock, so a thread holding the mutex sees
    // them all old or all new.
    ++s.targetProfileGeneration;
    s.targetKey = key;
    gen = targetGeneration.fetch_add(1) + 1;
  }
  const std::string shown = (label && *label) ? plat::WideToUtf8(label) : std::string("(none)");
  perf::Log("convert", "monitor-profile %s (%s) gen=%llu", taken ? "set" : "srgb-fallback", shown.c_str(),
            static_cast<unsigned long long>(gen));
  return taken;
}

}  // namespace

std::mutex& ColorTargetMutex() { return State().mutex; }

uint64_t MonitorProfileKey(const uint8_t* data, size_t size) {
  uint64_t key = Fnv1a64(data, size);
  // A word of 0 reads as no conversion in the functions below, and the two kWord values are set
  // aside. The XOR moves such a hash elsewhere: 0 becomes 0x9E3779B97F4A7C15.
  if (key == 0 || key == kWordColorOff || key == kWordReserved) key ^= kGoldenXor;
  return key;
}

// The tag and the two codes occupy separate bits, so different pairs get different keys: primaries
// 12 with transfer 13 give 0xC1C90000000C000D.
uint64_t CicpKey(uint16_t primaries, uint16_t transfer) {
  return (0xC1C9ull << 48) | (static_cast<uint64_t>(primaries) << 16) | transfer;
}

bool SetMonitorProfileFromMemory(const uint8_t* data, size_t size, const wchar_t* label) {
  cmsHPROFILE profile = nullptr;
  uint64_t key = kSrgbTargetKey;
  if (data && size >= 1 && size <= kMaxMonitorProfileBytes) {
    profile = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
    if (profile) key = MonitorProfileKey(data, size);
  }
  return InstallTarget(profile, key, label);
}

bool SetMonitorProfile(const wchar_t* path) {
  std::vector<uint8_t> bytes;
  if (path && *path && ReadProfileFile(path, bytes)) return SetMonitorProfileFromMemory(bytes.data(), bytes.size(), path);
  return InstallTarget(nullptr, kSrgbTargetKey, path);
}

bool InstallPlatformMonitorProfile() {
  const char* env = vrellcore::HookText(vrellcore::Hook::MonitorIcc);
  // A non-empty hook text decides alone: if that file cannot be read, the target becomes sRGB and
  // the X11 profile is not tried.
  if (env && *env) {
    const std::wstring path = plat::PathFromOs(env);
    return SetMonitorProfile(path.c_str());
  }
  std::vector<uint8_t> bytes;
  if (plat::QueryRootWindowIccProfile(bytes) && !bytes.empty())
    return SetMonitorProfileFromMemory(bytes.data(), bytes.size(), L"X11 _ICC_PROFILE");
  return SetMonitorProfile(L"");
}

// With colour management on, the word is the target's key, or 0 when untagged pixels need no
// conversion or their transform cannot be made. The first call of a generation may build that
// transform.
uint64_t ColorTargetNamespace() {
  if (!colorManagementOn.load(std::memory_order_acquire)) return kWordColorOff;
  ColorState& s = State();
  const uint64_t g = targetGeneration.load(std::memory_order_acquire);
  uint64_t word = 0;
  bool cached = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (g == s.wordGeneration) {
      word = s.word;
      cached = true;
    }
  }
  if (!cached) {
    try {
      cmsHTRANSFORM t = UntaggedTransform();
      std::lock_guard<std::mutex> lock(s.mutex);
      word = t ? s.targetKey : 0;
      // A target installed since g was read makes this word unfit for caching under g, so it is
      // returned without being stored.
      if (targetGeneration.load(std::memory_order_acquire) != g) return word;
      s.wordGeneration = g;
      s.word = word;
    } catch (...) {
      return 0;
    }
  }
  uint64_t logged = g_loggedGeneration.load(std::memory_order_relaxed);
  // Of the threads arriving with one generation, a single one wins the exchange and logs. A failed
  // exchange reloads logged, which ends the loop once this generation or a later one is recorded.
  while (logged < g + 1) {
    if (g_loggedGeneration.compare_exchange_weak(logged, g + 1)) {
      perf::Log("convert", "color-target ns=%016llx gen=%llu", static_cast<unsigned long long>(word),
                static_cast<unsigned long long>(g));
      break;
    }
  }
  return word;
}

bool PeekColorTargetNamespace(uint64_t* word) {
  *word = 0;
  if (!colorManagementOn.load(std::memory_order_acquire)) {
    *word = kWordColorOff;
    return true;
  }
  ColorState& s = State();
  const uint64_t g = targetGeneration.load(std::memory_order_acquire);
  std::lock_guard<std::mutex> lock(s.mutex);
  // The test for 0 also covers the time before anything was computed, when both generations are
  // still 0 and therefore match.
  if (g != s.wordGeneration || s.word == 0) return false;
  *word = s.word;
  return true;
}

// Frees even handles that callers may still hold, so no conversion or transform build may be
// running during this call.
void ClearColorTransforms() {
  ColorState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto* cache : {&s.targetTransforms, &s.srgbTransforms, &s.targetTransforms16, &s.srgbTransforms16}) {
    for (auto& [k, e] : *cache)
      if (e.transform) cmsDeleteTransform(e.transform);
    cache->clear();
  }
  if (s.sharedSrgb) cmsCloseProfile(s.sharedSrgb);
  s.sharedSrgb = nullptr;
  for (cmsHTRANSFORM t : s.retiredTransforms) cmsDeleteTransform(t);
  s.retiredTransforms.clear();
  for (cmsHPROFILE p : s.retiredProfiles) cmsCloseProfile(p);
  s.retiredProfiles.clear();
  if (s.targetProfile) cmsCloseProfile(s.targetProfile);
  s.targetProfile = nullptr;
  // The word cache belongs to the generation, which is unchanged; the next lookup
  // rebuilds from the built-in sRGB target.
}

// Spot check on eight BGRA pixels: red, green, blue, an orange and four greys. Each byte may drift
// by one level, so a 128 coming back as 129 passes and as 130 fails. Both sides of the transform
// must be 8-bit BGRA.
bool IsIdentityTransform(cmsHTRANSFORM transform) {
  if (!transform) return false;
  static const uint8_t in[32] = {0,   0,   255, 255, 0,   255, 0,   255, 255, 0,   0,   255, 0,   128, 255, 255,
                                 32,  32,  32,  255, 128, 128, 128, 255, 200, 200, 200, 255, 255, 255, 255, 255};
  // Little CMS leaves the alpha byte of the output untouched, so the output starts as
  // a copy of the input and only the colour bytes are compared in effect.
  uint8_t out[32];
  std::memcpy(out, in, sizeof out);
  cmsDoTransform(transform, in, out, 8);
  for (int i = 0; i < 32; ++i) {
    const int d = static_cast<int>(out[i]) - static_cast<int>(in[i]);
    if (d > 1 || d < -1) return false;
  }
  return true;
}

bool CicpPrimaries(uint16_t code, cmsCIExyYTRIPLE& out) {
  auto set = [&out](double rx, double ry, double gx, double gy, double bx, double by) {
    out.Red = {rx, ry, 1.0};
    out.Green = {gx, gy, 1.0};
    out.Blue = {bx, by, 1.0};
    return true;
  };
  switch (code) {
    case 1: return set(0.64, 0.33, 0.30, 0.60, 0.15, 0.06);
    case 9: return set(0.708, 0.292, 0.170, 0.797, 0.131, 0.046);
    case 12: return set(0.680, 0.320, 0.265, 0.690, 0.150, 0.060);
    default: return false;
  }
}

// The caller frees the curve. A code without one here, such as 16 (PQ), gives null, and
// CicpTransform then makes no transform.
cmsToneCurve* CicpTransferCurve(uint16_t code) {
  switch (code) {
    case 1: case 6: case 13: case 14: case 15: {
      // Little CMS type 4: ((x + 0.055) / 1.055)^2.4 from 0.04045 up, x / 12.92 below. An input of
      // 0.5 gives about 0.214.
      const cmsFloat64Number p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
      return cmsBuildParametricToneCurve(nullptr, 4, p);
    }
    case 4: return cmsBuildGamma(nullptr, 2.2);
    case 5: return cmsBuildGamma(nullptr, 2.8);
    case 8: return cmsBuildGamma(nullptr, 1.0);
    default: return nullptr;
  }
}

// Null with *unusable true means that the profile cannot be opened or connected to the
// destination; an identity gives null with false. The key must identify the profile bytes, because
// a cached entry is returned without looking at icc.
cmsHTRANSFORM IccTransform(bool toTarget, uint64_t key, const uint8_t* icc, size_t iccSize, bool* unusable) {
  CachedTransform e = LookupOrBuild(toTarget, key, [&](cmsHPROFILE dst) {
    CachedTransform r;
    cmsHPROFILE src = (icc && iccSize > 0 && iccSize <= 0xFFFFFFFFu)
                          ? cmsOpenProfileFromMem(icc, static_cast<cmsUInt32Number>(iccSize))
                          : nullptr;
    if (!src) {
      r.unusable = true;
      return r;
    }
    cmsHTRANSFORM t = MakeTransform(src, dst);
    cmsCloseProfile(src);
    if (!t) {
      r.unusable = true;
    } else if (IsIdentityTransform(t)) {
      cmsDeleteTransform(t);
    } else {
      r.transform = t;
    }
    return r;
  });
  if (unusable) *unusable = e.unusable;
  return e.transform;
}

cmsHTRANSFORM IccTransform16(bool toTarget, uint64_t key, const uint8_t* icc, size_t iccSize, bool* unusable) {
  CachedTransform e = LookupOrBuild(
      toTarget, key,
      [&](cmsHPROFILE dst) {
        CachedTransform r;
        cmsHPROFILE src = (icc && iccSize > 0 && iccSize <= 0xFFFFFFFFu)
                              ? cmsOpenProfileFromMem(icc, static_cast<cmsUInt32Number>(iccSize))
                              : nullptr;
        // Even a profile equal to the destination needs this transform: it also
        // reduces the samples to 8 bits.
        r.transform = src ? MakeTransform(src, dst, TYPE_RGBA_16) : nullptr;
        r.unusable = r.transform == nullptr;
        if (src) cmsCloseProfile(src);
        return r;
      },
      true);
  if (unusable) *unusable = e.unusable;
  return e.transform;
}

// Only the primaries and transfer codes are used, and unsupported ones give null. No identity test
// is made, so a description equal to the destination still yields a transform.
cmsHTRANSFORM CicpTransform(bool toTarget, uint64_t key, const CicpInfo* cicp) {
  if (!cicp) return nullptr;
  const CicpInfo c = *cicp;
  return LookupOrBuild(toTarget, key, [c](cmsHPROFILE dst) {
           CachedTransform r;
           cmsToneCurve* curve = CicpTransferCurve(c.transferCharacteristics);
           cmsCIExyYTRIPLE prim;
           if (curve && CicpPrimaries(c.colourPrimaries, prim)) {
             const cmsCIExyY white = {0.3127, 0.3290, 1.0};
             cmsToneCurve* curves[3] = {curve, curve, curve};
             cmsHPROFILE src = cmsCreateRGBProfile(&white, &prim, curves);
             if (src) {
               r.transform = MakeTransform(src, dst);
               cmsCloseProfile(src);
             }
           }
           if (curve) cmsFreeToneCurve(curve);
           return r;
         })
      .transform;
}

cmsHTRANSFORM UntaggedTransform() {
  // With no monitor profile the target is the built-in sRGB, and untagged pixels, taken as
  // sRGB, reach it unchanged: the transform that would only prove itself an identity below is
  // not built (its tables cost more than decoding a small picture, and come before the first
  // picture of a start).
  {
    ColorState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.targetKey == kSrgbTargetKey) return nullptr;
  }
  // One fixed key is enough: InstallTarget empties the target caches, so an entry found here was
  // not made for an earlier monitor profile.
  return LookupOrBuild(true, kUntaggedKey, [](cmsHPROFILE dst) {
           CachedTransform r;
           cmsHPROFILE src = ReopenedSrgb(false);
           if (!src) return r;
           cmsHTRANSFORM t = MakeTransform(src, dst);
           cmsCloseProfile(src);
           if (t && IsIdentityTransform(t)) {
             cmsDeleteTransform(t);
             t = nullptr;
           }
           r.transform = t;
           return r;
         })
      .transform;
}

}  // namespace vrellcore
