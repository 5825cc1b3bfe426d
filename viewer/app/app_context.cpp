#include "viewer/app/app_context.h"

#include <random>

#include "core/archive/password_callback.h"

AppContext::AppContext() {
  std::random_device source;
  const std::uint64_t high = source();
  const std::uint64_t low = source();
  randomOrder.state = (high << 32) | low;
}

AppContext::~AppContext() {
  // In reverse member order, the members that need more than their own destructors.
  WipeArchivePasswords(&archivePasswords);
  engine.reset();
  folderWatcher.Stop();
}
