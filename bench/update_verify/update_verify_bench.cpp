// The update file's checks against the tools the user would use, in one run over one 200 MB
// file: hashing it (options::HashFile) against `openssl dgst -sha256`, and its verified
// download from a server on 127.0.0.1 (signature, download hashed as it arrives) against
// `curl -o`. Prints the medians of three runs, the ratios and whether each bound holds
// (hash <= 1.1 x openssl, download <= 1.2 x curl); then the about box's roll (about_roll.cpp).
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/peer_run.h"
#include "bench/support/stats.h"
#include "platform/text/text.h"
#include "tests/foundation/local_http_server.h"
#include "viewer/options/update_install.h"
#include "viewer/options/update_signature.h"

namespace benchabout {
// Defined in about_roll.cpp and declared here by hand, so the parameters must stay the same in
// both places or the link fails.
int Run(int argc, char** argv);
}

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

// 200 * 1,048,576 = 209,715,200 bytes, which still fits a 32-bit unsigned value.
constexpr size_t kBytes = 200u << 20;

// Calls f three times and returns the middle time, so 210, 190 and 200 ms give 200. Whatever f
// writes to its captures is left as the last call set it.
template <typename F>
double MedianMs(F&& f) {
  std::vector<double> v;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    f();
    v.push_back(Ms(Clock::now() - t0));
  }
  return Median(v);
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/pellavo-update-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  std::string file(kBytes, '\0');
  // A linear congruential generator that relies on 32-bit wraparound. The top byte is taken
  // because the low bits of such a generator repeat after short periods. The fixed seed gives the
  // same file in each run.
  std::uint32_t x = 0x9E3779B1u;
  for (size_t i = 0; i < kBytes; ++i) {
    x = x * 1664525u + 1013904223u;
    file[i] = static_cast<char>(x >> 24);
  }
  const std::string path = dir + "/setup.bin";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before anything hashes it.
  std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));

  // Hashing.
  std::string sha;
  std::uint64_t size = 0;
  // sha is an output here and goes into the signed text further down, so the hashing has to come
  // first.
  const double ours = MedianMs([&] { options::HashFile(plat::Utf8ToWide(path), sha, size); });
  int tool = 0;
  // This time includes starting the process, as curl's does below. tool keeps the status of the
  // last of the three calls.
  const double openssl = MedianMs([&] { tool = benchsupport::Spawn({"openssl", "dgst", "-sha256", path}); });
  if (tool != 0) {
    std::printf("openssl failed to run (Debian package openssl)\n");
    return 1;
  }

  // A key of the run, trusted through the test hook.
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(kctx);
  EVP_PKEY_keygen(kctx, &key);
  EVP_PKEY_CTX_free(kctx);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* pem = nullptr;
  // pem points into the BIO's own memory and has no terminating zero. The string for setenv is
  // therefore built with the length, and before BIO_free.
  const long pemLen = BIO_get_mem_data(bio, &pem);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_UPDATE_KEY", std::string(pem, static_cast<size_t>(pemLen)).c_str(), 1);
  BIO_free(bio);
  options::PublicKey raw{};
  // rawLen goes in as the room available and comes back as the bytes written.
  size_t rawLen = raw.size();
  EVP_PKEY_get_raw_public_key(key, raw.data(), &rawLen);
  // The signature covers these exact bytes, including the last newline; the sig line is appended
  // afterwards. Name, version and target repeat the values handed to FetchVerified below, so
  // change them together.
  std::string body = "pellavo-update-signature 1\nkey " + options::KeyIdOf(raw) +
                     "\nname installer\nversion 99999\ntarget %TEMP%/setup.bin\nrun -\nsize " + std::to_string(kBytes) +
                     "\nsha256 " + sha + "\n";
  unsigned char sig[64];
  size_t sigLen = sizeof sig;
  EVP_MD_CTX* mctx = EVP_MD_CTX_new();
  // Ed25519 takes no separate digest, hence the null type, and signs the whole message in one
  // EVP_DigestSign call.
  EVP_DigestSignInit(mctx, nullptr, nullptr, nullptr, key);
  EVP_DigestSign(mctx, sig, &sigLen, reinterpret_cast<const unsigned char*>(body.data()), body.size());
  EVP_MD_CTX_free(mctx);
  EVP_PKEY_free(key);
  // Base64 turns the 64 signature bytes into 22 groups of 4, so 88 characters plus a terminating
  // zero fit in 100.
  unsigned char b64[100];
  const int b64Len = EVP_EncodeBlock(b64, sig, static_cast<int>(sigLen));
  const std::string sigText = body + "sig " + std::string(reinterpret_cast<char*>(b64), b64Len) + "\n";

  // The handler refers to sigText and file, which are declared earlier and so outlive the server.
  // The space after .sig matches the end of the path in a request line such as "GET /setup.bin.sig
  // HTTP/1.1"; other requests get the file.
  testhttp::Server server([&](const std::string& request) {
    testhttp::Response r;
    r.body = request.find(".sig ") != std::string::npos ? sigText : file;
    return r;
  });
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/setup.bin";
  bool verified = true;
  const double download = MedianMs([&] {
    options::Signature s;
    const char* reason = "";
    const std::wstring to = plat::Utf8ToWide(dir + "/ours.bin");
    // Each run starts without the previous download. On the first run there is nothing to remove
    // and the result is ignored.
    std::remove((dir + "/ours.bin").c_str());
    // Once a fetch fails, verified stays false, the && skips later fetches, and the download line
    // ends in the failure note.
    verified = verified &&
               options::FetchVerified(plat::Utf8ToWide(url), to, {"installer", 99999, "%TEMP%/setup.bin", 0, false},
                                      "Pellavo/bench", s, &reason) == options::Fetched::Ok;
  });
  const double curl = MedianMs([&] { tool = benchsupport::Spawn({"curl", "-s", "-o", dir + "/curl.bin", url}); });
  if (tool != 0) {
    std::printf("curl failed to run (Debian package curl)\n");
    return 1;
  }
  std::printf("hash      ours %.1f ms  openssl %.1f ms  ratio %.2f  bound 1.10 %s\n", ours, openssl, ours / openssl,
              ours <= 1.1 * openssl ? "holds" : "FAILS");
  std::printf("download  ours %.1f ms  curl %.1f ms  ratio %.2f  bound 1.20 %s%s\n", download, curl, download / curl,
              download <= 1.2 * curl ? "holds" : "FAILS", verified ? "" : "  (verification FAILED)");
  // rmdir removes only an empty folder, so the three files go first.
  std::remove(path.c_str());
  std::remove((dir + "/ours.bin").c_str());
  std::remove((dir + "/curl.bin").c_str());
  rmdir(dir.c_str());
  // The exit code comes from the about box part; the bounds above are only printed.
  return benchabout::Run(argc, argv);
}
