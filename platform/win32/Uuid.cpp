// UuidCreate over libuuid (win32/Rpc.h).
#include <uuid/uuid.h>

#include "win32/Rpc.h"

RPC_STATUS UuidCreate(UUID* uuid) {
  if (!uuid)
    return RPC_S_INVALID_ARG;
  uuid_t bytes;
  uuid_generate_random(bytes);
  // libuuid gives the RFC 4122 byte order: the first three fields big-endian.
  uuid->Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
  uuid->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  uuid->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i)
    uuid->Data4[i] = bytes[8 + i];
  return RPC_S_OK;
}

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid)
    return E_INVALIDARG;
  UuidCreate(guid);
  return S_OK;
}
