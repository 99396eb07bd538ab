/*
 * Computes an MD5 digest through the CryptoAPI calls and spells it in hexadecimal; any step that
 * fails gives an empty text, which callers can tell from a digest.
 */
#include <string>

#include "OmbrelAnswers.h"
#include "win32/WinCrypt.h"

namespace ombrel {

std::string Md5Hex(const std::string& text) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
    return std::string();
  HCRYPTHASH hash = 0;
  BYTE digest[16] = {};
  DWORD length = sizeof digest;
  // The chain stops at the first failure. The hash handle stays 0 if it was never created, and is
  // destroyed before the provider it came from.
  const bool ok = CryptCreateHash(provider, CALG_MD5, 0, 0, &hash) &&
                  CryptHashData(hash, reinterpret_cast<const BYTE*>(text.data()),
                                static_cast<DWORD>(text.size()), 0) &&
                  CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0) &&
                  length == sizeof digest;
  if (hash)
    CryptDestroyHash(hash);
  CryptReleaseContext(provider, 0);
  if (!ok)
    return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(32);
  for (BYTE b : digest) {
    // High half first: byte 0x3F becomes "3f".
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

}  // namespace ombrel
