#pragma once
// The per-user data-protection key in the desktop's Secret Service keyring (libsecret), so
// that it never lies beside the blobs it opens. Only a session that has a bus is asked: no
// bus is ever started for it.
#include <array>
#include <cstdint>
#include <string>

namespace plat {

enum class KeyringAnswer {
  Found,        // the key was read
  Missing,      // the keyring answers and holds no key
  Unavailable,  // no session bus, or no secret service on it (`why` says which)
};

using KeyringKey = std::array<std::uint8_t, 32>;

// Reads the key from the keyring.
KeyringAnswer LoadKeyringKey(KeyringKey& key, std::string& why);
// Stores the key in the keyring's default collection; false with `why`.
bool StoreKeyringKey(const KeyringKey& key, std::string& why);

}  // namespace plat
