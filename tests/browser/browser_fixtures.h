#pragma once
// Folders made for the browser tests, the worker driven until a job is done, and PNG files
// with the text chunks of a freedesktop thumbnail.
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/shellitems/tree_worker.h"

namespace browsertest {

// A fresh folder below the test root.
std::string Folder(const std::string& hint);
// Creates an empty file, or a folder, at the path.
void Touch(const std::string& path);
void MakeFolder(const std::string& path);
// Takes the worker's results until one of `token` is done (or 20 s pass).
std::vector<shellitems::TreeWorkerResult> RunUntilDone(shellitems::BrowserTreeWorker& worker, std::uint64_t token);
// A w x h PNG of one colour, with the given tEXt chunks (keyword, text).
void WritePng(const std::string& path, unsigned w, unsigned h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
              const std::vector<std::pair<std::string, std::string>>& texts = {});
// Runs a program of this build with the environment assignments, its stdout kept.
std::string RunTool(const std::string& env, const std::string& args, int* status = nullptr);
// The text of the perf.log a tool run below `dataHome` wrote.
std::string ToolLog(const std::string& dataHome);
// Sets the shell's show-hidden setting (HKCU\Software\Pellavo ShellShowHidden) to `value`.
void SetShowHidden(std::uint32_t value);

}  // namespace browsertest
