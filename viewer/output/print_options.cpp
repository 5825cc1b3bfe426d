// The print options in the settings store: read with range checks, adopted before a dialog,
// saved after one only when a print succeeded or the user went back to the defaults.
#include <cstdio>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "viewer/output/print_state.h"

namespace output::printmgr {
namespace {

// The maximum comes before the minimum, so a row reads name, upper bound, lower bound.
struct StoredField {
  const wchar_t* name;
  DWORD max;  // every range starts at 0, the scale's at 1
  DWORD min;
};
// A row's index is the field number in FieldValue and SetField. A new row needs a case in both, or
// it falls into their default and aliases the bottom margin, and the loops over 7 must grow with
// it.
constexpr StoredField kFields[7] = {{L"PrintRotate", 1, 0},  {L"PrintFit", 1, 0},      {L"PrintScale", 500, 1},
                                    {L"PrintMarginL", 99, 0}, {L"PrintMarginT", 99, 0}, {L"PrintMarginR", 99, 0},
                                    {L"PrintMarginB", 99, 0}};

// A negative number turns into a huge DWORD, -1 into 4294967295, which the range check in
// ReadStoredOptions rejects.
DWORD FieldValue(const PrintOptions& o, int i) {
  switch (i) {
    case 0: return o.rotate ? 1 : 0;
    case 1: return o.fit ? 1 : 0;
    case 2: return static_cast<DWORD>(o.scalePercent);
    case 3: return static_cast<DWORD>(o.marginLeft);
    case 4: return static_cast<DWORD>(o.marginTop);
    case 5: return static_cast<DWORD>(o.marginRight);
    default: return static_cast<DWORD>(o.marginBottom);
  }
}

void SetField(PrintOptions& o, int i, DWORD v) {
  const auto n = static_cast<std::int32_t>(v);
  switch (i) {
    case 0: o.rotate = v != 0; break;
    case 1: o.fit = v != 0; break;
    case 2: o.scalePercent = n; break;
    case 3: o.marginLeft = n; break;
    case 4: o.marginTop = n; break;
    case 5: o.marginRight = n; break;
    default: o.marginBottom = n; break;
  }
}

// Touches just the seven stored fields, so the printer name in the target survives a load.
void CopyStoredFields(PrintOptions& to, const PrintOptions& from) {
  for (int i = 0; i < 7; ++i) SetField(to, i, FieldValue(from, i));
}

}  // namespace

PrintState& State() {
  static PrintState* state = new PrintState();  // lives until the process ends
  return *state;
}

std::string FormatOptions(const PrintOptions& o) {
  char text[128];
  // Seven full-width numbers and their labels need at most 88 characters, so the line is not cut.
  std::snprintf(text, sizeof text, "rotate=%d fit=%d scale=%d margins=%d/%d/%d/%d", o.rotate ? 1 : 0, o.fit ? 1 : 0,
                o.scalePercent, o.marginLeft, o.marginTop, o.marginRight, o.marginBottom);
  return text;
}

bool SameStoredFields(const PrintOptions& a, const PrintOptions& b) {
  for (int i = 0; i < 7; ++i)
    if (FieldValue(a, i) != FieldValue(b, i)) return false;
  return true;
}

// A value that is absent or out of range leaves its field at the default. Only the second case
// counts as invalid: a stored scale of 0 or 501 does, a missing one does not.
StoredRead ReadStoredOptions() {
  StoredRead r;
  for (int i = 0; i < 7; ++i) {
    DWORD v = 0;
    if (!regsettings::ReadDword(kFields[i].name, v)) continue;
    if (v >= kFields[i].min && v <= kFields[i].max) {
      SetField(r.options, i, v);
      ++r.stored;
    } else {
      ++r.invalid;
    }
  }
  return r;
}

void LoadOptions() {
  PrintState& s = State();
  const StoredRead r = ReadStoredOptions();
  // The snapshot is what the store held when last adopted or saved. While the store still matches
  // it, the current options stay, so changes kept for the session outlive the next load; a store
  // changed elsewhere replaces them.
  const bool adopt = !SameStoredFields(r.options, s.snapshot);
  if (adopt) {
    CopyStoredFields(s.current, r.options);
    CopyStoredFields(s.snapshot, r.options);
  }
  perf::Log("print", "options load stored=%d invalid=%d adopted=%d %s", r.stored, r.invalid, adopt ? 1 : 0,
            FormatOptions(s.current).c_str());
}

void SaveOptions(DialogEnd end) {
  PrintState& s = State();
  const bool printed = end == DialogEnd::Printed;
  const char* tag = printed ? "print" : end == DialogEnd::NotPrinted ? "noprint" : "close";
  if (SameStoredFields(s.current, s.snapshot)) {
    perf::Log("print", "options unchanged (%s) - not saved", tag);
    return;
  }
  // Without a print, the one change let through is a return to the defaults; the snapshot stays as
  // it was.
  if (!printed && !SameStoredFields(s.current, PrintOptions{})) {
    perf::Log("print", "options session-only (%s) - not saved %s", tag, FormatOptions(s.current).c_str());
    return;
  }
  if (regsettings::WritesSuppressed()) {
    perf::Log("print", "options save skipped (registry writes suppressed)");
    return;
  }
  bool ok = true;
  // The write stands left of && so that one failure does not stop the remaining fields from being
  // written.
  for (int i = 0; i < 7; ++i) ok = regsettings::WriteDword(kFields[i].name, FieldValue(s.current, i)) && ok;
  // The snapshot takes what the store really holds, not what was meant to be written. After a
  // failed write it can still differ from the current options, and the next save then tries again.
  const StoredRead back = ReadStoredOptions();
  CopyStoredFields(s.snapshot, back.options);
  ok = ok && SameStoredFields(back.options, s.current);
  perf::Log("print", "options save (%s) %s ok=%d", printed ? "print" : "default", FormatOptions(s.current).c_str(),
            ok ? 1 : 0);
}

}  // namespace output::printmgr
