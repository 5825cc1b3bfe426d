#pragma once
// The build's settings of the update service: the program's version, the service's base
// address and the Ed25519 keys whose signatures an update file must carry.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace options {

// M·10000 + m·100 + p of the project version M.m.p.
std::uint32_t VersionNumber();
// "M.m.p" and "M.m.p.0".
const char* ProductVersion();
const char* FileVersion();

// The product's copyright notice and web address, settings of the build.
std::wstring Copyright();
std::wstring Homepage();

// The service's base address (scheme and host, no trailing slash); empty when the build
// names none. With the test hooks on, PELLAVO_TEST_UPDATE_BASE replaces it.
std::wstring BaseAddress();

using PublicKey = std::array<std::uint8_t, 32>;
// The trusted raw Ed25519 public keys: the build's list, and with the test hooks on the key
// of PELLAVO_TEST_UPDATE_KEY (PEM), logged "update test key trusted".
std::vector<PublicKey> TrustedKeys();

}  // namespace options
