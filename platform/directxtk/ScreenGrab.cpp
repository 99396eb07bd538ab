// Texture read-back and the PNG saver over the Direct3D 11 stand-in and stb_image_write.

#include "directxtk/ScreenGrab.h"

#include <stb_image_write.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "win32/WinFile.h"

namespace DirectX {

namespace {

// Takes the pointer by reference and nulls it, so that a second Drop does nothing and callers can
// test for null afterwards.
template <class T>
void Drop(T*& object) {
  if (object) {
    object->Release();
    object = nullptr;
  }
}

bool SameLayout(const D3D11_TEXTURE2D_DESC& a, const D3D11_TEXTURE2D_DESC& b) {
  return a.Width == b.Width && a.Height == b.Height && a.Format == b.Format;
}

// stb_image_write may hand over the PNG in several pieces, so each one is appended to the vector
// passed as context.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Answers 0, or the error that stopped the write (the partial file is then removed).
DWORD WriteWholeFile(const wchar_t* fileName, const std::vector<uint8_t>& bytes) {
  // Replaces an existing file, and the share mode of 0 keeps others from opening it while it is
  // written.
  HANDLE file = CreateFileW(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  // Read before CloseHandle, which may change the last error. A short write may leave no error
  // set, so a fallback keeps the failure from being answered as 0.
  const DWORD error = ok ? 0 : (GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND);
  CloseHandle(file);
  // The handle is closed first, because it was opened without delete sharing and would block the
  // removal.
  if (!ok)
    DeleteFileW(fileName);
  return error;
}

}  // namespace

// *staging must be null or a texture the caller owns. A fitting one is reused, another is released
// and replaced, so repeated captures need not allocate. The caller releases the result.
HRESULT CaptureTexture(ID3D11DeviceContext* context,
                       ID3D11Resource* source,
                       ID3D11Texture2D** staging) {
  if (!context || !source || !staging)
    return E_INVALIDARG;
  ID3D11Texture2D* texture = nullptr;
  if (FAILED(source->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture))) ||
      !texture)
    return E_INVALIDARG;
  D3D11_TEXTURE2D_DESC desc;
  texture->GetDesc(&desc);
  // QueryInterface added a reference that was needed only to read the description.
  Drop(texture);

  if (*staging) {
    D3D11_TEXTURE2D_DESC have;
    (*staging)->GetDesc(&have);
    if (!SameLayout(have, desc) || have.Usage != D3D11_USAGE_STAGING ||
        !(have.CPUAccessFlags & D3D11_CPU_ACCESS_READ))
      Drop(*staging);
  }
  if (!*staging) {
    ID3D11Device* device = nullptr;
    context->GetDevice(&device);
    if (!device)
      return E_FAIL;
    // Keeps the size and format of the source. Direct3D 11 allows a staging texture no bind flags,
    // and CPU read access is what lets it be mapped.
    D3D11_TEXTURE2D_DESC want = desc;
    want.MipLevels = 1;
    want.ArraySize = 1;
    want.SampleDesc = {1, 0};
    want.Usage = D3D11_USAGE_STAGING;
    want.BindFlags = 0;
    want.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    want.MiscFlags = 0;
    HRESULT hr = device->CreateTexture2D(&want, nullptr, staging);
    Drop(device);
    if (FAILED(hr)) {
      *staging = nullptr;
      return hr;
    }
  }
  context->CopyResource(*staging, source);
  return S_OK;
}

HRESULT SaveWICTextureToFile(ID3D11DeviceContext* context,
                             ID3D11Resource* source,
                             const GUID& guidContainerFormat,
                             const wchar_t* fileName) {
  if (!context || !source || !fileName || !(guidContainerFormat == GUID_ContainerFormatPng))
    return E_INVALIDARG;
  // Starts null, so CaptureTexture makes a new texture, which every path below has to release.
  ID3D11Texture2D* staging = nullptr;
  HRESULT hr = CaptureTexture(context, source, &staging);
  if (FAILED(hr))
    return hr;
  D3D11_TEXTURE2D_DESC desc;
  staging->GetDesc(&desc);
  D3D11_MAPPED_SUBRESOURCE mapped;
  hr = context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped);
  if (FAILED(hr)) {
    Drop(staging);
    return hr;
  }
  // B, G, R, A rows into opaque R, G, B, A rows.
  const size_t rowBytes = static_cast<size_t>(desc.Width) * 4;
  std::vector<uint8_t> rgba(rowBytes * desc.Height);
  for (UINT y = 0; y < desc.Height; ++y) {
    // Rows are stepped by RowPitch, since a mapped row may be padded beyond width * 4 bytes; the
    // output is packed.
    const uint8_t* in = static_cast<const uint8_t*>(mapped.pData) + size_t{y} * mapped.RowPitch;
    uint8_t* out = rgba.data() + y * rowBytes;
    for (UINT x = 0; x < desc.Width; ++x) {
      // Swaps the first and third byte and drops the source alpha: 10, 20, 30, 40 becomes 30, 20,
      // 10, 255.
      out[4 * x] = in[4 * x + 2];
      out[4 * x + 1] = in[4 * x + 1];
      out[4 * x + 2] = in[4 * x];
      out[4 * x + 3] = 0xFF;
    }
  }
  // The pixels are now in rgba, so the texture can go before the encoding starts.
  context->Unmap(staging, 0);
  Drop(staging);
  std::vector<uint8_t> png;
  if (!stbi_write_png_to_func(AppendBytes, &png, static_cast<int>(desc.Width),
                              static_cast<int>(desc.Height), 4, rgba.data(),
                              static_cast<int>(rowBytes)))
    return E_FAIL;
  const DWORD error = WriteWholeFile(fileName, png);
  return error ? HRESULT_FROM_WIN32(error) : S_OK;
}

}  // namespace DirectX
