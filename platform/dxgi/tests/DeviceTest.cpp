// Devices, contexts and textures: creation rules, the read-back path and references.

#include <cstring>

#include "platform/dxgi/tests/DxgiFixture.h"

namespace kel::dxgi::test {
namespace {

using DeviceTest = DxgiFixture;

struct CreateCase {
  const char* name;
  bool withAdapter;
  D3D_DRIVER_TYPE driverType;
  std::vector<D3D_FEATURE_LEVEL> levels;  // empty: null list
  UINT sdkVersion;
  HRESULT expected;
  D3D_FEATURE_LEVEL chosen;
};

class CreateDeviceTest : public DxgiFixture, public ::testing::WithParamInterface<CreateCase> {};

// One body serves successes and failures: the out-pointers must be filled exactly when the
// expected result is a success, and a refused call must be recorded just like a granted one.
TEST_P(CreateDeviceTest, AnswersAndRecords) {
  const CreateCase& c = GetParam();
  Held<IDXGIAdapter> adapter;
  // An adapter is only reachable through a device here, so a first device is made and asked for
  // its own. That device's references end with this block; from then on only the adapter is held.
  if (c.withAdapter) {
    Held<ID3D11Device> first;
    Held<ID3D11DeviceContext> context;
    MakeDevice(&first, &context);
    Held<IDXGIDevice> dxgiDevice;
    ASSERT_EQ(first->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(dxgiDevice.out())),
              S_OK);
    ASSERT_EQ(dxgiDevice->GetAdapter(adapter.out()), S_OK);
    // Drops the record of the call MakeDevice has just made. Without this the adapter cases would
    // find two createDevice entries below instead of one. The adapter held across the reset has to
    // stay usable.
    ResetStandIn();
  }
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  // Zero equals none of the levels the successful cases expect, so a call that succeeds without
  // writing the level fails the comparison below.
  D3D_FEATURE_LEVEL level = static_cast<D3D_FEATURE_LEVEL>(0);
  const HRESULT hr = D3D11CreateDevice(
      adapter.get(), c.driverType, nullptr, 0, c.levels.empty() ? nullptr : c.levels.data(),
      static_cast<UINT>(c.levels.size()), c.sdkVersion, device.out(), &level, context.out());
  EXPECT_EQ(hr, c.expected);
  EXPECT_EQ(static_cast<bool>(device), SUCCEEDED(c.expected));
  EXPECT_EQ(static_cast<bool>(context), SUCCEEDED(c.expected));
  if (SUCCEEDED(c.expected)) {
    EXPECT_EQ(level, c.chosen);
    EXPECT_EQ(device->GetFeatureLevel(), c.chosen);
  }
  const CallRecord calls = Calls();
  // Stops the test when the count is wrong, because the lines below index entry 0.
  ASSERT_EQ(calls.createDevice.size(), 1u);
  EXPECT_EQ(calls.createDevice[0].driverType, c.driverType);
  EXPECT_EQ(calls.createDevice[0].sdkVersion, c.sdkVersion);
  EXPECT_EQ(calls.createDevice[0].result, c.expected);
}

// The rows fix these rules. A null list gives 11_0. A given list is tried in its own order and
// levels not offered are skipped: {11_1, 10_1, 9_1} gives 10_1, while {11_1} alone leaves nothing
// and is E_INVALIDARG. An adapter goes only with the type UNKNOWN, and UNKNOWN only with an
// adapter. The version has to be 7, the value of D3D11_SDK_VERSION, so 8 is refused. The NULL and
// SOFTWARE types answer DXGI_ERROR_UNSUPPORTED, not E_INVALIDARG. Googletest needs the row names
// to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Rules,
    CreateDeviceTest,
    ::testing::Values(
        CreateCase{"HardwareDefaultLevels",
                   false,
                   D3D_DRIVER_TYPE_HARDWARE,
                   {},
                   7,
                   S_OK,
                   D3D_FEATURE_LEVEL_11_0},
        CreateCase{"WarpFirstOfferedLevel",
                   false,
                   D3D_DRIVER_TYPE_WARP,
                   {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_9_1},
                   7,
                   S_OK,
                   D3D_FEATURE_LEVEL_10_1},
        CreateCase{"ReferenceLowLevel",
                   false,
                   D3D_DRIVER_TYPE_REFERENCE,
                   {D3D_FEATURE_LEVEL_9_1},
                   7,
                   S_OK,
                   D3D_FEATURE_LEVEL_9_1},
        CreateCase{"OnAnAdapter",
                   true,
                   D3D_DRIVER_TYPE_UNKNOWN,
                   {},
                   7,
                   S_OK,
                   D3D_FEATURE_LEVEL_11_0},
        CreateCase{"AdapterWithType", true, D3D_DRIVER_TYPE_HARDWARE, {}, 7, E_INVALIDARG, {}},
        CreateCase{"NoAdapterNoType", false, D3D_DRIVER_TYPE_UNKNOWN, {}, 7, E_INVALIDARG, {}},
        CreateCase{"WrongSdkVersion", false, D3D_DRIVER_TYPE_HARDWARE, {}, 8, E_INVALIDARG, {}},
        CreateCase{"OnlyAnUnofferedLevel",
                   false,
                   D3D_DRIVER_TYPE_HARDWARE,
                   {D3D_FEATURE_LEVEL_11_1},
                   7,
                   E_INVALIDARG,
                   {}},
        CreateCase{"UnknownLevel",
                   false,
                   D3D_DRIVER_TYPE_HARDWARE,
                   {static_cast<D3D_FEATURE_LEVEL>(0x1234)},
                   7,
                   E_INVALIDARG,
                   {}},
        CreateCase{"NullDriver", false, D3D_DRIVER_TYPE_NULL, {}, 7, DXGI_ERROR_UNSUPPORTED, {}},
        CreateCase{"SoftwareDriver",
                   false,
                   D3D_DRIVER_TYPE_SOFTWARE,
                   {},
                   7,
                   DXGI_ERROR_UNSUPPORTED,
                   {}}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return info.param.name; });

TEST_F(DeviceTest, NoDisplayAndFailingTypesAreUnsupported) {
  Switches switches;
  switches.failingDriverTypes = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP};
  // E_FAIL is chosen to differ from DXGI_ERROR_UNSUPPORTED, the answer when no display is
  // reachable, so the two causes can be told apart in this test.
  switches.driverTypeFailure = E_FAIL;
  SetSwitches(switches);
  Held<ID3D11Device> device;
  for (D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP})
    EXPECT_EQ(D3D11CreateDevice(nullptr, type, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                device.out(), nullptr, nullptr),
              E_FAIL);
  // REFERENCE is not in the failing list, so it still yields a device: the switch works per driver
  // type.
  EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_REFERENCE, nullptr, 0, nullptr, 0,
                              D3D11_SDK_VERSION, device.out(), nullptr, nullptr),
            S_OK);
  // Ends the one device made so far, so that the count of 0 below proves that the call without
  // out-pointers left no device behind.
  device.Reset();
  // Without out-pointers it only answers whether the device could be made.
  EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_REFERENCE, nullptr, 0, nullptr, 0,
                              D3D11_SDK_VERSION, nullptr, nullptr, nullptr),
            S_FALSE);
  EXPECT_EQ(Live().devices, 0);

  // Remembered so that the live server can be selected again at the end of the test.
  const std::string display = CurrentDisplay();
  // UseDisplay answers false for a name it cannot reach but still switches to it, which is what
  // makes the next creation fail.
  ASSERT_FALSE(UseDisplay(":65000"));  // no server there
  // REFERENCE succeeded above under the same switches, so the missing display is the only thing
  // that can fail it now.
  EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_REFERENCE, nullptr, 0, nullptr, 0,
                              D3D11_SDK_VERSION, device.out(), nullptr, nullptr),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_FALSE(device);
  ASSERT_TRUE(UseDisplay(display));
}

struct TextureCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything. It edits a
  // description that is valid as it stands, which ties a refusal to the edited field.
  void (*change)(D3D11_TEXTURE2D_DESC&);
  HRESULT expected;
};

class TextureTest : public DxgiFixture, public ::testing::WithParamInterface<TextureCase> {};

// Builds a valid 40 x 3 staging description, lets the case change it, and checks that a texture
// comes out exactly when the result is a success.
TEST_P(TextureTest, CreateTexture2DChecksItsDescription) {
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  MakeDevice(&device, &context);
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = 40;
  desc.Height = 3;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.Usage = D3D11_USAGE_STAGING;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  // Runs after all the fields are set; an earlier call would have its changes overwritten.
  GetParam().change(desc);
  Held<ID3D11Texture2D> texture;
  EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, texture.out()), GetParam().expected);
  EXPECT_EQ(static_cast<bool>(texture), SUCCEEDED(GetParam().expected));
}

// The side limit is checked from both sides: a width of 16384 passes and a height of 16385 does
// not. The remaining refusals each break one rule: a zero side, more than one slice or sample,
// another format, a staging texture that has no CPU access or has a bind flag, and dynamic usage.
INSTANTIATE_TEST_SUITE_P(
    Descriptions,
    TextureTest,
    ::testing::Values(
        TextureCase{"Staging", [](D3D11_TEXTURE2D_DESC&) {}, S_OK},
        TextureCase{"DefaultUsage",
                    [](D3D11_TEXTURE2D_DESC& d) {
                      // The CPU read flag of the base description belongs to its staging usage, so
                      // both are changed together.
                      d.Usage = D3D11_USAGE_DEFAULT;
                      d.CPUAccessFlags = 0;
                    },
                    S_OK},
        TextureCase{"MipLevelsZeroMeansOne", [](D3D11_TEXTURE2D_DESC& d) { d.MipLevels = 0; },
                    S_OK},
        TextureCase{"LargestSide", [](D3D11_TEXTURE2D_DESC& d) { d.Width = 16384; }, S_OK},
        TextureCase{"ZeroWidth", [](D3D11_TEXTURE2D_DESC& d) { d.Width = 0; }, E_INVALIDARG},
        TextureCase{"TooHigh", [](D3D11_TEXTURE2D_DESC& d) { d.Height = 16385; }, E_INVALIDARG},
        TextureCase{"TwoSlices", [](D3D11_TEXTURE2D_DESC& d) { d.ArraySize = 2; }, E_INVALIDARG},
        TextureCase{"Multisampled", [](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 4; },
                    E_INVALIDARG},
        TextureCase{"OtherFormat", [](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT_UNKNOWN; },
                    E_INVALIDARG},
        TextureCase{"StagingWithoutCpuAccess",
                    [](D3D11_TEXTURE2D_DESC& d) { d.CPUAccessFlags = 0; }, E_INVALIDARG},
        TextureCase{"StagingBound",
                    [](D3D11_TEXTURE2D_DESC& d) { d.BindFlags = D3D11_BIND_SHADER_RESOURCE; },
                    E_INVALIDARG},
        TextureCase{"DynamicUsage", [](D3D11_TEXTURE2D_DESC& d) { d.Usage = D3D11_USAGE_DYNAMIC; },
                    E_INVALIDARG}),
    [](const ::testing::TestParamInfo<TextureCase>& info) { return info.param.name; });

TEST_F(DeviceTest, StagingCopiesMapOnceAndIgnoreMismatchedCopies) {
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  MakeDevice(&device, &context);
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = 3;
  desc.Height = 2;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.Usage = D3D11_USAGE_DEFAULT;
  // Rows 16 bytes apart in the source; 12 in the texture.
  const uint32_t source[8] = {1, 2, 3, 0xDEAD, 4, 5, 6, 0xBEEF};
  // A pitch of 16 bytes is four pixels for a row of three, so 0xDEAD and 0xBEEF are padding and
  // must never reach the texture.
  D3D11_SUBRESOURCE_DATA initial{source, 16, 32};
  Held<ID3D11Texture2D> gpu;
  ASSERT_EQ(device->CreateTexture2D(&desc, &initial, gpu.out()), S_OK);
  // A row needs 3 * 4 = 12 bytes; a pitch of 8 would make rows overlap and is refused.
  D3D11_SUBRESOURCE_DATA shortRows{source, 8, 16};
  Held<ID3D11Texture2D> refused;
  EXPECT_EQ(device->CreateTexture2D(&desc, &shortRows, refused.out()), E_INVALIDARG);

  desc.Usage = D3D11_USAGE_STAGING;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  Held<ID3D11Texture2D> staging;
  ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, staging.out()), S_OK);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Three refusals for three reasons: a default-usage texture cannot be mapped, one mip and one
  // slice leave subresource 0 as the only one, and the staging texture was made with read access
  // only.
  EXPECT_EQ(context->Map(gpu.get(), 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
  EXPECT_EQ(context->Map(staging.get(), 1, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
  EXPECT_EQ(context->Map(staging.get(), 0, D3D11_MAP_WRITE, 0, &mapped), E_INVALIDARG);

  context->CopyResource(staging.get(), gpu.get());
  ASSERT_EQ(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  // Rows are packed: 3 * 4 = 12 bytes a row and 12 * 2 = 24 in all. That is why the six pixels can
  // be compared as one run without stepping by the pitch.
  EXPECT_EQ(mapped.RowPitch, 12u);
  EXPECT_EQ(mapped.DepthPitch, 24u);
  const auto* pixels = static_cast<const uint32_t*>(mapped.pData);
  EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 6), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  D3D11_MAPPED_SUBRESOURCE again{};
  // A mapped texture cannot be mapped again until Unmap; the pair of calls after this one shows
  // that Unmap makes it available.
  EXPECT_EQ(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &again), E_INVALIDARG);
  context->Unmap(staging.get(), 0);
  EXPECT_EQ(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &again), S_OK);
  context->Unmap(staging.get(), 0);

  // A copy between textures of other sizes, or onto itself, changes nothing.
  desc.Width = 4;
  Held<ID3D11Texture2D> wider;
  ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, wider.out()), S_OK);
  // CopyResource returns nothing, so an ignored copy can only be seen by mapping the texture again
  // and finding the old six pixels. The sources are a 4 x 2 texture, the target itself and null.
  context->CopyResource(staging.get(), wider.get());
  context->CopyResource(staging.get(), staging.get());
  context->CopyResource(staging.get(), nullptr);
  ASSERT_EQ(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  pixels = static_cast<const uint32_t*>(mapped.pData);
  EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 6), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  context->Unmap(staging.get(), 0);
}

// Drops the references one at a time and reads the device count in between, so each remaining
// holder is shown to keep the device alive.
TEST_F(DeviceTest, ObjectsHoldTheirDeviceUntilTheLastReferenceEnds) {
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  MakeDevice(&device, &context);
  Held<ID3D11DeviceContext> same;
  device->GetImmediateContext(same.out());
  EXPECT_EQ(same.get(), context.get());
  Held<IDXGIDevice> dxgiDevice;
  ASSERT_EQ(device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(dxgiDevice.out())),
            S_OK);
  // Starts out non-null, pointing at itself, so the test can see that a failed QueryInterface
  // writes null.
  void* nothing = &nothing;
  EXPECT_EQ(device->QueryInterface(IID_IDXGIOutput, &nothing), E_NOINTERFACE);
  EXPECT_EQ(nothing, nullptr);
  Held<IDXGIOutput1> output;
  ASSERT_EQ(Output1(device.get(), 0, &output), S_OK);
  Held<IDXGIAdapter> parent;
  EXPECT_EQ(output->GetParent(IID_IDXGIAdapter, reinterpret_cast<void**>(parent.out())), S_OK);

  device.Reset();
  dxgiDevice.Reset();
  same.Reset();
  EXPECT_EQ(Live().devices, 1);  // the context and the output keep it
  Held<ID3D11Device> fromContext;
  // The test's own device references are gone by now; the context still hands out a new, working
  // one.
  context->GetDevice(fromContext.out());
  ASSERT_TRUE(fromContext);
  EXPECT_EQ(fromContext->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
  fromContext.Reset();
  context.Reset();
  EXPECT_EQ(Live().devices, 1);
  // After this only the adapter is left, and it alone keeps the device until its own release
  // brings the count to 0.
  output.Reset();
  EXPECT_EQ(Live().devices, 1);
  parent.Reset();
  EXPECT_EQ(Live().devices, 0);
}

}  // namespace
}  // namespace kel::dxgi::test
