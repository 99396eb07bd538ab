// The DirectX tool kit's texture read-back and texture saver, as far as desktop capture
// uses them.
//
// Both work on textures of the Direct3D 11 stand-in (dxgi/D3D11.h) in
// DXGI_FORMAT_B8G8R8A8_UNORM. They borrow the context and the source; any thread that may
// use the device may call them.
#pragma once

#include "dxgi/D3D11.h"
#include "kel_export.h"

// The PNG container (the value is our own).
inline constexpr GUID GUID_ContainerFormatPng = {0x6b2f0201,
                                                 0x4b1e,
                                                 0x4c6a,
                                                 {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01}};

namespace DirectX {

// Reads the 2-D texture `source` back into CPU memory: copies it into a staging texture
// of the same size with CPU read access, which the caller then maps (Map) and reads.
// `*staging` is the caller's: a staging texture of the right size given in it is reused,
// anything else there is released and replaced by a new one. E_INVALIDARG for a null
// argument or a source that is no 2-D texture; the creation failure otherwise (then
// *staging is null).
KEL_HOST_API HRESULT CaptureTexture(ID3D11DeviceContext* context,
                                    ID3D11Resource* source,
                                    ID3D11Texture2D** staging);

// Writes the 2-D texture `source` as an image file `fileName` (a wide path of
// win32/WinFile.h; drive-letter paths live under the host's data root). Only the PNG
// container is offered (E_INVALIDARG for another); pixels are
// written opaque, 8 bits per channel. A file that could not be written whole is removed.
KEL_HOST_API HRESULT SaveWICTextureToFile(ID3D11DeviceContext* context,
                                          ID3D11Resource* source,
                                          const GUID& guidContainerFormat,
                                          const wchar_t* fileName);

}  // namespace DirectX
