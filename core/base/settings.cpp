/*
 * Loads and saves the settings record, driven by one table that ties each member to its registry
 * name, its kind and the rule that checks it. A load reads the members in table order, fetching
 * some first because others depend on them, and then copies the record as the last stored state. A
 * save compares the live values with that copy and writes only the differences, or everything if
 * there is no valid copy. Window placement has its own load and save, with a separate snapshot, so
 * it can be handled without the rest. The same table supplies the names that the reset-all
 * deletes.
 */
#include "core/base/settings.h"

#include <array>
#include <iterator>

#include "core/base/regsettings.h"

namespace vrellcore {
namespace {

enum class Kind : std::uint8_t { Bool, Int, Text };

// Says how a stored value becomes a member's value. ApplyIntRule handles the numeric rules;
// Loader::Load handles those that need text, another member or no registry read.
enum class Rule : std::uint8_t {
  Any,
  Range,
  Clamp,
  ZeroOrClamp,
  RangeElseKeep,
  Low24,
  Placement,
  NotStored,
  Text,
  FitMode,
  BlurBgLevel,
  ViewBlurBgLevel,
  EditorMode,
  WelcomeMsg,
  ProtectedKey,
};

// Describes one setting. Exactly one of the three member pointers is set, the one that matches
// kind; using another would dereference a null member pointer.
struct Field {
  const wchar_t* name;
  Kind kind;
  Rule rule;
  DWORD lo;
  DWORD hi;
  std::int32_t fallback;
  bool SettingsValues::*b;
  std::int32_t SettingsValues::*i;
  std::wstring SettingsValues::*s;
};

// The registry name is made from the member's own name, so renaming a member also renames its
// value and loses what users have stored. The def argument is not used in this table.
#define VRELLCORE_FIELD_BOOL(name, def, rule) \
  Field{L## #name, Kind::Bool, Rule::rule, 0, 0, 0, &SettingsValues::name, nullptr, nullptr},
#define VRELLCORE_FIELD_INT(name, def, rule, lo, hi, fb) \
  Field{L## #name, Kind::Int, Rule::rule, lo, hi, fb, nullptr, &SettingsValues::name, nullptr},
#define VRELLCORE_FIELD_TEXT(name, def, rule) \
  Field{L## #name, Kind::Text, Rule::rule, 0, 0, 0, nullptr, nullptr, &SettingsValues::name},

const Field kFields[] = {
    VRELLCORE_SETTINGS_FIELDS(VRELLCORE_FIELD_BOOL, VRELLCORE_FIELD_INT, VRELLCORE_FIELD_TEXT)};

#undef VRELLCORE_FIELD_BOOL
#undef VRELLCORE_FIELD_INT
#undef VRELLCORE_FIELD_TEXT

constexpr std::size_t kFieldCount = std::size(kFields);
static_assert(kFieldCount == 127, "the settings record has 127 members");

// The text the welcome message must not be loaded as.
constexpr const wchar_t* kRejectedWelcomeMsg = L"당신을 사랑합니다.";

// Gives kFieldCount for an unknown name, which LoadOnce ignores.
std::size_t IndexOf(const wchar_t* name) {
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (std::wstring_view(kFields[i].name) == name) return i;
  }
  return kFieldCount;
}

bool IsStored(const Field& f) { return f.rule != Rule::NotStored; }

bool Differs(const Field& f, const SettingsValues& a, const SettingsValues& b) {
  switch (f.kind) {
    case Kind::Bool:
      return a.*f.b != b.*f.b;
    case Kind::Int:
      return a.*f.i != b.*f.i;
    case Kind::Text:
      return a.*f.s != b.*f.s;
  }
  return false;
}

void Write(const Field& f, const SettingsValues& v) {
  switch (f.kind) {
    case Kind::Bool:
      regsettings::WriteDword(f.name, v.*f.b ? 1u : 0u);
      break;
    case Kind::Int:
      // Negative numbers keep their bit pattern: -1 is stored as 0xFFFFFFFF, and the Any rule
      // turns it back into -1.
      regsettings::WriteDword(f.name, static_cast<DWORD>(v.*f.i));
      break;
    case Kind::Text:
      if (f.rule == Rule::ProtectedKey) {
        regsettings::WriteProtectedString(f.name, v.*f.s);
      } else {
        regsettings::WriteString(f.name, v.*f.s);
      }
      break;
  }
}

// The value an int rule makes of a stored DWORD; false leaves the member unchanged.
bool ApplyIntRule(const Field& f, DWORD d, std::int32_t& out) {
  // The comparison is unsigned, so a stored negative number looks very large and lies above any
  // ordinary upper limit.
  const bool inRange = d >= f.lo && d <= f.hi;
  switch (f.rule) {
    case Rule::Any:
    case Rule::Placement:
      out = static_cast<std::int32_t>(d);
      return true;
    // With lo 10 and hi 100, a stored 500 gives the fallback here, 100 under Clamp, and no change
    // under RangeElseKeep. A stored 0 becomes 10 under Clamp but stays 0 under ZeroOrClamp.
    case Rule::Range:
    case Rule::FitMode:
    case Rule::BlurBgLevel:
    case Rule::ViewBlurBgLevel:
    case Rule::EditorMode:
      out = inRange ? static_cast<std::int32_t>(d) : f.fallback;
      return true;
    case Rule::Clamp:
      out = static_cast<std::int32_t>(d < f.lo ? f.lo : (d > f.hi ? f.hi : d));
      return true;
    case Rule::ZeroOrClamp:
      out = d == 0 ? 0 : static_cast<std::int32_t>(d < f.lo ? f.lo : (d > f.hi ? f.hi : d));
      return true;
    case Rule::RangeElseKeep:
      if (!inRange) return false;
      out = static_cast<std::int32_t>(d);
      return true;
    case Rule::Low24:
      // Drops the top byte: 0xFF123456 becomes 0x123456.
      out = static_cast<std::int32_t>(d & 0xFFFFFFu);
      return true;
    default:
      return false;
  }
}

// Reads one bool or int member by its rule; true when the registry held a REG_DWORD.
bool LoadDwordField(const Field& f, SettingsValues& v) {
  DWORD d = 0;
  if (!regsettings::ReadDword(f.name, d)) return false;
  if (f.kind == Kind::Bool) {
    v.*f.b = d != 0;
    return true;
  }
  std::int32_t out = 0;
  // A refused number leaves the member alone, yet the function still returns true. Callers use the
  // result to tell a missing value from a present one, not a bad one from a good one.
  if (ApplyIntRule(f, d, out)) v.*f.i = out;
  return true;
}

// Performs one load. It works directly on the live values, and done_ ensures that a member fetched
// early for another's sake is not read a second time.
class Loader {
 public:
  explicit Loader(Settings& s) : s_(s), v_(s.values) {}

  void Run() {
    // Placement depends on RememberWindowPos, so it is read as a group and then marked done to
    // keep the general loop from reading it without that condition.
    s_.LoadWindowPlacement();
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      if (kFields[i].rule == Rule::Placement) done_[i] = true;
    }
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      // Members whose rule looks at another member read that one first.
      switch (kFields[i].rule) {
        case Rule::FitMode:
          LoadOnce(IndexOf(L"FitUpscaleSmall"));
          break;
        case Rule::BlurBgLevel:
          LoadOnce(IndexOf(L"SlideshowBlurBg"));
          break;
        case Rule::ViewBlurBgLevel:
          LoadOnce(IndexOf(L"BlurBgLevel"));
          break;
        case Rule::EditorMode:
          LoadOnce(IndexOf(L"ExternalEditorPath"));
          break;
        default:
          break;
      }
      LoadOnce(i);
    }
    s_.saved = s_.values;
    s_.savedValid = true;
    // The derived editor mode is not in the registry yet: the next Save stores it.
    if (editorModeDerived_) s_.saved.EditorMode = -1;
  }

 private:
  void LoadOnce(std::size_t i) {
    if (i >= kFieldCount || done_[i]) return;
    // Marked before loading, so a member is tried once even if its value is missing.
    done_[i] = true;
    Load(kFields[i]);
  }

  void Load(const Field& f) {
    switch (f.rule) {
      case Rule::NotStored:
        // Returns to the built-in default on every load, whatever the member held before. The bool
        // pointer is used directly, so this rule suits Bool fields only.
        v_.*f.b = SettingsValues().*f.b;
        return;
      case Rule::FitMode:
        LoadFitMode(f);
        return;
      case Rule::BlurBgLevel:
        // A stored level wins. Without one, a slideshow blur that is switched off turns into level
        // 0; otherwise the member keeps its value.
        if (!LoadDwordField(f, v_) && !v_.SlideshowBlurBg) v_.BlurBgLevel = 0;
        return;
      case Rule::ViewBlurBgLevel:
        if (!LoadDwordField(f, v_)) {
          DWORD always = 0;
          // Without a level of its own, the view takes over BlurBgLevel when the BlurBgAlways
          // value is set. That is why BlurBgLevel has to be loaded first.
          if (regsettings::ReadDword(L"BlurBgAlways", always) && always != 0) v_.ViewBlurBgLevel = v_.BlurBgLevel;
        }
        return;
      case Rule::EditorMode:
        // No stored mode but a configured external editor selects mode 1. The flag makes Run leave
        // this visible as an unsaved change.
        if (!LoadDwordField(f, v_) && !v_.ExternalEditorPath.empty()) {
          v_.EditorMode = 1;
          editorModeDerived_ = true;
        }
        return;
      case Rule::Text: {
        std::wstring text;
        if (regsettings::ReadString(f.name, text)) v_.*f.s = std::move(text);
        return;
      }
      case Rule::WelcomeMsg: {
        std::wstring text;
        if (regsettings::ReadString(f.name, text) && !text.empty() && text != kRejectedWelcomeMsg) {
          v_.*f.s = std::move(text);
        }
        return;
      }
      case Rule::ProtectedKey: {
        std::wstring text;
        // Clear text is refused here so that the branch below can tell that case apart and convert
        // it.
        if (regsettings::ReadProtectedString(f.name, text, /*acceptClearText=*/false)) {
          v_.*f.s = std::move(text);
        } else if (regsettings::ReadString(f.name, text)) {
          // A key kept in clear by an older version: taken as it is and stored protected
          // at once, so it does not stay readable in the registry.
          v_.*f.s = text;
          // Written under the same name, so the protected binary replaces the clear string.
          regsettings::WriteProtectedString(f.name, text);
        }
        return;
      }
      default:
        LoadDwordField(f, v_);
        return;
    }
  }

  // FitMode 1 is the older spelling of "fit, enlarging small images": it becomes 0 with
  // FitUpscaleSmall set, and the registry is brought to the new form at once.
  void LoadFitMode(const Field& f) {
    DWORD d = 0;
    if (!regsettings::ReadDword(f.name, d)) return;
    if (d == 1) {
      v_.FitMode = 0;
      // Run has already loaded FitUpscaleSmall and marked it done, so the loop does not overwrite
      // this with the older stored value.
      v_.FitUpscaleSmall = true;
      regsettings::WriteDword(L"FitMode", 0);
      regsettings::WriteDword(L"FitUpscaleSmall", 1);
      return;
    }
    std::int32_t out = 0;
    if (ApplyIntRule(f, d, out)) v_.FitMode = out;
  }

  Settings& s_;
  SettingsValues& v_;
  std::array<bool, kFieldCount> done_{};
  bool editorModeDerived_ = false;
};

void TakePlacementSnapshot(Settings& s) {
  s.placementSnapshot.x = s.values.WindowX;
  s.placementSnapshot.y = s.values.WindowY;
  s.placementSnapshot.width = s.values.WindowW;
  s.placementSnapshot.height = s.values.WindowH;
  s.placementSnapshot.maximized = s.values.WindowMaximized;
  s.placementSnapshot.valid = true;
}

// RememberWindowPos shares the Placement rule but is left out here: Save must still write it when
// it is false, or switching it off would not be remembered.
bool IsPlacementMember(const Field& f) { return f.rule == Rule::Placement && f.b != &SettingsValues::RememberWindowPos; }

}  // namespace

SettingsValues::SettingsValues() = default;
SettingsValues::~SettingsValues() = default;
SettingsValues::SettingsValues(const SettingsValues&) = default;
SettingsValues::SettingsValues(SettingsValues&&) noexcept = default;
SettingsValues& SettingsValues::operator=(const SettingsValues&) = default;
SettingsValues& SettingsValues::operator=(SettingsValues&&) noexcept = default;

Settings::Settings() = default;
Settings::~Settings() = default;

void Settings::LoadWindowPlacement() {
  DWORD d = 0;
  // Read first because it decides whether the position values are used. When it is off, they keep
  // their present values.
  if (regsettings::ReadDword(L"RememberWindowPos", d)) values.RememberWindowPos = d != 0;
  if (values.RememberWindowPos) {
    if (regsettings::ReadDword(L"WindowX", d)) values.WindowX = static_cast<std::int32_t>(d);
    if (regsettings::ReadDword(L"WindowY", d)) values.WindowY = static_cast<std::int32_t>(d);
    if (regsettings::ReadDword(L"WindowW", d)) values.WindowW = static_cast<std::int32_t>(d);
    if (regsettings::ReadDword(L"WindowH", d)) values.WindowH = static_cast<std::int32_t>(d);
    if (regsettings::ReadDword(L"WindowMaximized", d)) values.WindowMaximized = d != 0;
  }
  // Taken even when nothing was read, so SaveWindowPlacement later compares with the values the
  // session started from.
  TakePlacementSnapshot(*this);
}

void Settings::Load() { Loader(*this).Run(); }

void Settings::Save() {
  const bool writeAll = !savedValid;
  for (const Field& f : kFields) {
    if (!IsStored(f)) continue;
    // While remembering is off, the stored position stays as it is.
    if (IsPlacementMember(f) && !values.RememberWindowPos) continue;
    if (writeAll || Differs(f, values, saved)) Write(f, values);
  }
  saved = values;
  savedValid = true;
  // Skipped while writes are suppressed, since the snapshot stands for what the registry holds.
  if (values.RememberWindowPos && !regsettings::WritesSuppressed()) TakePlacementSnapshot(*this);
}

// Returns true when at least one value was passed on for writing, false when nothing changed or
// saving is off.
bool Settings::SaveWindowPlacement() {
  if (!values.RememberWindowPos || regsettings::WritesSuppressed()) return false;
  const WindowPlacementSnapshot& p = placementSnapshot;
  bool wrote = false;
  auto put = [&](const wchar_t* name, std::int32_t now, std::int32_t before) {
    // Without a valid snapshot all five values are written. With one, moving the window from x 100
    // to 120 writes WindowX alone.
    if (p.valid && now == before) return;
    regsettings::WriteDword(name, static_cast<DWORD>(now));
    wrote = true;
  };
  put(L"WindowX", values.WindowX, p.x);
  put(L"WindowY", values.WindowY, p.y);
  put(L"WindowW", values.WindowW, p.width);
  put(L"WindowH", values.WindowH, p.height);
  put(L"WindowMaximized", values.WindowMaximized ? 1 : 0, p.maximized ? 1 : 0);
  TakePlacementSnapshot(*this);
  // Keeps the saved copy in step, so the next Save does not write the same placement again.
  // Without a valid copy, Save writes everything anyway.
  if (savedValid) {
    saved.WindowX = values.WindowX;
    saved.WindowY = values.WindowY;
    saved.WindowW = values.WindowW;
    saved.WindowH = values.WindowH;
    saved.WindowMaximized = values.WindowMaximized;
  }
  return wrote;
}

void Settings::ResetToDefaultsKeepingWindows() {
  // The callback carries the placement of both windows from the live record into the fresh one.
  // RememberWindowPos is not among the members it copies.
  ResetToDefaultsKeeping([](const SettingsValues& live, SettingsValues& fresh) {
    fresh.WindowX = live.WindowX;
    fresh.WindowY = live.WindowY;
    fresh.WindowW = live.WindowW;
    fresh.WindowH = live.WindowH;
    fresh.WindowMaximized = live.WindowMaximized;
    fresh.WebtoonWindowX = live.WebtoonWindowX;
    fresh.WebtoonWindowY = live.WebtoonWindowY;
    fresh.WebtoonWindowW = live.WebtoonWindowW;
    fresh.WebtoonWindowH = live.WebtoonWindowH;
  });
}

// Gives the upper bound for StoredSettingName: valid indexes run from 0 to this count minus 1.
std::size_t StoredSettingCount() {
  std::size_t n = 0;
  for (const Field& f : kFields) n += IsStored(f) ? 1 : 0;
  return n;
}

const wchar_t* StoredSettingName(std::size_t index) {
  for (const Field& f : kFields) {
    if (!IsStored(f)) continue;
    // The index counts stored fields only. If the second of three fields is not stored, index 1
    // gives the third. An index past the end runs out of the loop and yields null.
    if (index-- == 0) return f.name;
  }
  return nullptr;
}

}  // namespace vrellcore
