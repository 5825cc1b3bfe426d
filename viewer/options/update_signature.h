#pragma once
// The detached signature of an update file ("<file URL>.sig"): a short UTF-8 text that binds
// the file's bytes to what the answer says of it, signed with Ed25519.
//
//   pellavo-update-signature 1
//   key <16 hex digits: the first 8 bytes of SHA-256 of the raw public key>
//   name <"installer" or the component's name>
//   version <decimal>
//   target <download_save_as as in the answer>
//   run <run_arg as in the answer, or "-" when it is empty>
//   size <decimal>
//   sha256 <64 lowercase hex digits>
//   sig <base64 of the Ed25519 signature over every byte above>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/options/update_build.h"

namespace options {

// Largest signature file accepted.
constexpr size_t kMaxSignatureBytes = 4096;

struct Signature {
  std::string keyId;
  std::string name;
  std::uint32_t version = 0;
  std::string target;
  std::string run;  // "-": no arguments
  std::uint64_t size = 0;
  std::string sha256;  // lowercase hex
};

// Parses and checks the signature against the trusted keys; false (reason set) for a CR, a
// line out of order, repeated or missing, bad numbers or base64, an unknown key or a
// signature that does not verify.
bool ParseAndVerify(const std::string& text, const std::vector<options::PublicKey>& keys, Signature& out,
                    const char** reason);

// The key id of a raw public key.
std::string KeyIdOf(const options::PublicKey& key);

// What the answer says of the file: the signature must say the same.
struct Expected {
  std::string name;
  std::uint32_t version = 0;
  std::string target;
  // The signed version must be above this (the stamp or the local version), except for a
  // component of version 0, which is fetched after every answer and never stamped.
  std::uint32_t floor = 0;
  bool unversioned = false;
};
// Name, version and target equal, version above the floor.
bool Matches(const Signature& sig, const Expected& expected, const char** reason);
// The signed arguments equal the answer's.
bool RunMatches(const Signature& sig, const std::string& runArg);

// Lowercase hex of bytes.
std::string HexOf(const unsigned char* data, size_t size);

// SHA-256 of a whole file, lowercase hex, and its size; false when it cannot be read.
bool HashFile(const std::wstring& path, std::string& sha256, std::uint64_t& size);

}  // namespace options
