#pragma once
// The file a command acts on, and the refusals every file command applies the same way:
// an archive file itself is no target, and a command waits until the current entry is the
// picture on screen.
#include <string>

#include "viewer/views/command_entries.h"

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

struct CommandTarget {
  std::wstring path;  // "archive::inner" for an entry inside an archive; empty when none
  int index = -1;     // grid selection or current index
  int openGeneration = 0;
  bool fromGrid = false;
};

CommandTarget ResolveCommandTarget(app::AppContext& ctx);
bool IsGridCommandTarget(app::AppContext& ctx);
// Toast and log only; the caller abandons the command.
void RefuseContainerTarget(app::AppContext& ctx, int cmd, const std::wstring& path, const char* at);
bool IsTargetShownCommand(unsigned id);

}  // namespace commands
