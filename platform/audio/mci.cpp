/*
 * Turns MCI command strings into calls on MP3 devices. A command is split into words, its verb is
 * matched without regard to case, and the alias leads to a device in one process-wide table. That
 * table owns the devices, and its mutex is held for every lookup and change. An alias must be
 * opened before play, stop or close can name it, and close makes it free again.
 */
#include "platform/audio/mci.h"

#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/mpeg_device.h"
#include "platform/text/text.h"

namespace plat {

namespace {

struct Devices {
  std::mutex mutex;
  std::map<std::wstring, std::unique_ptr<audio::MpegDevice>> byAlias;  // lower-case aliases
  std::uint32_t nextId = 1;
};

Devices& AllDevices() {
  static Devices d;
  return d;
}

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// Words separated by blanks; a quoted word keeps its blanks.
bool Split(const wchar_t* command, std::vector<std::wstring>& words) {
  std::wstring word;
  bool quoted = false, inWord = false;
  for (const wchar_t* p = command; *p; ++p) {
    if (quoted) {
      if (*p == L'"') quoted = false;
      else word += *p;
    } else if (*p == L'"') {
      // An opening quote already starts a word, so "" yields an empty word instead of vanishing.
      // Quotes inside a word join it: a"b c"d becomes ab cd.
      quoted = inWord = true;
    } else if (std::iswspace(static_cast<wint_t>(*p))) {
      if (inWord) words.push_back(word), word.clear(), inWord = false;
    } else {
      word += *p;
      inWord = true;
    }
  }
  if (quoted) return false;
  if (inWord) words.push_back(word);
  return true;
}

MCIERROR OpenDevice(const std::vector<std::wstring>& w) {
  // open PATH [type TYPE] alias NAME
  std::wstring alias;
  // The search starts after the path, so a file called alias is not taken for the keyword. If the
  // keyword appears twice, the last one wins.
  for (size_t i = 2; i + 1 < w.size(); ++i)
    if (Lower(w[i]) == L"alias") alias = Lower(w[i + 1]);
  if (w.size() < 2 || alias.empty()) return MCIERR_MISSING_PARAMETER;
  Devices& d = AllDevices();
  // Held across the whole opening, so no other thread can take the same alias between the
  // duplicate check and the insertion.
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.byAlias.count(alias)) return MCIERR_DUPLICATE_ALIAS;
  std::unique_ptr<audio::MpegDevice> device;
  const MCIERROR e = audio::MpegDevice::Open(WideToUtf8(w[1]), d.nextId, device);
  if (e) return e;
  // Advanced only after success, so a failed open uses up no id.
  ++d.nextId;
  d.byAlias[alias] = std::move(device);
  return 0;
}

}  // namespace

MCIERROR mciSendStringW(const wchar_t* command, wchar_t* returnText, UINT returnLength, HWND callback) {
  if (returnText && returnLength) returnText[0] = 0;
  std::vector<std::wstring> w;
  if (!command || !Split(command, w)) return MCIERR_NO_CLOSING_QUOTE;
  if (w.empty()) return MCIERR_UNRECOGNIZED_COMMAND;
  const std::wstring verb = Lower(w[0]);
  if (verb == L"open") return OpenDevice(w);
  if (verb != L"play" && verb != L"stop" && verb != L"close") return MCIERR_UNRECOGNIZED_COMMAND;
  if (w.size() < 2) return MCIERR_MISSING_PARAMETER;
  const std::wstring alias = Lower(w[1]);
  Devices& d = AllDevices();
  std::unique_ptr<audio::MpegDevice> closing;
  {
    // Play and stop may wait for a playback thread while this lock is held. That cannot deadlock,
    // since the playback thread takes only its device's own mutex.
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.byAlias.find(alias);
    if (it == d.byAlias.end()) return MCIERR_INVALID_DEVICE_NAME;
    if (verb == L"close") {
      // Ownership moves out of the table first, so the alias can be opened again and other devices
      // can be used while the old playback winds down.
      closing = std::move(it->second);
      d.byAlias.erase(it);
    } else if (verb == L"play") {
      bool notify = false;
      for (size_t i = 2; i < w.size(); ++i) notify |= Lower(w[i]) == L"notify";
      // Without the word notify the callback window is dropped, and the device treats null as
      // nobody to tell.
      return it->second->Play(notify ? callback : nullptr);
    } else {
      it->second->Stop();
      return 0;
    }
  }
  closing.reset();  // stops the playback (aborted) outside the lock
  return 0;
}

BOOL mciGetErrorStringW(MCIERROR error, wchar_t* text, UINT length) {
  static const std::map<MCIERROR, const wchar_t*> texts = {
      {MCIERR_UNRECOGNIZED_COMMAND, L"The specified command is not recognized."},
      {MCIERR_INVALID_DEVICE_NAME, L"The specified device is not open or is not recognized by MCI."},
      {MCIERR_MISSING_PARAMETER, L"The specified command requires a parameter. Please supply one."},
      {MCIERR_FILE_NOT_FOUND, L"The specified file cannot be found. Make sure the path and filename are correct."},
      {MCIERR_DEVICE_NOT_READY, L"The driver is not ready."},
      {MCIERR_DUPLICATE_ALIAS, L"The specified alias is already being used in this application. Use a unique alias."},
      {MCIERR_NO_CLOSING_QUOTE, L"A closing quotation mark is missing."},
      {MCIERR_INVALID_FILE, L"The specified file cannot be played on the specified MCI device. The file may be "
                            L"corrupt, or not in the correct format."},
  };
  // A zero length must be refused here, because length - 1 below would wrap around to a huge
  // count.
  if (!text || length == 0) return FALSE;
  text[0] = 0;
  const auto it = texts.find(error);
  if (it == texts.end()) return FALSE;
  std::wcsncpy(text, it->second, length - 1);
  // wcsncpy writes no terminator when it cuts the text. A shortened text still answers TRUE; with
  // length 1 the result is an empty string.
  text[length - 1] = 0;
  return TRUE;
}

}  // namespace plat
