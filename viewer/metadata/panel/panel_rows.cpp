// The metadata panel's rows: the simple view, the detailed view with the generation section,
// and their plain-text export.
#include <string>
#include <vector>

#include "viewer/foundation/lang.h"
#include "viewer/metadata/exif_panel.h"

namespace metadata {

using foundation::Lang;

namespace {

using Row = ExifPanel::Row;
using Entries = std::vector<std::pair<std::wstring, const std::wstring*>>;

std::wstring Framed(const wchar_t* titleKey) { return L"\u2501\u2501 " + std::wstring(Lang(titleKey)) + L" \u2501\u2501"; }

// Either part may be empty. The space goes in only between two non-empty parts, so "A" and "B1"
// give "A B1", "B1" alone stays bare, and two empty parts give an empty string, which AddRow
// drops.
std::wstring MakeModel(const ExifInfo& info) {
  std::wstring text = info.make;
  if (!text.empty() && !info.model.empty()) text += L' ';
  return text + info.model;
}

Row Block(std::wstring text) {
  Row r;
  r.value = std::move(text);
  r.isBlock = true;
  return r;
}

// The text sits in the label and the value stays empty, so RowsAsText has to test isSubLabel
// before it skips rows with empty values.
Row SubLabel(const wchar_t* key) {
  Row r;
  r.label = Lang(key);
  r.isSubLabel = true;
  return r;
}

// Appends the generation section in one of three forms: the raw text when hasSd is false, every
// field in full, or a short digest with a cut prompt. The two short forms, and a raw text that is
// not asked for in full, end in a link row.
void AppendGeneration(const ExifInfo& info, std::vector<Row>& rows, bool fullText) {
  // Either source is enough for a section. With neither, not even the header is added. Past this
  // line, a false hasSd means that sdParametersText is not empty, so the raw block below has text.
  if (!info.hasSd && info.sdParametersText.empty()) return;
  Row header;
  header.label = Framed(L"Exif.SectionSdPrompt");
  header.isHeader = true;
  rows.push_back(std::move(header));
  if (!info.sdTool.empty()) ExifPanel::AddRow(rows, Lang(L"Exif.SdTool"), info.sdTool);
  if (!info.hasSd) {
    rows.push_back(Block(fullText ? info.sdParametersText : ExifPanel::PreviewText(info.sdParametersText)));
  } else if (fullText) {
    if (!info.sdPrompt.empty()) {
      rows.push_back(SubLabel(L"Exif.SdPrompt"));
      rows.push_back(Block(info.sdPrompt));
    }
    if (!info.sdNegative.empty()) {
      rows.push_back(SubLabel(L"Exif.SdNegative"));
      rows.push_back(Block(info.sdNegative));
    }
    // The parameters keep the order they have in sdParams. Without any, the sub-label is left out
    // too, so it never stands over nothing.
    if (!info.sdParams.empty()) {
      rows.push_back(SubLabel(L"Exif.SdParams"));
      for (const auto& [key, value] : info.sdParams) ExifPanel::AppendParamRow(rows, key, value);
    }
    return;
  } else {
    if (const std::wstring* model = ExifPanel::FindParam(info, L"Model")) ExifPanel::AppendParamRow(rows, L"Model", *model);
    std::wstring digest;
    // The order of this list decides the order in the digest, whatever the order in sdParams, and
    // absent keys are skipped. With Seed 5 stored before Steps 20 and nothing else, the digest
    // reads "Steps 20  ·  Seed 5".
    for (const wchar_t* key : {L"Steps", L"CFG scale", L"Seed", L"Sampler"}) {
      const std::wstring* value = ExifPanel::FindParam(info, key);
      if (!value) continue;
      if (!digest.empty()) digest += L"  \u00B7  ";
      digest += std::wstring(key) + L" " + *value;
    }
    if (!digest.empty()) rows.push_back(Block(std::move(digest)));
    if (!info.sdPrompt.empty()) {
      rows.push_back(SubLabel(L"Exif.SdPrompt"));
      rows.push_back(Block(ExifPanel::PreviewText(info.sdPrompt)));
    }
  }
  // Only the raw text branch can get here with fullText set, as the full parsed branch has
  // returned already. Text shown whole needs no link to a fuller view.
  if (fullText) return;
  Row link;
  link.label = L"\u25B8 " + std::wstring(Lang(L"Exif.SdViewFull"));
  link.isLink = true;
  rows.push_back(std::move(link));
}

}  // namespace

// An empty value adds no row, so callers can pass absent fields without testing them first.
void ExifPanel::AddRow(std::vector<Row>& rows, const std::wstring& label, const std::wstring& value) {
  if (value.empty()) return;
  Row r;
  r.label = label;
  r.value = value;
  rows.push_back(std::move(r));
}

// Empty parts leave no stray separator: "1/125", "" and "ISO 100", added in turn, give "1/125 ·
// ISO 100".
void ExifPanel::AppendJoined(std::wstring& text, const std::wstring& part) {
  if (part.empty()) return;
  if (!text.empty()) text += L" \u00B7 ";
  text += part;
}

// Compares keys exactly, case included, and the first of several equal keys wins. The pointer
// leads into info.sdParams, so it holds only while info lives and that list is unchanged; null
// means the key is absent.
const std::wstring* ExifPanel::FindParam(const ExifInfo& info, const std::wstring& key) {
  // The binding must stay a reference: with a copy, the address returned would be that of a loop
  // variable already gone.
  for (const auto& [name, value] : info.sdParams)
    if (name == key) return &value;
  return nullptr;
}

// Unlike AddRow, this adds a row for an empty value too. The limit counts key and value without
// the colon: a 4-character key with a 56-character value makes 60 and stays a labelled row, while
// one character more turns it into a block.
void ExifPanel::AppendParamRow(std::vector<Row>& rows, const std::wstring& key, const std::wstring& value) {
  if (key.empty()) {
    rows.push_back(Block(value));
  } else if (key.size() + value.size() <= 60) {
    Row r;
    r.label = key + L":";
    r.value = value;
    rows.push_back(std::move(r));
  } else {
    rows.push_back(Block(key + L": " + value));
  }
}

// Appends to rows without clearing them. With summaryOnly it stops after the file name and the
// image line.
void ExifPanel::BuildSimpleRows(const ExifInfo& info, bool summaryOnly, std::vector<Row>& rows) {
  AddRow(rows, Lang(L"Exif.FileName"), info.fileName);
  // Size "2 MB", dimensions "800x600" and format "PNG" give "2 MB · 800x600 (PNG)". Without
  // dimensions the format is left out and the size stands alone.
  std::wstring image = info.fileSize;
  if (!info.dimensions.empty()) {
    if (!image.empty()) image += L" \u00B7 ";
    image += info.dimensions;
    if (!info.formatName.empty()) image += L" (" + info.formatName + L")";
  }
  AddRow(rows, Lang(L"Exif.ImageInfo"), image);
  if (summaryOnly) return;
  AddRow(rows, Lang(L"Exif.Model"), MakeModel(info));
  AddRow(rows, Lang(L"Exif.DateTime"), info.dateTime);
  std::wstring exposure;
  AppendJoined(exposure, info.exposureTime);
  AppendJoined(exposure, info.fNumber);
  // The test is needed here because the prefix would make an empty part non-empty, and
  // AppendJoined would then add a bare "ISO ".
  if (!info.iso.empty()) AppendJoined(exposure, L"ISO " + info.iso);
  AddRow(rows, Lang(L"Exif.SectionExposure"), exposure);
  AddRow(rows, Lang(L"Exif.FocalLength"), info.focalLength35mm.empty() ? info.focalLength : info.focalLength35mm);
  std::wstring gps = info.gpsLatitudeText;
  if (!gps.empty() && !info.gpsLongitudeText.empty()) gps += L' ';
  AddRow(rows, L"GPS", gps + info.gpsLongitudeText);
}

void ExifPanel::BuildDetailRows(const ExifInfo& info, std::vector<Row>& rows, bool fullText) {
  // The lambda's name does not clash with the prefix of wide literals, since L"..." is read as a
  // single token.
  const auto L = [](const wchar_t* key) { return std::wstring(Lang(key)); };
  // Unlike in the simple view, a format without dimensions is still shown, then without brackets.
  std::wstring image = info.dimensions;
  if (!image.empty() && !info.formatName.empty())
    image += L" (" + info.formatName + L")";
  else if (image.empty())
    image = info.formatName;
  // Entries holds addresses, not strings, so the composed texts need named locals that outlive the
  // AppendSection calls.
  const std::wstring model = MakeModel(info);
  AppendSection(rows, L(L"Exif.SectionFile"),
                Entries{{L(L"Exif.FileName"), &info.fileName},
                        {L(L"Exif.FileSize"), &info.fileSize},
                        {L(L"Exif.ModifiedDate"), &info.modifiedDate},
                        {L(L"Exif.ImageInfo"), &image}});
  AppendSection(rows, L(L"Exif.SectionCamera"),
                Entries{{L(L"Exif.Model"), &model}, {L(L"Exif.Lens"), &info.lens}, {L(L"Exif.Software"), &info.software}});
  AppendSection(rows, L(L"Exif.SectionExposure"),
                Entries{{L(L"Exif.DateTime"), &info.dateTime},
                        {L(L"Exif.ExposureTime"), &info.exposureTime},
                        {L(L"Exif.FNumber"), &info.fNumber},
                        {L(L"Exif.Iso"), &info.iso},
                        {L(L"Exif.FocalLength"), &info.focalLength},
                        {L(L"Exif.FocalLength35mm"), &info.focalLength35mm},
                        {L(L"Exif.ExposureBias"), &info.exposureBias},
                        {L(L"Exif.ExposureProgram"), &info.exposureProgram},
                        {L(L"Exif.MeteringMode"), &info.meteringMode}});
  AppendSection(rows, L(L"Exif.SectionOther"),
                Entries{{L(L"Exif.Flash"), &info.flash},
                        {L(L"Exif.WhiteBalance"), &info.whiteBalance},
                        {L(L"Exif.ColorSpace"), &info.colorSpace}});
  AppendSection(rows, L(L"Exif.SectionGps"),
                Entries{{L(L"Exif.GpsLatitude"), &info.gpsLatitudeText},
                        {L(L"Exif.GpsLongitude"), &info.gpsLongitudeText},
                        {L(L"Exif.GpsAltitude"), &info.gpsAltitude},
                        {L(L"Exif.GpsTimeStamp"), &info.gpsTimeStamp},
                        {L(L"Exif.GpsDateStamp"), &info.gpsDateStamp},
                        {L(L"Exif.GpsProcessMethod"), &info.gpsProcessMethod}});
  AppendSection(rows, L(L"Exif.SectionEquipment"), Entries{{L(L"Exif.MaxAperture"), &info.maxAperture}});
  AppendSection(rows, L(L"Exif.SectionShootDetail"),
                Entries{{L(L"Exif.LightSource"), &info.lightSource},
                        {L(L"Exif.SceneCaptureType"), &info.sceneCaptureType},
                        {L(L"Exif.ExposureMode"), &info.exposureMode},
                        {L(L"Exif.SubjectDistance"), &info.subjectDistance},
                        {L(L"Exif.SubjectDistRange"), &info.subjectDistRange},
                        {L(L"Exif.DigitalZoom"), &info.digitalZoom},
                        {L(L"Exif.GainControl"), &info.gainControl},
                        {L(L"Exif.SensingMethod"), &info.sensingMethod},
                        {L(L"Exif.CustomRendered"), &info.customRendered}});
  AppendSection(rows, L(L"Exif.SectionImageProc"),
                Entries{{L(L"Exif.Contrast"), &info.contrast},
                        {L(L"Exif.Saturation"), &info.saturation},
                        {L(L"Exif.Sharpness"), &info.sharpness}});
  AppendSection(rows, L(L"Exif.SectionFormat"),
                Entries{{L(L"Exif.XResolution"), &info.xResolution},
                        {L(L"Exif.YResolution"), &info.yResolution},
                        {L(L"Exif.ResolutionUnit"), &info.resolutionUnit},
                        {L(L"Exif.Orientation"), &info.orientation},
                        {L(L"Exif.ExifVersion"), &info.exifVersion}});
  AppendSection(rows, L(L"Exif.SectionCopyright"),
                Entries{{L(L"Exif.Artist"), &info.artist},
                        {L(L"Exif.Copyright"), &info.copyright},
                        {L(L"Exif.ImageDescription"), &info.imageDescription},
                        {L(L"Exif.UserComment"), &info.userComment}});
  AppendSection(rows, L(L"Exif.SectionDateTime"),
                Entries{{L(L"Exif.DateTimeOriginal"), &info.dateTimeOriginal},
                        {L(L"Exif.DateTimeDigitized"), &info.dateTimeDigitized},
                        {L(L"Exif.SubSecTime"), &info.subSecTime}});
  AppendGeneration(info, rows, fullText);
}

// The order of the tests matters: headers and sub-labels carry no value, so they must be handled
// before the test that skips empty values. Blocks also come first, so an empty block would give a
// blank line.
std::wstring ExifPanel::RowsAsText(const std::vector<Row>& rows) {
  std::wstring out;
  for (const Row& r : rows) {
    if (r.isHeader) {
      out += r.label;
    } else if (r.isSubLabel) {
      out += L"[" + r.label + L"]";
    } else if (r.isBlock) {
      out += r.value;
    } else if (r.isLink || r.value.empty()) {
      // Skips the line ending below as well, so a link or a row without a value leaves no blank
      // line.
      continue;
    } else if (r.label.empty()) {
      out += r.value;
    } else {
      out += r.label + L"\t" + r.value;
    }
    out += L"\r\n";
  }
  return out;
}

// Builds its own rows with the full text, so the export has uncut prompts whatever the panel
// shows. It replaces out, and returns false when no row gave any text.
bool ExifPanel::FormatAsText(std::wstring& out) const {
  std::vector<Row> rows;
  BuildDetailRows(info, rows, true);
  out = RowsAsText(rows);
  return !out.empty();
}

}  // namespace metadata
