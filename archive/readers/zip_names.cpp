/*
 * Decodes entry names in two passes. DecodeZipName settles what it can at once and flags the rest;
 * the caller collects those as raw bytes, has DetectCodePage choose one page for them together,
 * and finishes with DecodeWithCodePage. The choice rests on ScoreDecodedName, which rewards
 * characters of one script and punishes those typical of a wrong decoding.
 */
#include "archive/readers/zip_names.h"

#include <climits>

#include "archive/common/text.h"

namespace VrellZip {

namespace {

std::wstring Loose(const char* bytes, size_t length, int codePage) {
  std::wstring out;
  DecodeCodePage(bytes, length, codePage, false, out);
  return out;
}

// kNone stays outside the range because the other values index the per-script counters.
enum Script { kNone = -1, kLatin, kGreek, kCyrillic, kHebrew, kArabic, kThai, kKana, kCjk, kHangul, kScriptCount };

// Score of one character and the script it counts for.
int CharScore(uint32_t c, int* script) {
  *script = kNone;
  if (c <= 0x1F) return (c == 0x09 || c == 0x0A || c == 0x0D) ? 0 : -100;
  // ASCII letters and digits score nothing and name no script, so an extension such as .txt does
  // not dilute the share of the main script.
  if (c <= 0x9F) return 0;
  if (c <= 0x24F) {
    if (c == 0xAD) return -20;
    *script = kLatin;
    return 5;
  }
  // The comma expression stores the script and then returns the score, here 10.
  if (c >= 0x370 && c <= 0x3FF) return *script = kGreek, 10;
  if (c >= 0x400 && c <= 0x4FF) return *script = kCyrillic, 10;
  if (c >= 0x590 && c <= 0x5FF) return *script = kHebrew, 10;
  if (c >= 0x600 && c <= 0x6FF) return *script = kArabic, 10;
  if (c >= 0xE00 && c <= 0xE7F) return *script = kThai, 10;
  if (c >= 0x2000 && c <= 0x206F) return -5;
  // Includes the box-drawing characters, a common sign of a wrong code page.
  if (c >= 0x2400 && c <= 0x257F) return -30;
  if (c >= 0x3040 && c <= 0x30FF) return *script = kKana, 30;
  if (c >= 0x4E00 && c <= 0x9FFF) return *script = kCjk, 20;
  if (c >= 0xAC00 && c <= 0xD7AF) return *script = kHangul, 20;
  if (c >= 0xE000 && c <= 0xF8FF) return -50;
  if (c == 0xFEFF) return -20;
  if (c == 0xFFFD) return -30;
  return 0;
}

}  // namespace

std::wstring DecodeZipName(const char* bytes, size_t length, bool utf8Archive, int32_t codePage,
                           bool* needsDetection) {
  if (needsDetection) *needsDetection = false;
  if (length == 0) return {};
  std::wstring out;
  // Valid UTF-8 wins even over a code page set by the caller.
  if (utf8Archive || IsStrictUtf8(bytes, length)) {
    out = DecodeUtf8Loose(bytes, length);
  } else if (codePage != -1 && codePage != 65001) {
    out = Loose(bytes, length, codePage);
  } else if (needsDetection) {
    *needsDetection = true;
    // The empty name is a placeholder; the caller must keep the bytes for the second pass.
    return {};
  } else {
    out = Loose(bytes, length, SystemAnsiCodePage());
  }
  if (out.empty()) out = DecodeUtf8Loose(bytes, length);
  return NormalizeNfc(out);
}

std::wstring DecodeWithCodePage(const char* bytes, size_t length, int32_t codePage) {
  std::wstring out = Loose(bytes, length, codePage);
  if (out.empty()) out = DecodeUtf8Loose(bytes, length);
  return NormalizeNfc(out);
}

int32_t ScoreDecodedName(const std::wstring& name) {
  if (name.empty()) return -1000;
  int32_t sum = 0, counted = 0;
  int32_t perScript[kScriptCount] = {};
  for (wchar_t w : name) {
    int script;
    sum += CharScore(static_cast<uint32_t>(w), &script);
    if (script != kNone) {
      ++counted;
      ++perScript[script];
    }
  }
  if (counted == 0) return sum;
  int32_t dominant = 0;
  for (int32_t n : perScript) dominant = n > dominant ? n : dominant;
  // The bonus goes by the share of counted characters: 19 of 20 in one script is 95% and earns 60,
  // 17 of 20 earns 30.
  if (dominant * 100 >= counted * 95) {
    sum += 60;
  } else if (dominant * 100 >= counted * 80) {
    sum += 30;
  }
  return sum;
}

int32_t DetectCodePage(const std::vector<PendingName>& pending) {
  const int32_t ansi = SystemAnsiCodePage();
  int32_t best = INT_MIN;
  int32_t chosen = ansi;
  // The system page stands first, so it wins ties, and it stays chosen if no candidate decodes
  // anything.
  const int32_t candidates[] = {ansi, 932, 936, 949, 950, 1251, 866, 1252, 1250};
  for (size_t ci = 0; ci < sizeof candidates / sizeof candidates[0]; ++ci) {
    const int32_t cp = candidates[ci];
    if (ci > 0 && cp == ansi) continue;
    int64_t total = 0;
    bool decodedAny = false;
    std::wstring strictOut, looseOut;
    for (const PendingName& name : pending) {
      DecodeCodePage(name.bytes.data(), name.bytes.size(), cp, false, looseOut);
      // A name this page cannot decode adds nothing to its total.
      if (looseOut.empty()) continue;
      const bool strictOk = DecodeCodePage(name.bytes.data(), name.bytes.size(), cp, true, strictOut) &&
                            !strictOut.empty();
      decodedAny = true;
      // Three kana decoded strictly give 3 * 30 + 60 + 20 = 170; the same text with only a loose
      // decoding gives 100.
      total += (strictOk ? 20 : -50) + ScoreDecodedName(looseOut);
    }
    if (!decodedAny) continue;
    const int32_t t = total < INT_MIN ? INT_MIN : total > INT_MAX ? INT_MAX : static_cast<int32_t>(total);
    if (t > best || (t == best && cp == ansi)) {
      best = t;
      chosen = cp;
    }
  }
  return chosen;
}

}  // namespace VrellZip
