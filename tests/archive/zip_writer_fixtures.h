#pragma once
// What the ZIP writer's tests share: source trees, the pack command of vzl-probe, and
// the independent reading of an archive by zip_check.py.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace zipwtest {

void Put(const std::string& path, const std::string& bytes);
std::string Get(const std::string& path);
std::string RandomBytes(size_t size, uint32_t seed);
std::string TextBytes(size_t size);

struct PackRun {
  int exitCode = -1;
  std::string result;                // "0x00000000"
  std::string error;                 // the text after "error "
  std::vector<std::string> logs;     // "LEVEL MSG"
  std::vector<std::string> progress; // "DONE TOTAL ITEMDONE ITEMTOTAL PATH"
  std::string output;
};
// vzl-probe pack OUTPUT ARGS (ARGS already quoted), run in folder `cwd`, with the
// environment assignments env (already quoted) in front.
PackRun Pack(const std::string& cwd, const std::string& output, const std::string& args,
             const std::string& env = std::string());

// zip_check.py's report of an archive; its exit code in *exitCode.
nlohmann::json Check(const std::string& archive, const std::string& password = "", const std::string& root = "",
                     int* exitCode = nullptr);
// The entry of that name in a report (null when absent).
const nlohmann::json* EntryNamed(const nlohmann::json& report, const std::string& name);
std::vector<std::string> EntryNames(const nlohmann::json& report);

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& dir);

}  // namespace zipwtest
