// The recogniser over Tesseract's C interface, whose library is loaded at the first
// recognition (ocr_runtime.cpp). One engine is made for each recognition on the caller's
// thread, so no engine state is shared between threads.
#include "platform/ocr/ocr.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/sys/hooks.h"

// Last: the header defines BOOL as a macro when nothing has defined it.
#include <tesseract/capi.h>

namespace plat::ocr {
namespace {

constexpr const char* kDebianData = "/usr/share/tesseract-ocr/5/tessdata";
// Both the default and the upper bound for the hook in MaxImageDimension, which can lower the
// limit but not raise it.
constexpr int kDefaultMaxDimension = 10000;

// Compares the whole string, so "C.UTF-8" does not match here; UserLocales passes it on unchanged,
// and TesseractCode and LocaleTag treat it as English once Bare has cut it to "C".
bool IsEnglishLocale(const std::string& locale) { return locale == "C" || locale == "POSIX" || locale.empty(); }

// The locale without its encoding and modifier: "ko_KR.UTF-8@x" -> "ko_KR".
std::string Bare(const std::string& locale) {
  std::string s = locale;
  const std::size_t cut = s.find_first_of(".@");
  if (cut != std::string::npos) s.resize(cut);
  return s;
}

// Checks only that a non-empty regular file is there; a damaged one shows up later, when Recognize
// initialises the engine.
bool Installed(const std::string& folder, const std::string& code) {
  struct stat st{};
  const std::string file = folder + "/" + code + ".traineddata";
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool IsCjkCode(const std::string& code) {
  return code == "kor" || code == "jpn" || code == "chi_sim" || code == "chi_tra";
}

// UTF-8 to wide text; a byte that starts no valid sequence becomes U+FFFD.
std::wstring DecodeUtf8(const char* text) {
  std::wstring out;
  if (!text) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const std::size_t n = std::strlen(text);
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    int extra = 0;
    char32_t cp = 0;
    // Bytes 0x80 to 0xC1 and 0xF5 upward fall to the last branch: continuation bytes, leads of
    // overlong two-byte forms, and leads of values above U+10FFFF. Otherwise cp starts with the
    // payload bits of the lead byte: for C3 A9 it is 3, then (3 << 6) | 0x29 = 0xE9.
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, cp = b & 0x07;
    } else {
      out.push_back(L'\uFFFD');
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + k >= n || (s[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // A three-byte form must reach 0x800 and a four-byte form 0x10000, so E0 80 80 is refused; F4
    // 90 80 80 would give 0x110000 and is refused as well.
    const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF));
    if (!ok || overlong || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(L'\uFFFD');
      // Only the lead byte is skipped, so decoding resumes at the very next byte: E2 82 41 gives
      // U+FFFD, U+FFFD and then "A".
      ++i;
      continue;
    }
    // wchar_t has 32 bits on Linux, so one element holds any code point and no surrogate pairs are
    // needed.
    out.push_back(static_cast<wchar_t>(cp));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Tesseract calls this during recognition with the pointer given to TessMonitorSetCancelThis; a
// null flag means the call cannot be cancelled. Relaxed order is enough because the flag publishes
// no other data.
bool CancelRequested(void* flag, int) {
  return flag && static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed);
}

// The engine is ended, then deleted; its results (the iterator) go before it.
struct EngineDelete {
  void operator()(TessBaseAPI* api) const {
    TessBaseAPIEnd(api);
    TessBaseAPIDelete(api);
  }
};
struct MonitorDelete {
  void operator()(ETEXT_DESC* monitor) const { TessMonitorDelete(monitor); }
};
struct IteratorDelete {
  void operator()(TessResultIterator* it) const { TessResultIteratorDelete(it); }
};
// The text is the library's own allocation and has to go back through its function, not through
// delete or free.
struct TextDelete {
  void operator()(char* text) const { TessDeleteText(text); }
};

}  // namespace

std::vector<std::string> UserLocales() {
  std::vector<std::string> out;
  if (const char* list = std::getenv("LANGUAGE"); list && *list) {
    std::string all = list;
    std::size_t start = 0;
    // A trailing ':' leaves start equal to the size; substr then gives an empty item, which is
    // skipped, and the loop ends.
    while (start <= all.size()) {
      const std::size_t end = all.find(':', start);
      const std::string item = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!item.empty()) out.push_back(IsEnglishLocale(item) ? "en_US" : item);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  // Only the first of the three that is set and non-empty counts. LANGUAGE=ko:en with
  // LANG=ko_KR.UTF-8 gives "ko", "en", "ko_KR.UTF-8"; repeats do no harm, since ChooseLanguages
  // stops at its first hit.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    out.push_back(IsEnglishLocale(v) ? "en_US" : v);
    break;
  }
  if (out.empty()) out.push_back("en_US");
  return out;
}

std::string TesseractCode(const std::string& locale) {
  const std::string bare = Bare(locale);
  if (bare == "C" || bare == "POSIX") return "eng";
  // Tested before the language alone, because "zh" without one of these regions means simplified
  // Chinese below.
  if (bare == "zh_TW" || bare == "zh_HK" || bare == "zh_MO") return "chi_tra";
  const std::string lang = bare.substr(0, bare.find('_'));
  if (lang == "zh") return "chi_sim";
  struct Pair {
    const char* iso1;
    const char* code;
  };
  static const Pair kCodes[] = {
      {"ko", "kor"}, {"en", "eng"}, {"ja", "jpn"}, {"de", "deu"}, {"fr", "fra"}, {"es", "spa"},
      {"it", "ita"}, {"pt", "por"}, {"nl", "nld"}, {"ru", "rus"}, {"uk", "ukr"}, {"pl", "pol"},
      {"cs", "ces"}, {"sk", "slk"}, {"sv", "swe"}, {"da", "dan"}, {"nb", "nor"}, {"no", "nor"},
      {"fi", "fin"}, {"el", "ell"}, {"tr", "tur"}, {"hu", "hun"}, {"ro", "ron"}, {"bg", "bul"},
      {"hr", "hrv"}, {"sr", "srp"}, {"sl", "slv"}, {"et", "est"}, {"lv", "lav"}, {"lt", "lit"},
      {"ar", "ara"}, {"he", "heb"}, {"hi", "hin"}, {"th", "tha"}, {"vi", "vie"}, {"id", "ind"},
      {"ms", "msa"}, {"fa", "fas"}, {"ca", "cat"}, {"eu", "eus"}, {"gl", "glg"}, {"is", "isl"},
  };
  // The region no longer matters here: "pt_BR" is looked up as "pt" and gives "por". An unlisted
  // language gives an empty code, which makes ChooseLanguages try the next locale.
  for (const Pair& p : kCodes)
    if (lang == p.iso1) return p.code;
  return {};
}

std::wstring LocaleTag(const std::string& locale) {
  std::string bare = Bare(locale);
  if (bare == "C" || bare == "POSIX" || bare.empty()) bare = "en_US";
  std::wstring tag;
  for (char ch : bare) tag.push_back(ch == '_' ? L'-' : static_cast<wchar_t>(static_cast<unsigned char>(ch)));
  return tag;
}

std::string DataFolder() {
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  if (prefix && *prefix) {
    // Trailing slashes go because Installed adds its own; a lone "/" is kept.
    std::string folder = prefix;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return kDebianData;
}

Languages ChooseLanguages() {
  Languages out;
  const std::string folder = DataFolder();
  for (const std::string& locale : UserLocales()) {
    const std::string code = TesseractCode(locale);
    // Looks in the folder that Recognize later hands to the engine, so both must see the same
    // TESSDATA_PREFIX.
    if (code.empty() || !Installed(folder, code)) continue;
    out.found = true;
    out.codes = code;
    // English as the first language stays "eng" and is not doubled; Korean becomes "kor+eng" when
    // both files exist.
    if (code != "eng" && Installed(folder, "eng")) out.codes += "+eng";
    out.tag = LocaleTag(locale);
    out.pageSegmentation = IsCjkCode(code) ? 4 : 3;
    return out;
  }
  return out;
}

int MaxImageDimension() {
  if (plat::TestHooksOn()) {
    if (const char* v = plat::HookText(plat::Hook::OcrMaxDim); v && *v) {
      char* end = nullptr;
      const long n = std::strtol(v, &end, 10);
      // The whole text must be a number from 64 to 10000: "500" is taken, while "500px" and "20"
      // leave the default.
      if (end && *end == '\0' && n >= 64 && n <= kDefaultMaxDimension) return static_cast<int>(n);
    }
  }
  return kDefaultMaxDimension;
}

Status Recognize(const unsigned char* rgba, int width, int height, const Languages& languages,
                 const std::atomic<bool>* cancel, std::vector<Line>& out) {
  // Emptied before any check, so a failed or cancelled call never leaves the lines of an earlier
  // one.
  out.clear();
  if (!languages.found) return Status::NoLanguage;
  if (!rgba || width <= 0 || height <= 0) return Status::Failed;
  // Without the library no engine is made and the recognition fails.
  std::unique_ptr<TessBaseAPI, EngineDelete> api(TessBaseAPICreate());
  if (!api) return Status::Failed;
  const std::string folder = DataFolder();
  // A damaged or unreadable trained-data file fails here: no language, nothing left running.
  if (TessBaseAPIInit2(api.get(), folder.c_str(), languages.codes.c_str(), tesseract::OEM_DEFAULT) != 0)
    return Status::NoLanguage;
  TessBaseAPISetVariable(api.get(), "debug_file", "/dev/null");
  TessBaseAPISetPageSegMode(api.get(),
                            languages.pageSegmentation == 4 ? tesseract::PSM_SINGLE_COLUMN : tesseract::PSM_AUTO);
  TessBaseAPISetImage(api.get(), rgba, width, height, 4, width * 4);
  std::unique_ptr<ETEXT_DESC, MonitorDelete> monitor(TessMonitorCreate());
  if (!monitor) return Status::Failed;
  TessMonitorSetCancelFunc(monitor.get(), &CancelRequested);
  // The C interface takes a plain void*, hence the const_cast; CancelRequested casts back to const
  // and only reads the flag.
  TessMonitorSetCancelThis(monitor.get(), const_cast<std::atomic<bool>*>(cancel));
  const int rc = TessBaseAPIRecognize(api.get(), monitor.get());
  // Tested before rc, so a cancelled run is reported as Cancelled whatever the engine returned,
  // even when the flag was set just as it finished.
  if (cancel && cancel->load()) return Status::Cancelled;
  if (rc != 0) return Status::Failed;
  std::unique_ptr<TessResultIterator, IteratorDelete> it(TessBaseAPIGetIterator(api.get()));
  if (it) {
    // This is the same iterator seen through its base type, not a second object: stepping `it`
    // moves `page` too, and it must not be deleted separately.
    TessPageIterator* page = TessResultIteratorGetPageIterator(it.get());
    TessPageIteratorBegin(page);
    do {
      Line line;
      do {
        std::unique_ptr<char, TextDelete> text(TessResultIteratorGetUTF8Text(it.get(), tesseract::RIL_WORD));
        Word w;
        w.text = DecodeUtf8(text.get());
        if (!w.text.empty() &&
            TessPageIteratorBoundingBox(page, tesseract::RIL_WORD, &w.left, &w.top, &w.right, &w.bottom))
          line.words.push_back(std::move(w));
        // Stops on the line's last word without stepping past it. Otherwise the word step would
        // enter the next line and the outer line step would then skip that line.
        if (TessPageIteratorIsAtFinalElement(page, tesseract::RIL_TEXTLINE, tesseract::RIL_WORD)) break;
      } while (TessResultIteratorNext(it.get(), tesseract::RIL_WORD));
      if (!line.words.empty()) out.push_back(std::move(line));
    } while (TessResultIteratorNext(it.get(), tesseract::RIL_TEXTLINE));
  }
  // A page without text, or no iterator at all, is still Ok, with `out` empty.
  return Status::Ok;
}

}  // namespace plat::ocr
