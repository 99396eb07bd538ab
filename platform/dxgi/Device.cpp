// Direct3D devices, their context and textures, and the adapter with its outputs, over
// an X connection.

#include <X11/Xlib.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/dxgi/Objects.h"

namespace kel::dxgi {
namespace {

constexpr UINT kMaxTextureSide = 16384;

class OwnedPixels final : public PixelMemory {
 public:
  // Null data when the memory cannot be had.
  OwnedPixels(uint32_t pitch, uint32_t height)
      : pitch_(pitch), data_(new (std::nothrow) uint8_t[static_cast<size_t>(pitch) * height]()) {}
  uint8_t* data() override { return data_.get(); }
  uint32_t pitch() const override { return pitch_; }

 private:
  uint32_t pitch_;
  std::unique_ptr<uint8_t[]> data_;
};

bool IsStandInLevel(D3D_FEATURE_LEVEL level) {
  switch (level) {
    case D3D_FEATURE_LEVEL_9_1:
    case D3D_FEATURE_LEVEL_9_2:
    case D3D_FEATURE_LEVEL_9_3:
    case D3D_FEATURE_LEVEL_10_0:
    case D3D_FEATURE_LEVEL_10_1:
    case D3D_FEATURE_LEVEL_11_0:
      return true;
    default:
      return false;
  }
}

bool IsKnownLevel(D3D_FEATURE_LEVEL level) {
  return IsStandInLevel(level) || level == D3D_FEATURE_LEVEL_11_1;
}

void CopyText(WCHAR* field, size_t capacity, const std::string& ascii) {
  size_t i = 0;
  for (; i + 1 < capacity && i < ascii.size(); ++i)
    field[i] = static_cast<WCHAR>(static_cast<unsigned char>(ascii[i]));
  field[i] = L'\0';
}

}  // namespace

// --- DeviceState ---------------------------------------------------------------------

DeviceState::DeviceState(std::shared_ptr<XConnection> connection, D3D_FEATURE_LEVEL level)
    : x(std::move(connection)), level(level) {
  CountLive(&LiveObjects::devices, 1);
}

DeviceState::~DeviceState() {
  CountLive(&LiveObjects::devices, -1);
}

// --- Texture -------------------------------------------------------------------------

Texture::Texture(Device* device,
                 const D3D11_TEXTURE2D_DESC& desc,
                 std::shared_ptr<PixelMemory> pixels,
                 bool desktop)
    : device_(device), desc_(desc), pixels_(std::move(pixels)), desktop_(desktop) {
  device_->AddRef();
  CountLive(&LiveObjects::textures, 1);
}

Texture::~Texture() {
  CountLive(&LiveObjects::textures, -1);
  pixels_.reset();
  device_->Release();
}

HRESULT Texture::QueryInterface(REFIID iid, void** object) {
  if (!object)
    return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_ID3D11DeviceChild || iid == IID_ID3D11Resource ||
      iid == IID_ID3D11Texture2D)
    return Hand(static_cast<ID3D11Texture2D*>(this), object);
  if (desktop_ && (iid == IID_IDXGIObject || iid == IID_IDXGIResource))
    return Hand(static_cast<IDXGIResource*>(this), object);
  if (iid == IID_KelTexture)
    return Hand(this, object);
  return E_NOINTERFACE;
}

HRESULT Texture::GetParent(REFIID, void** parent) {
  if (parent)
    *parent = nullptr;
  return E_NOINTERFACE;
}

void Texture::GetDevice(ID3D11Device** device) {
  if (!device)
    return;
  device_->AddRef();
  *device = device_;
}

void Texture::GetType(D3D11_RESOURCE_DIMENSION* dimension) {
  if (dimension)
    *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
}

void Texture::GetDesc(D3D11_TEXTURE2D_DESC* desc) {
  if (desc)
    *desc = desc_;
}

// --- Device --------------------------------------------------------------------------

Device::Device(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {}

HRESULT Device::QueryInterface(REFIID iid, void** object) {
  if (!object)
    return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_ID3D11Device)
    return Hand(static_cast<ID3D11Device*>(this), object);
  if (iid == IID_IDXGIObject || iid == IID_IDXGIDevice)
    return Hand(static_cast<IDXGIDevice*>(this), object);
  if (iid == IID_KelDevice)
    return Hand(this, object);
  return E_NOINTERFACE;
}

HRESULT Device::GetParent(REFIID iid, void** parent) {
  if (!parent)
    return E_POINTER;
  *parent = nullptr;
  if (iid != IID_IDXGIAdapter)
    return E_NOINTERFACE;
  return GetAdapter(reinterpret_cast<IDXGIAdapter**>(parent));
}

HRESULT Device::GetAdapter(IDXGIAdapter** adapter) {
  if (!adapter)
    return E_INVALIDARG;
  *adapter = new Adapter(state_);
  return S_OK;
}

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture2D** texture) {
  if (texture)
    *texture = nullptr;
  if (!desc || !texture || desc->Width < 1 || desc->Width > kMaxTextureSide || desc->Height < 1 ||
      desc->Height > kMaxTextureSide || desc->MipLevels > 1 || desc->ArraySize != 1 ||
      desc->SampleDesc.Count != 1 || desc->Format != DXGI_FORMAT_B8G8R8A8_UNORM)
    return E_INVALIDARG;
  const bool staging = desc->Usage == D3D11_USAGE_STAGING;
  if (staging ? (desc->CPUAccessFlags == 0 || desc->BindFlags != 0)
              : (desc->Usage != D3D11_USAGE_DEFAULT || desc->CPUAccessFlags != 0))
    return E_INVALIDARG;
  const uint32_t rowBytes = desc->Width * 4;
  if (initialData && (!initialData->pSysMem || initialData->SysMemPitch < rowBytes))
    return E_INVALIDARG;
  auto pixels = std::make_shared<OwnedPixels>(rowBytes, desc->Height);
  if (!pixels->data())
    return E_OUTOFMEMORY;
  if (initialData) {
    const auto* source = static_cast<const uint8_t*>(initialData->pSysMem);
    for (UINT row = 0; row < desc->Height; ++row)
      std::memcpy(pixels->data() + static_cast<size_t>(row) * rowBytes,
                  source + static_cast<size_t>(row) * initialData->SysMemPitch, rowBytes);
  }
  D3D11_TEXTURE2D_DESC kept = *desc;
  kept.MipLevels = 1;
  *texture = new Texture(this, kept, std::move(pixels), false);
  return S_OK;
}

void Device::GetImmediateContext(ID3D11DeviceContext** context) {
  if (!context)
    return;
  std::lock_guard<std::mutex> guard(contextLock_);
  if (context_) {
    context_->AddRef();
  } else {
    context_ = new Context(this);
  }
  *context = context_;
}

D3D_FEATURE_LEVEL Device::GetFeatureLevel() {
  return state_->level;
}

void Device::ContextEnded(Context* context) {
  std::lock_guard<std::mutex> guard(contextLock_);
  if (context_ == context)
    context_ = nullptr;
}

// --- Context -------------------------------------------------------------------------

Context::Context(Device* device) : device_(device) {
  device_->AddRef();
}

Context::~Context() {
  device_->ContextEnded(this);
  device_->Release();
}

HRESULT Context::QueryInterface(REFIID iid, void** object) {
  if (!object)
    return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_ID3D11DeviceChild || iid == IID_ID3D11DeviceContext)
    return Hand(static_cast<ID3D11DeviceContext*>(this), object);
  return E_NOINTERFACE;
}

void Context::GetDevice(ID3D11Device** device) {
  if (!device)
    return;
  device_->AddRef();
  *device = device_;
}

void Context::CopyResource(ID3D11Resource* destination, ID3D11Resource* source) {
  Texture* to = Find<Texture>(destination, IID_KelTexture);
  Texture* from = Find<Texture>(source, IID_KelTexture);
  if (to && from && to != from && to->device() == device_ && from->device() == device_ &&
      !to->desktop() && to->desc().Width == from->desc().Width &&
      to->desc().Height == from->desc().Height) {
    std::lock_guard<std::mutex> guard(device_->state()->x->lock());
    const uint32_t width = to->desc().Width;
    for (UINT row = 0; row < to->desc().Height; ++row) {
      uint8_t* out = to->pixels().data() + static_cast<size_t>(row) * to->pixels().pitch();
      const uint8_t* in = from->pixels().data() + static_cast<size_t>(row) * from->pixels().pitch();
      if (from->desktop()) {
        // The desktop's fourth byte is padding in X; frames are opaque.
        auto* outPixels = reinterpret_cast<uint32_t*>(out);
        const auto* inPixels = reinterpret_cast<const uint32_t*>(in);
        for (uint32_t i = 0; i < width; ++i)
          outPixels[i] = inPixels[i] | 0xFF000000u;
      } else {
        std::memcpy(out, in, static_cast<size_t>(width) * 4);
      }
    }
  }
  if (to)
    to->Release();
  if (from)
    from->Release();
}

HRESULT Context::Map(ID3D11Resource* resource,
                     UINT subresource,
                     D3D11_MAP mapType,
                     UINT mapFlags,
                     D3D11_MAPPED_SUBRESOURCE* mapped) {
  Texture* texture = Find<Texture>(resource, IID_KelTexture);
  HRESULT result = E_INVALIDARG;
  if (texture && mapped && subresource == 0 && mapType == D3D11_MAP_READ &&
      texture->device() == device_ && texture->desc().Usage == D3D11_USAGE_STAGING &&
      (texture->desc().CPUAccessFlags & D3D11_CPU_ACCESS_READ)) {
    std::lock_guard<std::mutex> guard(device_->state()->x->lock());
    if (!texture->mapped) {
      texture->mapped = true;
      mapped->pData = texture->pixels().data();
      mapped->RowPitch = texture->pixels().pitch();
      mapped->DepthPitch = texture->pixels().pitch() * texture->desc().Height;
      result = S_OK;
    }
  }
  if (FAILED(result) && mapped)
    *mapped = D3D11_MAPPED_SUBRESOURCE{nullptr, 0, 0};
  if (texture)
    texture->Release();
  return result;
}

void Context::Unmap(ID3D11Resource* resource, UINT subresource) {
  Texture* texture = Find<Texture>(resource, IID_KelTexture);
  if (!texture)
    return;
  if (subresource == 0 && texture->device() == device_) {
    std::lock_guard<std::mutex> guard(device_->state()->x->lock());
    texture->mapped = false;
  }
  texture->Release();
}

// --- Adapter and outputs -------------------------------------------------------------

Adapter::Adapter(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {}

HRESULT Adapter::QueryInterface(REFIID iid, void** object) {
  if (!object)
    return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDXGIObject || iid == IID_IDXGIAdapter)
    return Hand(static_cast<IDXGIAdapter*>(this), object);
  if (iid == IID_KelAdapter)
    return Hand(this, object);
  return E_NOINTERFACE;
}

HRESULT Adapter::GetParent(REFIID, void** parent) {
  if (parent)
    *parent = nullptr;
  return E_NOINTERFACE;
}

HRESULT Adapter::EnumOutputs(UINT index, IDXGIOutput** output) {
  if (!output)
    return E_INVALIDARG;
  *output = nullptr;
  XConnection& x = *state_->x;
  std::lock_guard<std::mutex> guard(x.lock());
  if (x.dead())
    return DXGI_ERROR_DEVICE_REMOVED;
  if (index >= static_cast<UINT>(ScreenCount(x.display())))
    return DXGI_ERROR_NOT_FOUND;
  *output = new Output(this, index);
  return S_OK;
}

HRESULT Adapter::GetDesc(DXGI_ADAPTER_DESC* desc) {
  if (!desc)
    return E_INVALIDARG;
  std::memset(desc, 0, sizeof(*desc));
  CopyText(desc->Description, 128, "X display " + std::string(DisplayString(state_->x->display())));
  return S_OK;
}

Output::Output(Adapter* adapter, UINT index) : adapter_(adapter), index_(index) {
  adapter_->AddRef();
}

Output::~Output() {
  adapter_->Release();
}

HRESULT Output::QueryInterface(REFIID iid, void** object) {
  if (!object)
    return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDXGIObject || iid == IID_IDXGIOutput)
    return Hand(static_cast<IDXGIOutput*>(this), object);
  if (iid == IID_IDXGIOutput1 && !Listed(CurrentSwitches().outputsWithoutOutput1, index_))
    return Hand(static_cast<IDXGIOutput1*>(this), object);
  return E_NOINTERFACE;
}

HRESULT Output::GetParent(REFIID iid, void** parent) {
  if (!parent)
    return E_POINTER;
  *parent = nullptr;
  if (iid != IID_IUnknown && iid != IID_IDXGIObject && iid != IID_IDXGIAdapter)
    return E_NOINTERFACE;
  return Hand(static_cast<IDXGIAdapter*>(adapter_), parent);
}

HRESULT Output::GetDesc(DXGI_OUTPUT_DESC* desc) {
  if (!desc)
    return E_INVALIDARG;
  const Switches switches = CurrentSwitches();
  if (Listed(switches.unreadableOutputs, index_))
    return E_FAIL;
  XConnection& x = *adapter_->state()->x;
  std::lock_guard<std::mutex> guard(x.lock());
  if (x.dead())
    return DXGI_ERROR_DEVICE_REMOVED;
  // Screens side by side from (0, 0), in screen order, at their sizes now.
  LONG left = 0;
  unsigned width = 0, height = 0;
  for (UINT screen = 0; screen <= index_; ++screen) {
    Window root = 0;
    int px = 0, py = 0;
    unsigned border = 0, depth = 0;
    left += static_cast<LONG>(width);
    XConnection::ClearErrors();
    if (!XGetGeometry(x.display(), RootWindow(x.display(), static_cast<int>(screen)), &root, &px,
                      &py, &width, &height, &border, &depth) ||
        x.dead())
      return x.dead() ? DXGI_ERROR_DEVICE_REMOVED : E_FAIL;
  }
  std::memset(desc, 0, sizeof(*desc));
  CopyText(desc->DeviceName, 32, "\\\\.\\DISPLAY" + std::to_string(index_ + 1));
  desc->DesktopCoordinates.left = left;
  desc->DesktopCoordinates.top = 0;
  desc->DesktopCoordinates.right = left + static_cast<LONG>(width);
  desc->DesktopCoordinates.bottom = static_cast<LONG>(height);
  if (Listed(switches.emptyOutputs, index_)) {
    desc->DesktopCoordinates.right = desc->DesktopCoordinates.left;
    desc->DesktopCoordinates.bottom = desc->DesktopCoordinates.top;
  }
  desc->AttachedToDesktop = TRUE;
  desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
  return S_OK;
}

HRESULT Output::DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) {
  if (duplication)
    *duplication = nullptr;
  Device* owner = Find<Device>(device, IID_KelDevice);
  HRESULT result = E_INVALIDARG;
  if (owner && duplication) {
    const HRESULT switched = CurrentSwitches().duplicateOutputFailure;
    result = FAILED(switched) ? switched : CreateDuplication(owner, index_, duplication);
  }
  if (owner)
    owner->Release();
  RecordDuplicateOutput(result);
  return result;
}

}  // namespace kel::dxgi

// --- D3D11CreateDevice ---------------------------------------------------------------

using namespace kel::dxgi;

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter,
                          D3D_DRIVER_TYPE driverType,
                          HMODULE software,
                          UINT flags,
                          const D3D_FEATURE_LEVEL* featureLevels,
                          UINT featureLevelCount,
                          UINT sdkVersion,
                          ID3D11Device** device,
                          D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** immediateContext) {
  if (device)
    *device = nullptr;
  if (immediateContext)
    *immediateContext = nullptr;
  static const D3D_FEATURE_LEVEL kDefaultLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                     D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,
                                                     D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};
  if (!featureLevels) {
    featureLevels = kDefaultLevels;
    featureLevelCount = sizeof(kDefaultLevels) / sizeof(kDefaultLevels[0]);
  }
  CreateDeviceCall call;
  call.driverType = driverType;
  call.featureLevels.assign(featureLevels, featureLevels + featureLevelCount);
  call.sdkVersion = sdkVersion;

  auto answer = [&](HRESULT result) {
    call.result = result;
    RecordCreateDevice(call);
    return result;
  };

  D3D_FEATURE_LEVEL chosen = static_cast<D3D_FEATURE_LEVEL>(0);
  bool allKnown = featureLevelCount > 0;
  for (UINT i = 0; i < featureLevelCount; ++i) {
    if (!IsKnownLevel(featureLevels[i]))
      allKnown = false;
    else if (!chosen && IsStandInLevel(featureLevels[i]))
      chosen = featureLevels[i];
  }
  if (sdkVersion != D3D11_SDK_VERSION || !allKnown || !chosen ||
      (adapter != nullptr) != (driverType == D3D_DRIVER_TYPE_UNKNOWN))
    return answer(E_INVALIDARG);
  if (driverType == D3D_DRIVER_TYPE_NULL || driverType == D3D_DRIVER_TYPE_SOFTWARE)
    return answer(DXGI_ERROR_UNSUPPORTED);
  const Switches switches = CurrentSwitches();
  for (D3D_DRIVER_TYPE failing : switches.failingDriverTypes)
    if (failing == driverType)
      return answer(FAILED(switches.driverTypeFailure) ? switches.driverTypeFailure
                                                       : DXGI_ERROR_UNSUPPORTED);

  std::shared_ptr<XConnection> connection;
  if (adapter) {
    Adapter* ours = Find<Adapter>(adapter, IID_KelAdapter);
    if (!ours)
      return answer(E_INVALIDARG);
    connection = XConnection::Open(ours->state()->x->name());
    ours->Release();
  } else {
    connection = XConnection::Open(CurrentDisplay());
  }
  if (!connection)
    return answer(DXGI_ERROR_UNSUPPORTED);
  if (featureLevel)
    *featureLevel = chosen;
  if (!device && !immediateContext)
    return answer(S_FALSE);  // only asked whether the device could be made
  auto* made = new Device(std::make_shared<DeviceState>(std::move(connection), chosen));
  if (immediateContext)
    made->GetImmediateContext(immediateContext);
  if (device)
    *device = made;
  else
    made->Release();  // the context keeps the device
  return answer(S_OK);
}
