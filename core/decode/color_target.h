#pragma once
// The process-wide colour target (the monitor profile or sRGB), its generation counters,
// the colour-target word the thumbnail caches mix into their keys, and the two caches of
// Little CMS transforms (into the target, into sRGB).
#include <lcms2.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/base/fnv1a.h"

namespace vrellcore {

struct CicpInfo {
  uint16_t colourPrimaries = 2;
  uint16_t transferCharacteristics = 2;
  uint16_t matrixCoefficients = 2;
  bool fullRange = true;
};

struct CachedTransform {
  cmsHTRANSFORM transform = nullptr;  // null: nothing to convert, or the source is unusable
  bool unusable = false;
};

constexpr uint64_t kSrgbTargetKey = 0x5352474200000001ull;
constexpr uint64_t kUntaggedKey = 0xA55C000000000001ull;
constexpr uint64_t kWordColorOff = 0xC0FF0FF000000001ull;
constexpr uint64_t kWordReserved = 0xC0FF0FF000000002ull;

extern std::atomic<bool> colorManagementOn;
extern std::atomic<uint64_t> targetGeneration;
std::mutex& ColorTargetMutex();

// The key of a monitor profile: FNV-1a, moved off the reserved words.
uint64_t MonitorProfileKey(const uint8_t* data, size_t size);
uint64_t CicpKey(uint16_t primaries, uint16_t transfer);

bool SetMonitorProfile(const wchar_t* path);
// Same, from bytes already in memory; label names the source in the log line.
bool SetMonitorProfileFromMemory(const uint8_t* data, size_t size, const wchar_t* label);
// Linux: PELLAVO_MONITOR_ICC, else the X11 root window's _ICC_PROFILE, else sRGB.
bool InstallPlatformMonitorProfile();

uint64_t ColorTargetNamespace();
// The word without computing it: the fixed word while colour management is off, else the
// display-profile key ColorTargetNamespace cached, when it was computed for the current
// colour-target generation and is not 0. False when there is no such word.
bool PeekColorTargetNamespace(uint64_t* word);
void ClearColorTransforms();

cmsHTRANSFORM IccTransform(bool toTarget, uint64_t key, const uint8_t* icc, size_t iccSize, bool* unusable);
// From 16-bit R, G, B, A samples (host order) to 8-bit BGRA: the profile is applied at
// full precision and the result reduced once. Null with *unusable when no transform can be
// made; a profile equal to the destination still gets one (it does the reduction).
cmsHTRANSFORM IccTransform16(bool toTarget, uint64_t key, const uint8_t* icc, size_t iccSize, bool* unusable);
cmsHTRANSFORM CicpTransform(bool toTarget, uint64_t key, const CicpInfo* cicp);
cmsHTRANSFORM UntaggedTransform();

bool IsIdentityTransform(cmsHTRANSFORM transform);
cmsToneCurve* CicpTransferCurve(uint16_t code);
bool CicpPrimaries(uint16_t code, cmsCIExyYTRIPLE& out);

}  // namespace vrellcore
