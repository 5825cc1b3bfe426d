#include "viewer/app/app_context.h"

#include "core/archive/password_callback.h"

namespace app {

AppContext::AppContext() { nav.randomOrder.Seed(); }

AppContext::~AppContext() {
  // In reverse member order, the members that need more than their own destructors.
  WipeArchivePasswords(&opening.archivePasswords);
  engine.reset();
  folderWatcher.Stop();
}

}  // namespace app
