// Direct3D 11: the device, its immediate context and 2-D textures, as far as desktop
// duplication and reading its frames back into memory need them.
//
// A device is a connection to the X display the stand-in shows (dxgi/Dxgi.h); it
// answers IDXGIDevice through QueryInterface. Textures live in memory: a desktop frame's
// texture (usage DEFAULT) holds the duplicated image while its frame is acquired; a
// staging texture (usage STAGING, CPU read) receives a copy (CopyResource) that Map
// makes readable. Objects follow dxgi/Unknwn.h (references owned by the caller); calls
// on the objects of one device are serialized, so any thread may make them.
#pragma once

#include "dxgi/Dxgi.h"
#include "win32/WinUser.h"

enum D3D_DRIVER_TYPE {
  D3D_DRIVER_TYPE_UNKNOWN = 0,
  D3D_DRIVER_TYPE_HARDWARE = 1,
  D3D_DRIVER_TYPE_REFERENCE = 2,
  D3D_DRIVER_TYPE_NULL = 3,
  D3D_DRIVER_TYPE_SOFTWARE = 4,
  D3D_DRIVER_TYPE_WARP = 5,
};

enum D3D_FEATURE_LEVEL {
  D3D_FEATURE_LEVEL_9_1 = 0x9100,
  D3D_FEATURE_LEVEL_9_2 = 0x9200,
  D3D_FEATURE_LEVEL_9_3 = 0x9300,
  D3D_FEATURE_LEVEL_10_0 = 0xa000,
  D3D_FEATURE_LEVEL_10_1 = 0xa100,
  D3D_FEATURE_LEVEL_11_0 = 0xb000,
  D3D_FEATURE_LEVEL_11_1 = 0xb100,
};

#define D3D11_SDK_VERSION 7

#define D3D11_CREATE_DEVICE_SINGLETHREADED 0x1
#define D3D11_CREATE_DEVICE_DEBUG 0x2
#define D3D11_CREATE_DEVICE_BGRA_SUPPORT 0x20

enum D3D11_USAGE {
  D3D11_USAGE_DEFAULT = 0,
  D3D11_USAGE_IMMUTABLE = 1,
  D3D11_USAGE_DYNAMIC = 2,
  D3D11_USAGE_STAGING = 3,
};

#define D3D11_CPU_ACCESS_WRITE 0x10000
#define D3D11_CPU_ACCESS_READ 0x20000
#define D3D11_BIND_SHADER_RESOURCE 0x8
#define D3D11_BIND_RENDER_TARGET 0x20

enum D3D11_MAP {
  D3D11_MAP_READ = 1,
  D3D11_MAP_WRITE = 2,
  D3D11_MAP_READ_WRITE = 3,
  D3D11_MAP_WRITE_DISCARD = 4,
  D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

enum D3D11_RESOURCE_DIMENSION {
  D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
  D3D11_RESOURCE_DIMENSION_BUFFER = 1,
  D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
  D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
  D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

struct D3D11_TEXTURE2D_DESC {
  UINT Width;
  UINT Height;
  UINT MipLevels;
  UINT ArraySize;
  DXGI_FORMAT Format;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};

struct D3D11_SUBRESOURCE_DATA {
  const void* pSysMem;
  UINT SysMemPitch;
  UINT SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE {
  void* pData;      // the first row; valid until Unmap
  UINT RowPitch;    // bytes from one row to the next (width x 4 here)
  UINT DepthPitch;  // RowPitch x height
};

class ID3D11Device;

class KEL_IFACE ID3D11DeviceChild : public IUnknown {
 public:
  // The device that made the object (a new reference).
  virtual void GetDevice(ID3D11Device** device) = 0;

 protected:
  ~ID3D11DeviceChild() = default;
};

class KEL_IFACE ID3D11Resource : public ID3D11DeviceChild {
 public:
  virtual void GetType(D3D11_RESOURCE_DIMENSION* dimension) = 0;

 protected:
  ~ID3D11Resource() = default;
};

class KEL_IFACE ID3D11Texture2D : public ID3D11Resource {
 public:
  // Textures are single-level, single-slice, one sample, DXGI_FORMAT_B8G8R8A8_UNORM.
  virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;

 protected:
  ~ID3D11Texture2D() = default;
};

class KEL_IFACE ID3D11DeviceContext : public ID3D11DeviceChild {
 public:
  // Copies the whole of `source` into `destination`: both textures of this device with
  // the same width, height and format, the destination not a desktop frame's texture;
  // anything else is ignored, as Direct3D does. Copying a desktop frame's texture sets
  // every alpha byte to 0xFF. A desktop texture is only meaningful while its frame is
  // acquired; after ReleaseFrame it reads the duplication's latest image.
  virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
  // Makes subresource 0 of a staging texture with CPU read access readable (D3D11_MAP_READ)
  // until Unmap. E_INVALIDARG for any other texture, subresource, map type or a null
  // out-pointer, and for a texture that is already mapped.
  virtual HRESULT Map(ID3D11Resource* resource,
                      UINT subresource,
                      D3D11_MAP mapType,
                      UINT mapFlags,
                      D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
  virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;

 protected:
  ~ID3D11DeviceContext() = default;
};

class KEL_IFACE ID3D11Device : public IUnknown {
 public:
  // A texture of `desc` (1 to 16384 pixels each way, MipLevels 1 (or 0), ArraySize 1,
  // one sample, DXGI_FORMAT_B8G8R8A8_UNORM); its pixels come from `initialData` when
  // given (SysMemPitch at least width x 4), else zero. E_INVALIDARG for anything else,
  // E_OUTOFMEMORY when the memory cannot be had.
  virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                  const D3D11_SUBRESOURCE_DATA* initialData,
                                  ID3D11Texture2D** texture) = 0;
  // The immediate context (a new reference each call).
  virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
  virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;

 protected:
  ~ID3D11Device() = default;
};

// Creates a device of `driverType` (HARDWARE, WARP or REFERENCE, `adapter` null) or on
// `adapter` (driverType UNKNOWN), connected to the stand-in's X display. `featureLevels`
// (null: 11_0, 10_1, 10_0, 9_3, 9_2, 9_1) is tried in order and the first the device
// offers (11_0 and below) is taken. Each out-pointer may be null; on failure those given
// are set to null. Answers S_OK; E_INVALIDARG for a wrong SDK version (D3D11_SDK_VERSION),
// an adapter with a driver type or none without one, an empty or unknown level list;
// DXGI_ERROR_UNSUPPORTED for the NULL and SOFTWARE types, for a driver type the
// test switches fail, and when the X display cannot be reached. Safe from any thread.
KEL_HOST_API HRESULT D3D11CreateDevice(IDXGIAdapter* adapter,
                                       D3D_DRIVER_TYPE driverType,
                                       HMODULE software,
                                       UINT flags,
                                       const D3D_FEATURE_LEVEL* featureLevels,
                                       UINT featureLevelCount,
                                       UINT sdkVersion,
                                       ID3D11Device** device,
                                       D3D_FEATURE_LEVEL* featureLevel,
                                       ID3D11DeviceContext** immediateContext);

inline constexpr GUID IID_ID3D11DeviceChild = {0x6b2f0101,
                                               0x4b1e,
                                               0x4c6a,
                                               {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}};
inline constexpr GUID IID_ID3D11Resource = {0x6b2f0102,
                                            0x4b1e,
                                            0x4c6a,
                                            {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02}};
inline constexpr GUID IID_ID3D11Texture2D = {0x6b2f0103,
                                             0x4b1e,
                                             0x4c6a,
                                             {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03}};
inline constexpr GUID IID_ID3D11DeviceContext = {0x6b2f0104,
                                                 0x4b1e,
                                                 0x4c6a,
                                                 {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x04}};
inline constexpr GUID IID_ID3D11Device = {0x6b2f0105,
                                          0x4b1e,
                                          0x4c6a,
                                          {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05}};
