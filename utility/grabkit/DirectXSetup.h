// Device creation shared by the capturer and the diagnostic routine.
#pragma once

#include "dxgi/D3D11.h"

namespace grabkit {

// D3D11CreateDevice with the driver types hardware, WARP and reference in this order,
// stopping at the first success; feature levels 11_0, 10_1, 10_0 and 9_1; SDK version 7.
// On success the caller owns *device and *context; on failure both are null and
// *failure (when given) holds the last type's answer.
bool CreateDeviceAnyDriver(ID3D11Device** device,
                           ID3D11DeviceContext** context,
                           HRESULT* failure = nullptr);

}  // namespace grabkit
