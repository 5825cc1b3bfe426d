#pragma once

namespace testenv {
// Creates the process's QApplication on first use (offscreen platform); call from the main thread.
void EnsureQtApp();
}
