#pragma once
// The pieces of the external-program commands that other callers and checks use.
#include <string>
#include <vector>

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

// An archive entry's bytes as a fresh file in a new "edit" work folder; empty when the path is
// no archive entry or on any failure.
std::wstring ExtractEntryForShell(app::AppContext& ctx, const std::wstring& path);

// The program and arguments of a new viewer window near this one, with the path unless the
// command line would grow too long.
struct NewWindowCommand {
  std::wstring program;
  std::vector<std::wstring> arguments;
  bool pathDropped = false;
};
NewWindowCommand BuildNewWindowCommand(app::AppContext& ctx, const std::wstring& program, const std::wstring& path);

// The web-map address of a position for 40145 (Kakao), 40146 (Google) or 40147 (Naver).
std::wstring GpsMapUrl(int commandId, double latitude, double longitude);

}  // namespace commands
