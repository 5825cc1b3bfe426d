#pragma once
// Keys to commands. The viewer has no accelerator table: the dispatcher asks here which
// command a key and its modifiers run. 74 commands have default keys; the user's
// differences are stored in the registry value `KeyBindings`; 41 fixed keys cannot be
// assigned. Menus take their shortcut texts from here, so a reassigned key shows everywhere.
//
// UI thread only; no locks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace foundation {

// Modifier bits.
constexpr int kModCtrl = 1;
constexpr int kModShift = 2;
constexpr int kModAlt = 4;

struct Binding {
  const wchar_t* actionId;
  const wchar_t* labelKey;
  std::int32_t commandId;
  std::uint16_t defaultVk;
  std::uint8_t defaultModifiers;
  std::uint8_t ignoreMask;
  std::uint16_t vk;
  std::uint8_t modifiers;
  std::uint8_t userChanged;
  std::uint8_t yielded;
};

struct FixedKey {
  std::uint16_t vk;
  std::uint8_t modifiers;
  std::uint8_t ignoreMask;
  const wchar_t* labelKey;
  const wchar_t* displayText;
};

void EnsureInitialized();

int CommandForKey(unsigned vk, int modifiers);
bool IsKeyBoundToCommand(int commandId, unsigned vk, int modifiers);
bool BindingMatches(size_t index, unsigned vkA, int modifiersA, bool useIgnoreMask, unsigned vkB, int modifiersB);

std::wstring FormatShortcut(unsigned vk, int modifiers);
std::wstring KeyName(unsigned vk);
std::wstring CommandLabel(const Binding& binding);
bool MenuAccel(int commandId, std::wstring& out);

void LoadUserBindings();
void SaveUserBindings();
void YieldDefaultsToUserBindings();
void RebuildKeyIndex();

// Parses a `KeyBindings` text into the table (the bindings must be at their defaults first).
void ParseUserBindings(const std::wstring& text);

// The hotkey page edits the bindings in place.
std::vector<Binding>& Bindings();
const std::vector<FixedKey>& FixedKeys();

// Largest `KeyBindings` value read, in bytes (UTF-16 units and NUL); longer counts as absent.
constexpr size_t kMaxStoredBytes = 4094;

}  // namespace foundation
