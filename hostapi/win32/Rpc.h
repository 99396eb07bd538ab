// UuidCreate: a new random (version 4) UUID, as the Windows RPC runtime makes one.
// Safe from any thread.
#pragma once

#include "kel_export.h"
#include "win32/WinError.h"
#include "win32/WinTypes.h"

typedef GUID UUID;
typedef long RPC_STATUS;
constexpr RPC_STATUS RPC_S_OK = 0;
constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;

// Fills *uuid and answers RPC_S_OK; RPC_S_INVALID_ARG (nothing written) for null.
KEL_HOST_API RPC_STATUS UuidCreate(UUID* uuid);

// CoCreateGuid: the same kind of GUID as UuidCreate. S_OK, or E_INVALIDARG for null.
// Safe from any thread.
KEL_HOST_API HRESULT CoCreateGuid(GUID* guid);
