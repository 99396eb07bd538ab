// CryptoAPI MD5 hashes (win32/WinCrypt.h) over nettle. Contexts and hashes are entries of
// the stand-in's handle table, so a released one is never taken for another.
#include "win32/WinCrypt.h"

#include <nettle/md5.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/win32/Win32Internal.h"
#include "platform/win32/control/Win32Control.h"

namespace kel::win32 {
namespace {

// Answers the CryptoAPI calls for MD5 alone: a caller acquires a context, creates a hash on it,
// feeds it bytes and reads the digest, after which the hash takes no more data. Contexts and
// hashes are registered in the handle table and looked up by type. Switches in one mutex-guarded
// global can make acquiring, creating, adding data or reading a parameter fail with a chosen
// error, and they are tested before the arguments. A refused call returns FALSE with the last
// error set.
class CryptContext : public HandleObject {};

// One running MD5 computation, which closes to new data at the first Value call. The mutex keeps
// calls on the same hash from overlapping but sets no order between threads, so bytes that must
// arrive in a given order need the caller's own ordering.
class Md5Hash : public HandleObject {
 public:
  Md5Hash() { md5_init(&state_); }
  // False once the value was read.
  bool Add(const BYTE* data, size_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (finished_)
      return false;
    md5_update(&state_, length, data);
    return true;
  }
  void Value(BYTE out[MD5_DIGEST_SIZE]) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!finished_) {
      // md5_digest resets the context after writing, so a second call would give the digest of an
      // empty message. The result is therefore kept in digest_, and later reads copy it.
      md5_digest(&state_, MD5_DIGEST_SIZE, digest_);
      finished_ = true;
    }
    std::memcpy(out, digest_, MD5_DIGEST_SIZE);
  }

 private:
  std::mutex mutex_;
  md5_ctx state_;                 // guarded by mutex_
  BYTE digest_[MD5_DIGEST_SIZE];  // guarded by mutex_
  bool finished_ = false;         // guarded by mutex_
};

std::mutex g_switchMutex;
CryptSwitches g_switches;  // guarded by g_switchMutex

// True (with the last error set) when the test switch makes this step fail.
bool SwitchedOff(DWORD CryptSwitches::*step) {
  std::lock_guard<std::mutex> guard(g_switchMutex);
  const DWORD error = g_switches.*step;
  // Zero means the step runs normally, and the last error is then left as it was.
  if (error == 0)
    return false;
  SetLastError(error);
  return true;
}

// The API passes contexts and hashes as integers while the handle table works with HANDLE; this
// and AsHandle must stay exact inverses.
uintptr_t AsValue(HANDLE handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

HANDLE AsHandle(uintptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

// Shared by the wide and narrow calls. Names are refused whatever their text, so the caller only
// passes on whether one was given.
BOOL Acquire(HCRYPTPROV* provider, bool namesGiven, DWORD type, DWORD flags) {
  if (SwitchedOff(&CryptSwitches::acquireContextError))
    return FALSE;
  if (!provider || namesGiven) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (type != PROV_RSA_FULL) {
    SetLastError(NTE_BAD_TYPE);
    return FALSE;
  }
  // CRYPT_MACHINE_KEYSET is masked out first, so CRYPT_VERIFYCONTEXT passes alone or together with
  // it. Flags of zero, or with a further bit, are refused.
  if ((flags & ~CRYPT_MACHINE_KEYSET) != CRYPT_VERIFYCONTEXT) {
    SetLastError(NTE_BAD_FLAGS);
    return FALSE;
  }
  *provider = AsValue(RegisterHandle(std::make_shared<CryptContext>()));
  return TRUE;
}

}  // namespace

// Replaces the whole set, so a field left at zero in the argument turns that failure off again.
void SetCryptSwitches(const CryptSwitches& switches) {
  std::lock_guard<std::mutex> guard(g_switchMutex);
  g_switches = switches;
}

}  // namespace kel::win32

using namespace kel::win32;

BOOL CryptAcquireContextW(HCRYPTPROV* provider,
                          const wchar_t* container,
                          const wchar_t* providerName,
                          DWORD providerType,
                          DWORD flags) {
  return Acquire(provider, container || providerName, providerType, flags);
}

BOOL CryptAcquireContextA(HCRYPTPROV* provider,
                          const char* container,
                          const char* providerName,
                          DWORD providerType,
                          DWORD flags) {
  return Acquire(provider, container || providerName, providerType, flags);
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
  if (flags != 0) {
    SetLastError(NTE_BAD_FLAGS);
    return FALSE;
  }
  // The typed lookup comes before the release so that a handle of another kind passed here is not
  // released by mistake.
  if (!LookupHandleAs<CryptContext>(AsHandle(provider)) || !ReleaseHandle(AsHandle(provider))) {
    SetLastError(NTE_BAD_UID);
    return FALSE;
  }
  return TRUE;
}

BOOL CryptCreateHash(HCRYPTPROV provider,
                     ALG_ID algorithm,
                     HCRYPTKEY key,
                     DWORD flags,
                     HCRYPTHASH* hash) {
  if (SwitchedOff(&CryptSwitches::createHashError))
    return FALSE;
  if (!hash || key != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (flags != 0) {
    SetLastError(NTE_BAD_FLAGS);
    return FALSE;
  }
  // The provider is checked but not stored in the hash, so releasing the context later leaves the
  // hash usable.
  if (!LookupHandleAs<CryptContext>(AsHandle(provider))) {
    SetLastError(NTE_BAD_UID);
    return FALSE;
  }
  if (algorithm != CALG_MD5) {
    SetLastError(NTE_BAD_ALGID);
    return FALSE;
  }
  *hash = AsValue(RegisterHandle(std::make_shared<Md5Hash>()));
  return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags) {
  if (SwitchedOff(&CryptSwitches::hashDataError))
    return FALSE;
  auto object = LookupHandleAs<Md5Hash>(AsHandle(hash));
  if (!object) {
    SetLastError(NTE_BAD_HASH);
    return FALSE;
  }
  if (flags != 0) {
    SetLastError(NTE_BAD_FLAGS);
    return FALSE;
  }
  // Null data is accepted with length 0; such a call still reaches Add and so still fails on a
  // finished hash.
  if (length > 0 && !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!object->Add(data, length)) {
    SetLastError(NTE_BAD_HASH_STATE);
    return FALSE;
  }
  return TRUE;
}

BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD flags) {
  if (SwitchedOff(&CryptSwitches::getHashParamError))
    return FALSE;
  auto object = LookupHandleAs<Md5Hash>(AsHandle(hash));
  if (!object) {
    SetLastError(NTE_BAD_HASH);
    return FALSE;
  }
  // When the length pointer is null and the flags are wrong too, the flags decide the error code.
  if (!length || flags != 0) {
    SetLastError(flags != 0 ? NTE_BAD_FLAGS : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD needed = param == HP_HASHSIZE ? sizeof(DWORD) : MD5_DIGEST_SIZE;
  if (param != HP_HASHVAL && param != HP_HASHSIZE) {
    SetLastError(NTE_BAD_TYPE);
    return FALSE;
  }
  // A length query leaves the hash open for more data, as does reading HP_HASHSIZE; only copying
  // out HP_HASHVAL finishes it.
  if (!data) {
    *length = needed;
    return TRUE;
  }
  // With HP_HASHVAL and *length 10, needed is 16: the caller gets 16 back with ERROR_MORE_DATA,
  // and the hash is not finished, so a retry with a larger buffer works.
  if (*length < needed) {
    *length = needed;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  if (param == HP_HASHSIZE) {
    const DWORD size = MD5_DIGEST_SIZE;
    std::memcpy(data, &size, sizeof size);
  } else {
    object->Value(data);
  }
  *length = needed;
  return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hash) {
  if (!LookupHandleAs<Md5Hash>(AsHandle(hash)) || !ReleaseHandle(AsHandle(hash))) {
    SetLastError(NTE_BAD_HASH);
    return FALSE;
  }
  return TRUE;
}
