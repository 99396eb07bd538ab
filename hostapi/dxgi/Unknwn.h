// The COM object shape the DXGI and Direct3D 11 stand-ins hand out.
//
// Every object is reference counted: the creator of an object, and every call that
// answers an interface pointer through an out-parameter (QueryInterface, GetAdapter,
// EnumOutputs, AcquireNextFrame, ...), gives the caller one reference, which the
// caller drops with Release. An object ends when its last reference is dropped.
// AddRef and Release are safe from any thread; see each interface for its other calls.
#pragma once

#include <cstdint>

#include "kel_export.h"
#include "win32/WinError.h"
#include "win32/WinTypes.h"

typedef uint32_t ULONG;
typedef const GUID& REFIID;

#ifndef E_NOINTERFACE
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#endif
#ifndef E_POINTER
#define E_POINTER ((HRESULT)0x80004003L)
#endif
#ifndef E_ACCESSDENIED
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#endif

class KEL_IFACE IUnknown {
 public:
  // Answers in *object the interface `iid` of this object with one reference for the
  // caller (S_OK), or null and E_NOINTERFACE; E_POINTER for a null `object`.
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  // Takes one more reference; answers the new count (informational only).
  virtual ULONG AddRef() = 0;
  // Drops one reference; answers the count left (0: the object ended).
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// The interface identities of the stand-ins (values of our own).
inline constexpr GUID IID_IUnknown = {0x6b2f0000,
                                      0x4b1e,
                                      0x4c6a,
                                      {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
