#pragma once

namespace window {

// Installs the toolkit's password dialog as the one archive password requests use.
void InstallPasswordDialog();

}  // namespace window
