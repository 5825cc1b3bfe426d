// The data-protection key as a Secret Service item: schema "org.pellavo.DataProtect", the
// attribute purpose = "data-protect", the secret the key's 64 hexadecimal digits. libsecret
// (with GLib beneath it) is loaded at the first key asked for: reading the settings maps
// neither, and a program that never meets a protected value never relocates them. Without
// the library the keyring is unavailable, as it is without a session bus.
#include "platform/crypto/key_ring.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "platform/sys/lazy_entry.h"

namespace plat {

namespace {

constexpr char kPurpose[] = "data-protect";

// The entries used here; the two calls take their attributes as variable arguments, so they
// are called through their pointers rather than forwarded.
struct SecretEntries {
  decltype(&secret_password_lookup_sync) lookup = nullptr;
  decltype(&secret_password_store_sync) store = nullptr;
  decltype(&secret_password_free) free = nullptr;
  decltype(&g_error_free) errorFree = nullptr;
  bool Complete() const { return lookup && store && free && errorFree; }
};

const SecretEntries& Secret() {
  static const SecretEntries entries = [] {
    SecretEntries e;
    void* lib = LazyOpen("libsecret-1.so.0");
    e.lookup = reinterpret_cast<decltype(e.lookup)>(LazyEntry(lib, "secret_password_lookup_sync"));
    e.store = reinterpret_cast<decltype(e.store)>(LazyEntry(lib, "secret_password_store_sync"));
    e.free = reinterpret_cast<decltype(e.free)>(LazyEntry(lib, "secret_password_free"));
    // GLib is beneath libsecret: its entries are found through libsecret's own handle.
    e.errorFree = reinterpret_cast<decltype(e.errorFree)>(LazyEntry(lib, "g_error_free"));
    return e;
  }();
  return entries;
}

const SecretSchema* Schema() {
  static const SecretSchema schema = {"org.pellavo.DataProtect",
                                      SECRET_SCHEMA_NONE,
                                      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// A session bus this process may use as it is (libdbus would start one for a session that
// has none, and a key is never worth a new bus), and libsecret to ask over it.
bool CanAskKeyring(std::string& why) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) {
    why = "no session bus";
    return false;
  }
  if (!Secret().Complete()) {
    why = "libsecret unavailable";
    return false;
  }
  return true;
}

std::string Message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) Secret().errorFree(error);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

KeyringAnswer LoadKeyringKey(KeyringKey& key, std::string& why) {
  if (!CanAskKeyring(why)) return KeyringAnswer::Unavailable;
  GError* error = nullptr;
  gchar* text = Secret().lookup(Schema(), nullptr, &error, "purpose", kPurpose, nullptr);
  if (error) {
    why = Message(error);
    return KeyringAnswer::Unavailable;
  }
  if (!text) return KeyringAnswer::Missing;
  bool ok = std::strlen(text) == key.size() * 2;
  for (std::size_t i = 0; ok && i < key.size(); ++i) {
    const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    ok = hi >= 0 && lo >= 0;
    key[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  Secret().free(text);
  if (ok) return KeyringAnswer::Found;
  OPENSSL_cleanse(key.data(), key.size());
  why = "the keyring's item is not a key";
  return KeyringAnswer::Unavailable;
}

bool StoreKeyringKey(const KeyringKey& key, std::string& why) {
  if (!CanAskKeyring(why)) return false;
  static const char kHex[] = "0123456789abcdef";
  char text[2 * 32 + 1];
  for (std::size_t i = 0; i < key.size(); ++i) {
    text[2 * i] = kHex[key[i] >> 4];
    text[2 * i + 1] = kHex[key[i] & 15];
  }
  text[sizeof text - 1] = 0;
  GError* error = nullptr;
  const gboolean stored = Secret().store(Schema(), SECRET_COLLECTION_DEFAULT, "Pellavo data protection key",
                                        text, nullptr, &error, "purpose", kPurpose, nullptr);
  OPENSSL_cleanse(text, sizeof text);
  if (error || !stored) {
    why = error ? Message(error) : "the keyring refused the key";
    return false;
  }
  return true;
}

}  // namespace plat
