/*
 * Splits image generation text into the prompt, negative prompt and settings rows of an ExifInfo.
 * ResolveSdComment picks the text, taking the user comment when no parameters text is held, and
 * passes it to ParseA1111Text. That locates the settings line and the negative prompt line first,
 * and their positions decide which lines JoinPromptLines puts together. ParseA1111SettingsLine
 * cuts the settings line at its commas, and AddKeyedRow makes rows of the pieces that have a key.
 */
#include "viewer/metadata/read/a1111_text.h"

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/read/meta_text.h"

namespace metadata {
namespace {

constexpr std::wstring_view kSteps = L"Steps:";
constexpr std::wstring_view kNegative = L"Negative prompt:";

std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find(L'\n', start);
    if (lf == std::wstring::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

bool StartsWith(const std::wstring& s, std::wstring_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A "key: value" row when the piece holds ": " after its first character; appended without
// the duplicate test while fewer than the limit are held. False when the piece has no key.
bool AddKeyedRow(const std::wstring& piece, ExifInfo& out) {
  const std::size_t colon = piece.find(L": ");
  if (colon == std::wstring::npos || colon < 1) return false;
  // At the limit the row is dropped but the result is still true, so the caller does not add the
  // piece again as one without a key.
  if (out.sdParams.size() < ExifInfo::kMaxSdParams)
    out.sdParams.emplace_back(piece.substr(0, colon), TrimLine(piece.substr(colon + 2)));
  return true;
}

}  // namespace

std::wstring JoinPromptLines(const std::vector<std::wstring>& lines, std::size_t first, std::size_t last) {
  std::wstring out;
  for (std::size_t i = first; i < last && i < lines.size(); ++i) {
    if (!out.empty()) out += L'\n';
    out += TrimLine(lines[i]);
  }
  std::size_t end = out.size();
  while (end > 0 && out[end - 1] == L'\n') --end;
  std::size_t begin = 0;
  while (begin < end && out[begin] == L'\n') ++begin;
  return out.substr(begin, end - begin);
}

void ParseA1111SettingsLine(const std::wstring& line, ExifInfo& out) {
  std::vector<std::wstring> pieces;
  std::wstring piece;
  bool quoted = false;
  for (wchar_t c : line) {
    // Quotes stay in the piece and only shield commas: Steps: 20, Hashes: "a: 1, b: 2" gives two
    // pieces, and the second gets the key Hashes because the first ": " ends the key.
    if (c == L'"') quoted = !quoted;
    if (c == L',' && !quoted) {
      pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(std::move(piece));
  for (const std::wstring& raw : pieces) {
    std::wstring p = TrimLine(raw);
    if (p.empty()) continue;
    if (p.size() >= 2 && AddKeyedRow(p, out)) continue;
    out.AddSdParam(L"", std::move(p));
  }
}

bool ParseA1111Text(const std::wstring& text, ExifInfo& out) {
  const std::vector<std::wstring> lines = SplitLines(text);
  std::size_t settings = lines.size();
  // Searched from the end, so the last such line wins and an earlier line that begins with Steps:
  // stays prompt text.
  for (std::size_t i = lines.size(); i-- > 0;)
    if (StartsWith(TrimLine(lines[i]), kSteps)) {
      settings = i;
      break;
    }
  std::size_t negative = lines.size();
  for (std::size_t i = 0; i < settings; ++i)
    if (StartsWith(lines[i], kNegative)) {
      negative = i;
      break;
    }
  const bool hasSettings = settings < lines.size(), hasNegative = negative < lines.size();
  // Nothing is written to out before this point, so text with neither mark leaves it untouched.
  if (!hasSettings && !hasNegative) return false;

  std::wstring prompt = JoinPromptLines(lines, 0, hasNegative ? negative : settings);
  std::wstring negativeText;
  if (hasNegative) {
    negativeText = TrimLine(lines[negative].substr(kNegative.size()));
    const std::wstring rest = JoinPromptLines(lines, negative + 1, settings);
    if (!rest.empty()) {
      if (!negativeText.empty()) negativeText += L'\n';
      negativeText += rest;
    }
  }
  if (hasSettings) {
    ParseA1111SettingsLine(lines[settings], out);
    for (std::size_t i = settings + 1; i < lines.size(); ++i) {
      std::wstring t = TrimLine(lines[i]);
      if (t.empty()) continue;
      if (out.sdParams.size() >= ExifInfo::kMaxSdParams) break;
      if (!AddKeyedRow(t, out)) out.AddSdParam(L"", std::move(t));
    }
  }
  out.sdPrompt = std::move(prompt);
  out.sdNegative = std::move(negativeText);
  out.hasSd = true;
  return true;
}

void ExifInfo::ResolveSdComment() {
  // This search accepts a mark anywhere, but ParseA1111Text wants it at the start of a line; a
  // comment with a mark only in mid-line is still moved, while hasSd and sdTool stay as they were.
  if (sdParametersText.empty() && !userComment.empty() &&
      (userComment.find(L"Steps:") != std::wstring::npos || userComment.find(L"Negative prompt:") != std::wstring::npos)) {
    sdParametersText = std::move(userComment);
    userComment.clear();
  }
  // Testing hasSd keeps a second call from appending the same rows again.
  if (!sdParametersText.empty() && !hasSd && metadata::ParseA1111Text(sdParametersText, *this)) sdTool = L"A1111";
}

}  // namespace metadata
