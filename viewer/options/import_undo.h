#pragma once
// The settings as they were before the options dialog's first import, so that Cancel can put
// them back: the whole product key, except the records of the desktop files the file-type and
// shell pages change at once (those stay as they are at Cancel, matching the files).
#include <string>

namespace options {

class ImportUndo {
 public:
  // Keeps the product key's text once per dialog; true when it is kept (or was already).
  bool KeepBeforeImport();
  bool Kept() const { return kept_; }
  // Puts the kept key back in one store transaction; 0 when done, else the store's errno.
  int Restore();
  // The import stays (the dialog's OK): nothing is kept any more.
  void Forget() {
    kept_ = false;
    text_.clear();
  }

 private:
  bool kept_ = false;
  bool existed_ = false;
  std::u16string text_;  // the export, header included
};

}  // namespace options
