#pragma once
// The save worker's run: the encode and the write on a thread of their own while the UI thread
// keeps painting and answering, with the user's input dropped for the whole save.
#include <string>

#include "editor/ui/window_utils.h"

namespace editorsave {

// What the wait does with one queued message.
enum class PumpAction { Dispatch, Discard, Keep, Quit };
PumpAction Classify(const MSG& msg);

// Runs SaveThreadProc on a new thread with the job and waits for it, pumping; without a thread
// the job runs here, unpumped.
void RunSaveJob(SaveJob& job);

// The text of an editor save error in the user's language ("err=" and the code for a code
// without one); empty for 0.
std::wstring SystemErrorText(std::uint32_t error);

}  // namespace editorsave
