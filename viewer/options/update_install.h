#pragma once
// The download and installation steps of an accepted answer: path macros, the verified
// download of one file and the start of the one verified file.
#include <string>
#include <vector>

#include "viewer/options/update_signature.h"

namespace options {

// The install folder: InstallPath, else $XDG_DATA_HOME/Pellavo (created when missing).
std::wstring InstallDir();
// Replaces the first "%EXEDIR%", "%INST_DIR%", "%APPDATA%" and "%TEMP%", in this order.
std::wstring ExpandPathMacros(const std::wstring& text);

enum class Fetched { Ok, DownloadFailed, VerifyFailed };

// Fetches the signature ("<url path>.sig"), checks it against `expected` and the trusted keys,
// then downloads the file to `path` and checks its size and SHA-256. A file that fails is
// deleted; `reason` names the failed check.
Fetched FetchVerified(const std::wstring& url, const std::wstring& path, const options::Expected& expected,
                      const std::string& userAgent, options::Signature& signature, const char** reason);

// The address of the signature: ".sig" after the address's path, before any query.
std::wstring SignatureUrl(const std::wstring& url);

// An expanded target is usable when it is absolute and holds no ".." part and no "%".
bool TargetUsable(const std::wstring& expanded);

// The arguments cut at blanks; double quotes group blanks into one argument and are dropped.
std::vector<std::string> SplitArguments(const std::string& text);

// Flushes a staged file's data to the disk, before it replaces the old one.
bool SyncToDisk(const std::wstring& path);

// Makes the file 0700 and starts it with the arguments, no shell, without waiting; true when
// it started.
bool StartVerifiedFile(const std::wstring& path, const std::wstring& arguments);

}  // namespace options
