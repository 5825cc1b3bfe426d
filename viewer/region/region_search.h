#pragma once
// Region tools' start-up duty: purge the temporary visual-search pages of earlier runs.

namespace regionsearch {
// Deletes leftover temporary search pages and returns their number. Until the region tools
// exist no page is ever written, so there is nothing to purge.
inline int PurgeLensPages() { return 0; }
}  // namespace regionsearch
