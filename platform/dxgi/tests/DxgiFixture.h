// A test's own Xvfb with the DXGI stand-in pointed at it, and helpers that run the
// device -> adapter -> output -> duplication chain and read frames back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dxgi/D3D11.h"
#include "platform/dxgi/control/DxgiControl.h"
#include "platform/dxgi/testkit/XvfbServer.h"

namespace kel::dxgi::test {

// Releases a COM reference when it ends.
template <class T>
class Held {
 public:
  Held() = default;
  explicit Held(T* p) : p_(p) {}
  ~Held() { Reset(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T** out() {
    Reset();
    return &p_;
  }
  void Reset() {
    if (p_)
      p_->Release();
    p_ = nullptr;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

class DxgiFixture : public ::testing::Test {
 protected:
  explicit DxgiFixture(std::vector<testkit::XvfbServer::Screen> screens = {{320, 200}})
      : server_(std::move(screens)) {}

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
    ASSERT_TRUE(UseDisplay(server_.display()));
    ResetStandIn();
    drawer_ = std::make_unique<testkit::XDrawer>(server_.display());
    ASSERT_TRUE(drawer_->ok());
  }

  void TearDown() override {
    drawer_.reset();
    ResetStandIn();
    server_.Stop();
    const LiveObjects live = Live();
    EXPECT_EQ(live.devices, 0);
    EXPECT_EQ(live.duplications, 0);
    EXPECT_EQ(live.textures, 0);
    EXPECT_EQ(live.acquiredFrames, 0);
  }

  // Ends the server while the test's objects still hold connections to it. Later devices
  // go to a name that reaches no server: another test's Xvfb may take the freed display
  // number at once.
  void StopServer() {
    server_.Stop();
    UseDisplay("no-display-name");
  }

  // A hardware device and its context.
  void MakeDevice(Held<ID3D11Device>* device, Held<ID3D11DeviceContext>* context) {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
    D3D_FEATURE_LEVEL level{};
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1,
                                D3D11_SDK_VERSION, device->out(), &level, context->out()),
              S_OK);
  }

  // A hardware device, its context and a duplication of output 0.
  void MakeDuplication(Held<ID3D11Device>* device,
                       Held<ID3D11DeviceContext>* context,
                       Held<IDXGIOutputDuplication>* duplication) {
    ASSERT_NO_FATAL_FAILURE(MakeDevice(device, context));
    ASSERT_EQ(Duplicate(device->get(), 0, duplication), S_OK);
  }

  // Acquires a frame and gives it back at once; answers the acquisition.
  HRESULT TakeFrame(IDXGIOutputDuplication* duplication, UINT timeoutMilliseconds) {
    DXGI_OUTDUPL_FRAME_INFO info{};
    Held<IDXGIResource> frame;
    const HRESULT hr = duplication->AcquireNextFrame(timeoutMilliseconds, &info, frame.out());
    if (SUCCEEDED(hr)) {
      frame.Reset();
      EXPECT_EQ(duplication->ReleaseFrame(), S_OK);
    }
    return hr;
  }

  // Output `index` of the device's adapter as IDXGIOutput1.
  HRESULT Output1(ID3D11Device* device, UINT index, Held<IDXGIOutput1>* output) {
    Held<IDXGIDevice> dxgiDevice;
    HRESULT hr =
        device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(dxgiDevice.out()));
    if (FAILED(hr))
      return hr;
    Held<IDXGIAdapter> adapter;
    if (FAILED(hr = dxgiDevice->GetAdapter(adapter.out())))
      return hr;
    Held<IDXGIOutput> plain;
    if (FAILED(hr = adapter->EnumOutputs(index, plain.out())))
      return hr;
    return plain->QueryInterface(IID_IDXGIOutput1, reinterpret_cast<void**>(output->out()));
  }

  HRESULT Duplicate(ID3D11Device* device, UINT index, Held<IDXGIOutputDuplication>* out) {
    Held<IDXGIOutput1> output;
    const HRESULT hr = Output1(device, index, &output);
    if (FAILED(hr))
      return hr;
    return output->DuplicateOutput(device, out->out());
  }

  // The pixels of an acquired frame's texture, read back through a staging texture.
  std::vector<uint32_t> ReadBack(ID3D11Device* device,
                                 ID3D11DeviceContext* context,
                                 IDXGIResource* resource,
                                 UINT* width,
                                 UINT* height) {
    Held<ID3D11Texture2D> texture;
    EXPECT_EQ(
        resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(texture.out())),
        S_OK);
    if (!texture)
      return {};
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.BindFlags = 0;
    desc.MiscFlags = 0;
    Held<ID3D11Texture2D> staging;
    EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, staging.out()), S_OK);
    if (!staging)
      return {};
    context->CopyResource(staging.get(), texture.get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    std::vector<uint32_t> pixels(static_cast<size_t>(desc.Width) * desc.Height);
    for (UINT row = 0; row < desc.Height && mapped.pData; ++row)
      std::memcpy(&pixels[static_cast<size_t>(row) * desc.Width],
                  static_cast<uint8_t*>(mapped.pData) + static_cast<size_t>(row) * mapped.RowPitch,
                  static_cast<size_t>(desc.Width) * 4);
    context->Unmap(staging.get(), 0);
    *width = desc.Width;
    *height = desc.Height;
    return pixels;
  }

  testkit::XvfbServer server_;
  std::unique_ptr<testkit::XDrawer> drawer_;
};

}  // namespace kel::dxgi::test
