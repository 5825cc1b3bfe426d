#pragma once
// Region tools' start-up duty: purge the temporary visual-search pages of earlier runs.

namespace regionsearch {
// Deletes leftover temporary search pages and returns their number.
int PurgeLensPages();
}  // namespace regionsearch
