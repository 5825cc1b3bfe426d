// Off forms of the AI client and the colour picker: nothing is requested or picked, and no
// worker of theirs runs. A handler given a result record frees it, as every handler of such a
// record does.
#include "viewer/region/region_actions.h"
#include "viewer/region/region_tools.h"

namespace regionai {
[[gnu::weak]] bool HasApiKey() { return false; }
[[gnu::weak]] bool WorkerIdle() { return true; }
[[gnu::weak]] HWND ResultDialogWindow() { return nullptr; }
[[gnu::weak]] void Shutdown() {}
[[gnu::weak]] void OnRequestDone(AppContext&, RequestResult* record) { delete record; }
[[gnu::weak]] bool IsBusy() { return false; }
[[gnu::weak]] void StartImageRequest(AppContext&, int, std::vector<std::uint8_t>&&, int, int) {}
}  // namespace regionai

namespace colorpicker {
[[gnu::weak]] void OnSourceDecoded(AppContext&, SourceResult* record) { delete record; }
[[gnu::weak]] void Dismiss(AppContext&) {}
[[gnu::weak]] void Shutdown() {}
[[gnu::weak]] void Enter(AppContext&) {}
[[gnu::weak]] bool OnMouseMove(AppContext&, int, int) { return false; }
[[gnu::weak]] bool DismissIfStale(AppContext&) { return false; }
[[gnu::weak]] int SampleSize(AppContext&) { return 1; }
[[gnu::weak]] void SetSampleSize(AppContext&, int) {}
[[gnu::weak]] void SetPinned(AppContext&, bool) {}
[[gnu::weak]] void SamplePoint(AppContext&, int& x, int& y) { x = y = 0; }
[[gnu::weak]] void SetSamplePoint(AppContext&, int, int) {}
[[gnu::weak]] void ClampPosition(AppContext&) {}
}  // namespace colorpicker

namespace regionai {
// No key store: nothing is stored, read or cached.
[[gnu::weak]] bool ReadStoredKey(std::vector<std::uint8_t>&) { return false; }
[[gnu::weak]] bool SaveApiKey(const std::wstring&) { return false; }
[[gnu::weak]] std::wstring LoadApiKey() { return {}; }
[[gnu::weak]] void NoteKeyState(bool) {}
[[gnu::weak]] void ForgetKeyState() {}
}  // namespace regionai
