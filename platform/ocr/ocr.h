#pragma once
// The text recogniser over Tesseract: the user's languages among the installed trained data, and
// one recognition of an RGBA bitmap into lines of words with their boxes. Each call builds its own
// engine, so recognitions on different threads share nothing.
#include <atomic>
#include <string>
#include <vector>

namespace plat::ocr {

// One recognised word: its text (invalid UTF-8 from the engine becomes U+FFFD) and its box in
// the bitmap's pixels (right and bottom exclusive).
struct Word {
  std::wstring text;
  int left = 0, top = 0, right = 0, bottom = 0;
};
// One text line of the engine, its non-empty words in the engine's order.
struct Line {
  std::vector<Word> words;
};

// The recogniser's languages: Tesseract's codes joined by '+', the BCP 47 tag of the locale
// they came from, and the page segmentation (3 automatic, 4 one column for a CJK first language).
struct Languages {
  bool found = false;
  std::string codes;
  std::wstring tag;
  int pageSegmentation = 3;
};

// The user's locales in order: LANGUAGE (a ':' list), then LC_ALL, LC_MESSAGES, LANG; C and
// POSIX count as English ("en_US").
std::vector<std::string> UserLocales();
// Tesseract's code of a locale ("ko_KR.UTF-8" -> "kor", "zh_TW" -> "chi_tra"); empty when unknown.
std::string TesseractCode(const std::string& locale);
// The BCP 47 tag of a locale ("ko_KR.UTF-8" -> "ko-KR").
std::wstring LocaleTag(const std::string& locale);
// The trained-data folder: TESSDATA_PREFIX when set, else Debian's.
std::string DataFolder();
// The first of the user's languages that is installed, with "+eng" when English is installed too.
Languages ChooseLanguages();
// The longest side one recognition call takes.
int MaxImageDimension();

enum class Status { Ok, NoLanguage, Failed, Cancelled };

// Recognises the RGBA bitmap (4 bytes a pixel, rows of width * 4 bytes). cancel, when given, is
// read by the engine while it works, so a set flag stops it inside the call.
Status Recognize(const unsigned char* rgba, int width, int height, const Languages& languages,
                 const std::atomic<bool>* cancel, std::vector<Line>& out);

}  // namespace plat::ocr
