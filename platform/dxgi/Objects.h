// The objects of the DXGI and Direct3D 11 stand-in; internal to platform/dxgi.
//
// Ownership: a context, a texture and a duplication each hold a COM reference on their
// device; an output holds one on its adapter; adapters, outputs and everything else
// share the device's DeviceState (its X connection). Calls that touch pixels or X hold
// the connection's lock, which serializes the objects of one device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dxgi/D3D11.h"
#include "platform/dxgi/XConnection.h"
#include "platform/dxgi/control/DxgiControl.h"

namespace kel::dxgi {

// Interfaces that answer the implementation object itself, so that a call handed one
// of our interfaces finds the object behind it.
inline constexpr GUID IID_KelDevice = {0x6b2f0f01,
                                       0x4b1e,
                                       0x4c6a,
                                       {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x01}};
inline constexpr GUID IID_KelTexture = {0x6b2f0f02,
                                        0x4b1e,
                                        0x4c6a,
                                        {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x02}};
inline constexpr GUID IID_KelAdapter = {0x6b2f0f03,
                                        0x4b1e,
                                        0x4c6a,
                                        {0x9e, 0x10, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x03}};

// The reference counting every object shares; Release deletes the object.
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ULONG AddRef() override { return refs_.fetch_add(1) + 1; }
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1) - 1;
    if (left == 0)
      delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// Hands `object` out through `out` with a new reference.
template <class T>
HRESULT Hand(T* object, void** out) {
  object->AddRef();
  *out = object;
  return S_OK;
}

// Finds our object behind an interface pointer (a reference the caller releases);
// null for null or a foreign object.
template <class T>
T* Find(IUnknown* object, const GUID& iid) {
  void* found = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, &found)))
    return nullptr;
  return static_cast<T*>(found);
}

// Live-object counters and the records (Control.cpp).
void CountLive(int LiveObjects::*field, int delta);
void RecordCreateDevice(const CreateDeviceCall& call);
void RecordDuplicateOutput(HRESULT result);
void RecordAcquire(UINT timeoutMilliseconds, HRESULT result);
void RecordRelease(HRESULT result);
// Takes one scripted failure of AcquireNextFrame / ReleaseFrame when one is left.
bool TakeAcquireFailure(HRESULT* code);
bool TakeReleaseFailure();
// The count LoseAccess raised; a duplication made before a raise is lost.
unsigned AccessEpoch();
bool Listed(const std::vector<UINT>& list, UINT index);

// What the objects of one device share.
struct DeviceState {
  DeviceState(std::shared_ptr<XConnection> connection, D3D_FEATURE_LEVEL level);
  ~DeviceState();
  std::shared_ptr<XConnection> x;
  D3D_FEATURE_LEVEL level;
};

// Pixels of a texture: four bytes per pixel, rows `pitch` bytes apart.
class PixelMemory {
 public:
  virtual ~PixelMemory() = default;
  virtual uint8_t* data() = 0;
  virtual uint32_t pitch() const = 0;
};

class Device;

class Texture final : public ComObject<ID3D11Texture2D, IDXGIResource> {
 public:
  // `desktop`: a desktop frame's texture over the duplication's image.
  Texture(Device* device,
          const D3D11_TEXTURE2D_DESC& desc,
          std::shared_ptr<PixelMemory> pixels,
          bool desktop);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT GetParent(REFIID iid, void** parent) override;
  void GetDevice(ID3D11Device** device) override;
  void GetType(D3D11_RESOURCE_DIMENSION* dimension) override;
  void GetDesc(D3D11_TEXTURE2D_DESC* desc) override;

  Device* device() const { return device_; }
  const D3D11_TEXTURE2D_DESC& desc() const { return desc_; }
  PixelMemory& pixels() { return *pixels_; }
  bool desktop() const { return desktop_; }
  bool mapped = false;  // under the device's lock

 private:
  ~Texture() override;
  Device* device_;
  D3D11_TEXTURE2D_DESC desc_;
  std::shared_ptr<PixelMemory> pixels_;
  bool desktop_;
};

class Context;

class Device final : public ComObject<ID3D11Device, IDXGIDevice> {
 public:
  explicit Device(std::shared_ptr<DeviceState> state);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT GetParent(REFIID iid, void** parent) override;
  HRESULT GetAdapter(IDXGIAdapter** adapter) override;
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                          const D3D11_SUBRESOURCE_DATA* initialData,
                          ID3D11Texture2D** texture) override;
  void GetImmediateContext(ID3D11DeviceContext** context) override;
  D3D_FEATURE_LEVEL GetFeatureLevel() override;

  const std::shared_ptr<DeviceState>& state() const { return state_; }
  // The context tells its device that it ended.
  void ContextEnded(Context* context);

 private:
  ~Device() override = default;
  std::shared_ptr<DeviceState> state_;
  std::mutex contextLock_;
  Context* context_ = nullptr;  // not owned: the context holds the device
};

class Context final : public ComObject<ID3D11DeviceContext> {
 public:
  explicit Context(Device* device);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  void GetDevice(ID3D11Device** device) override;
  void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
  HRESULT Map(ID3D11Resource* resource,
              UINT subresource,
              D3D11_MAP mapType,
              UINT mapFlags,
              D3D11_MAPPED_SUBRESOURCE* mapped) override;
  void Unmap(ID3D11Resource* resource, UINT subresource) override;

 private:
  ~Context() override;
  Device* device_;
};

class Adapter final : public ComObject<IDXGIAdapter> {
 public:
  explicit Adapter(std::shared_ptr<DeviceState> state);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT GetParent(REFIID iid, void** parent) override;
  HRESULT EnumOutputs(UINT index, IDXGIOutput** output) override;
  HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override;

  const std::shared_ptr<DeviceState>& state() const { return state_; }

 private:
  ~Adapter() override = default;
  std::shared_ptr<DeviceState> state_;
};

class Output final : public ComObject<IDXGIOutput1> {
 public:
  Output(Adapter* adapter, UINT index);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT GetParent(REFIID iid, void** parent) override;
  HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override;
  HRESULT DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) override;

 private:
  ~Output() override;
  Adapter* adapter_;
  UINT index_;
};

// Makes the duplication of `screen` for `device` (Duplication.cpp); on failure the
// answer says why and *duplication is null.
HRESULT CreateDuplication(Device* device, UINT screen, IDXGIOutputDuplication** duplication);

}  // namespace kel::dxgi
