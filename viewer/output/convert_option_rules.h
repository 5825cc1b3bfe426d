#pragma once
// The batch dialog's option controls read back into ConvertOptions, and which of the dependent
// controls are live. Kept apart from the widgets so the rules stand on their own.
#include <string>

#include "viewer/output/convert_options.h"

namespace output::convertdialog {

// What the option controls hold; -1 for a radio group with nothing selected or a combo
// without a current item.
struct ConvertControlValues {
  int rotationRadio = -1;  // 0..4
  int resizeIndex = -1;
  std::wstring widthText, heightText, qualityText;
  int formatIndex = -1;
  bool keepAlpha = true, transparentPad = false, pngQuantize = false, deleteSource = false;
  int metadataIndex = -1, duplicateIndex = -1;
  int locationRadio = -1;  // 0..2
  std::wstring otherFolder, subFolderName, namePrefix;
};

// An edit's text as an unsigned number (digits only, leading blanks allowed); false when it is
// no number or does not fit the signed 32-bit range.
bool EditNumber(const std::wstring& text, int& value);

// Every field from its control: a control holding nothing valid leaves its field as it was;
// quality 0 counts as 1 and above 100 as 100; texts are cut at 1023 characters.
void ReadOptionValues(const ConvertControlValues& controls, output::ConvertOptions& options);

struct ConvertOptionEnables {
  bool size = false;          // W and H edits
  bool colour = false;        // the margin colour button
  bool transparency = false;  // the transparent-padding box
  bool metadata = false;      // the metadata combo
};
ConvertOptionEnables OptionEnables(const output::ConvertOptions& options);

// The remembered duplicate choice: taken when it is a number 0..2, else the field stays.
void ApplyStoredDupMode(bool isDword, unsigned value, output::ConvertOptions& options);

}  // namespace output::convertdialog
