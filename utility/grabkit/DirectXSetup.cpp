#include "utility/grabkit/DirectXSetup.h"

namespace grabkit {

bool CreateDeviceAnyDriver(ID3D11Device** device, ID3D11DeviceContext** context, HRESULT* failure) {
  static const D3D_DRIVER_TYPE kDriverTypes[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP,
                                                 D3D_DRIVER_TYPE_REFERENCE};
  static const D3D_FEATURE_LEVEL kFeatureLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                     D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_1};
  *device = nullptr;
  *context = nullptr;
  HRESULT hr = E_FAIL;
  for (D3D_DRIVER_TYPE type : kDriverTypes) {
    D3D_FEATURE_LEVEL level;
    hr = D3D11CreateDevice(nullptr, type, nullptr, 0, kFeatureLevels,
                           sizeof(kFeatureLevels) / sizeof(kFeatureLevels[0]), D3D11_SDK_VERSION,
                           device, &level, context);
    if (SUCCEEDED(hr) && *device && *context)
      return true;
    if (*context)
      (*context)->Release();
    if (*device)
      (*device)->Release();
    *device = nullptr;
    *context = nullptr;
    if (SUCCEEDED(hr))
      hr = E_FAIL;
  }
  if (failure)
    *failure = hr;
  return false;
}

}  // namespace grabkit
