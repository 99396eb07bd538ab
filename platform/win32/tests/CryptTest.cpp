// CryptoAPI MD5 hashes and Windows sockets start-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "win32/WinCrypt.h"
#include "win32/WinSock.h"

namespace {

// The MD5 of the text in lower-case hexadecimal, hashed in pieces of `piece` bytes.
std::string Md5Hex(const std::string& text, size_t piece) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  EXPECT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL,
                                   CRYPT_VERIFYCONTEXT | CRYPT_MACHINE_KEYSET));
  EXPECT_TRUE(CryptCreateHash(provider, CALG_MD5, 0, 0, &hash));
  // The piece size must be above zero, or the loop never advances. Empty text skips the loop, so
  // the hash is read without any data. The last piece may be shorter: 26 letters in sevens go in
  // as 7, 7, 7 and 5.
  for (size_t at = 0; at < text.size(); at += piece) {
    const std::string part = text.substr(at, piece);
    EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(part.data()),
                              static_cast<DWORD>(part.size()), 0));
  }
  BYTE value[16];
  DWORD length = sizeof value;
  EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0));
  EXPECT_EQ(length, 16u);
  EXPECT_TRUE(CryptDestroyHash(hash));
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
  std::string hex;
  for (BYTE b : value) {
    // Two digits and the terminator fill the buffer. The zero padding matters: the byte 0x0c must
    // give "0c", as at the start of the digest of "a".
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

TEST(CryptTest, Md5MatchesTheReferenceValuesWholeAndInPieces) {
  struct Case {
    std::string text;
    const char* md5;
  };
  const std::vector<Case> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    // MD5 works on 64-byte blocks, so the 80-digit text in pieces of 64 crosses a block with 16
    // bytes left over, pieces of 7 never line up with a block, and 1000 passes every text whole.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}})
      EXPECT_EQ(Md5Hex(c.text, piece), c.md5) << '"' << c.text << "\" in pieces of " << piece;
  }
}

// One context and one hash run through the whole test, so the order counts: each refusal must
// leave them usable for the steps after it.
TEST(CryptTest, HashTakesNoDataOnceReadAndBadAsksFail) {
  HCRYPTPROV provider = 0;
  EXPECT_FALSE(CryptAcquireContextW(&provider, nullptr, nullptr, 24, CRYPT_VERIFYCONTEXT));
  EXPECT_EQ(GetLastError(), NTE_BAD_TYPE);
  EXPECT_FALSE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
  EXPECT_FALSE(CryptAcquireContextA(&provider, "box", nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  ASSERT_TRUE(
      CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));

  HCRYPTHASH hash = 0;
  EXPECT_FALSE(CryptCreateHash(provider, 0x8004 /* SHA-1 */, 0, 0, &hash));
  EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
  EXPECT_FALSE(CryptCreateHash(provider + 1000, CALG_MD5, 0, 0, &hash));
  EXPECT_EQ(GetLastError(), NTE_BAD_UID);
  ASSERT_TRUE(CryptCreateHash(provider, CALG_MD5, 0, 0, &hash));

  DWORD length = 0;
  // A null buffer asks only for the size. Neither this, the short buffer nor the HP_HASHSIZE query
  // finishes the hash, since it still takes data afterwards.
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &length, 0));
  EXPECT_EQ(length, 16u);
  BYTE small[8];
  length = sizeof small;
  EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, small, &length, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  // The failed call replaces the 8 passed in with the 16 bytes needed, so a caller can retry with
  // a larger buffer.
  EXPECT_EQ(length, 16u);
  DWORD hashSize = 0;
  length = sizeof hashSize;
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&hashSize), &length, 0));
  EXPECT_EQ(hashSize, 16u);

  const BYTE data[] = {'a', 'b', 'c'};
  ASSERT_TRUE(CryptHashData(hash, data, 3, 0));
  BYTE first[16], second[16];
  length = 16;
  // Reading the value closes the hash to further data, yet the value can be read again.
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, first, &length, 0));
  EXPECT_FALSE(CryptHashData(hash, data, 3, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
  length = 16;
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, second, &length, 0));  // the same value again
  EXPECT_EQ(std::string(first, first + 16), std::string(second, second + 16));

  ASSERT_TRUE(CryptDestroyHash(hash));
  EXPECT_FALSE(CryptHashData(hash, data, 3, 0));
  // A destroyed handle gives a different error from a finished hash, which answered
  // NTE_BAD_HASH_STATE above.
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
  EXPECT_FALSE(CryptDestroyHash(hash));
  EXPECT_FALSE(CryptDestroyHash(provider));  // a context is not a hash
  // Succeeds only if the mistaken CryptDestroyHash on this handle left the context open.
  ASSERT_TRUE(CryptReleaseContext(provider, 0));
  EXPECT_FALSE(CryptReleaseContext(provider, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_UID);
}

TEST(WinSockTest, StartUpAcceptsVersionsFromOneOne) {
  struct Case {
    WORD asked;
    int result;
    WORD version;
  };
  for (const Case& c :
       {Case{0x0101, 0, 0x0101}, Case{MAKEWORD(2, 2), 0, 0x0202}, Case{MAKEWORD(3, 0), 0, 0x0202},
        Case{MAKEWORD(1, 0), WSAVERNOTSUPPORTED, 0}, Case{0, WSAVERNOTSUPPORTED, 0}}) {
    WSADATA data{};
    EXPECT_EQ(WSAStartup(c.asked, &data), c.result) << c.asked;
    // A refused start-up returns before it writes to the structure, so the version is compared
    // only on success; the zeros in the refused rows are placeholders.
    if (c.result == 0) {
      EXPECT_EQ(data.wVersion, c.version) << c.asked;
    }
  }
  EXPECT_EQ(WSACleanup(), 0);
}

}  // namespace
