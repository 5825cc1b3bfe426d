#pragma once
// Protection of small secrets for the current user (the stored service keys): what only
// this user can turn back into clear text. Blobs are AES-256-GCM under a random per-user
// key kept in the desktop's Secret Service keyring (key_ring.h); only a session without one
// keeps it in a 0600 file of plat::ConfigDir(), and a key file found while a keyring answers
// moves into the keyring. Each blob has its own random nonce and a versioned header, and a
// changed or foreign blob fails to unprotect.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

bool ProtectData(const void* plain, size_t size, std::vector<std::uint8_t>& blob);
// False (and `plain` untouched) for a blob that is damaged, of another version, or was
// protected with another user's key.
bool UnprotectData(const void* blob, size_t size, std::vector<std::uint8_t>& plain);

// Where the per-user key lives in a session without a keyring.
std::wstring DataProtectKeyPath();

}  // namespace plat
