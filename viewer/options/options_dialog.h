#pragma once
// The modal options dialog as the options command runs it.
#include "platform/win/types.h"

struct Notification;
namespace vrellcore {
struct Settings;
class Engine;
}  // namespace vrellcore

namespace optionsdialog {
// Edits the settings in place and saves them; true when the user confirmed.
bool Show(HWND owner, vrellcore::Settings& settings, vrellcore::Engine* engine, Notification* notification);
// The dispatch time (ms since the process start) the dialog's own timing line starts from.
void NoteDispatchTime(double ms);
}  // namespace optionsdialog
