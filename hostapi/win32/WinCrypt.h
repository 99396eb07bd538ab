// CryptoAPI hashing: MD5 only, over nettle.
//
// A context (CryptAcquireContextW/A) makes hashes (CryptCreateHash with CALG_MD5), which
// take bytes (CryptHashData) and give their 16-byte value (CryptGetHashParam with
// HP_HASHVAL, or HP_HASHSIZE for its size); once the value was read the hash takes no more
// data (NTE_BAD_HASH_STATE), as on Windows. Contexts and hashes are owned by the caller and
// released with CryptReleaseContext and CryptDestroyHash. Each call is safe from any
// thread; one hash is used by one thread at a time.
#pragma once

#include <cstdint>

#include "kel_export.h"
#include "win32/WinError.h"
#include "win32/WinTypes.h"

typedef uintptr_t HCRYPTPROV;
typedef uintptr_t HCRYPTKEY;
typedef uintptr_t HCRYPTHASH;
typedef unsigned int ALG_ID;

#define PROV_RSA_FULL 1u
#define CRYPT_VERIFYCONTEXT 0xF0000000u
#define CRYPT_MACHINE_KEYSET 0x00000020u
#define CALG_MD5 0x00008003u
#define HP_HASHVAL 0x0002u
#define HP_HASHSIZE 0x0004u

#define NTE_BAD_HASH_STATE ((DWORD)0x8009000Cu)
#define NTE_BAD_ALGID ((DWORD)0x80090008u)
#define NTE_BAD_TYPE ((DWORD)0x8009000Au)
#define NTE_BAD_FLAGS ((DWORD)0x80090009u)
#define NTE_BAD_HASH ((DWORD)0x80090002u)
#define NTE_BAD_UID ((DWORD)0x80090001u)
#define NTE_BAD_LEN ((DWORD)0x80090004u)

// A verify-only context: `container` and `provider` must be null, the type PROV_RSA_FULL
// (NTE_BAD_TYPE), the flags CRYPT_VERIFYCONTEXT with or without CRYPT_MACHINE_KEYSET
// (NTE_BAD_FLAGS). FALSE with the last error on failure.
KEL_HOST_API BOOL CryptAcquireContextW(HCRYPTPROV* provider,
                                       const wchar_t* container,
                                       const wchar_t* providerName,
                                       DWORD providerType,
                                       DWORD flags);
KEL_HOST_API BOOL CryptAcquireContextA(HCRYPTPROV* provider,
                                       const char* container,
                                       const char* providerName,
                                       DWORD providerType,
                                       DWORD flags);
// `flags` must be 0. NTE_BAD_UID for a context that is not one.
KEL_HOST_API BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
// CALG_MD5 only (others: NTE_BAD_ALGID); `key` must be 0 and `flags` 0.
KEL_HOST_API BOOL CryptCreateHash(HCRYPTPROV provider,
                                  ALG_ID algorithm,
                                  HCRYPTKEY key,
                                  DWORD flags,
                                  HCRYPTHASH* hash);
KEL_HOST_API BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
// HP_HASHVAL: the 16 bytes into `data` (*length at least 16, else ERROR_MORE_DATA with
// *length set to 16; null `data` sets *length to 16). HP_HASHSIZE: a DWORD 16.
KEL_HOST_API BOOL
CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD flags);
// NTE_BAD_HASH for a hash that is not one.
KEL_HOST_API BOOL CryptDestroyHash(HCRYPTHASH hash);
