// The diagnostic routine: duplicates the first output and takes frames until it gives up.

#include <cstdio>
#include <cstring>
#include <string>

#include "directxtk/ScreenGrab.h"
#include "utility/grabkit/ComRef.h"
#include "utility/grabkit/DirectXSetup.h"
#include "utility/grabkit/Grabkit.h"
#include "win32/WinDesktop.h"
#include "win32/WinFile.h"
#include "win32/WinReg.h"
#include "win32/WinTime.h"

namespace grabkit {

namespace {

constexpr UINT kAcquireTimeoutMs = 500;
constexpr DWORD kDefaultMaxFrames = 600;
constexpr DWORD kDefaultMaxSeconds = 60;
constexpr int kMaxSavedImages = 20;
constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Vorant\\Quillon\\Grabkit";

// A DWORD or decimal-string value of the settings key; `fallback` when absent or bad.
DWORD ReadSetting(HKEY key, const wchar_t* name, DWORD fallback) {
  if (!key)
    return fallback;
  BYTE data[64];
  DWORD type = 0;
  DWORD size = sizeof(data);
  if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS)
    return fallback;
  if (type == REG_DWORD && size == sizeof(DWORD)) {
    DWORD value;
    std::memcpy(&value, data, sizeof(value));
    return value;
  }
  if (type != REG_SZ)
    return fallback;
  const wchar_t* text = reinterpret_cast<const wchar_t*>(data);
  const size_t units = size / sizeof(wchar_t);
  unsigned long long value = 0;
  size_t i = 0;
  for (; i < units && text[i] >= L'0' && text[i] <= L'9' && value <= 0xFFFFFFFFull; ++i)
    value = value * 10 + static_cast<unsigned>(text[i] - L'0');
  if (i == 0 || value > 0xFFFFFFFFull || (i < units && text[i] != L'\0'))
    return fallback;
  return static_cast<DWORD>(value);
}

struct Settings {
  bool saveImages = false;
  DWORD maxFrames = kDefaultMaxFrames;
  DWORD maxSeconds = kDefaultMaxSeconds;
};

Settings ReadSettings() {
  Settings s;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    key = nullptr;
  s.saveImages = ReadSetting(key, L"SaveImages", 0) == 1;
  s.maxFrames = ReadSetting(key, L"MaxFrames", kDefaultMaxFrames);
  s.maxSeconds = ReadSetting(key, L"MaxSeconds", kDefaultMaxSeconds);
  if (key)
    RegCloseKey(key);
  return s;
}

// Makes "D:\tmp\image\" (private to the user); true when it is there.
bool MakeImageFolder() {
  for (const wchar_t* folder : {L"D:\\", L"D:\\tmp", L"D:\\tmp\\image"}) {
    if (!CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return GetFileAttributesW(L"D:\\tmp\\image") == FILE_ATTRIBUTE_DIRECTORY;
}

void PrintStepError(int step, HRESULT code) {
  std::printf("error    add:%x    code:%x\n", static_cast<unsigned>(step),
              static_cast<unsigned>(code));
  std::fflush(stdout);
}

void PrintLine(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

// The test object: a device and a duplication of the adapter's first output.
class DesktopDuplicationTest {
 public:
  bool Init();
  IDXGIOutputDuplication* duplication() const { return duplication_.get(); }
  ID3D11DeviceContext* context() const { return context_.get(); }

 private:
  void Release() {
    duplication_.Reset();
    context_.Reset();
    device_.Reset();
  }
  ComRef<ID3D11Device> device_;
  ComRef<ID3D11DeviceContext> context_;
  ComRef<IDXGIOutputDuplication> duplication_;
};

bool DesktopDuplicationTest::Init() {
  Release();
  HRESULT hr = E_FAIL;
  if (!CreateDeviceAnyDriver(device_.Put(), context_.Put(), &hr)) {
    PrintStepError(1, hr);
    return false;
  }
  ComRef<IDXGIDevice> dxgiDevice;
  hr = device_->QueryInterface(IID_IDXGIDevice, dxgiDevice.PutVoid());
  if (FAILED(hr) || !dxgiDevice) {
    PrintStepError(2, hr);
    Release();
    return false;
  }
  ComRef<IDXGIAdapter> adapter;
  hr = dxgiDevice->GetAdapter(adapter.Put());
  if (FAILED(hr) || !adapter) {
    PrintStepError(3, hr);
    Release();
    return false;
  }
  ComRef<IDXGIOutput> output;
  hr = adapter->EnumOutputs(0, output.Put());
  if (FAILED(hr) || !output) {
    PrintStepError(4, hr);
    Release();
    return false;
  }
  ComRef<IDXGIOutput1> output1;
  hr = output->QueryInterface(IID_IDXGIOutput1, output1.PutVoid());
  if (FAILED(hr) || !output1) {
    PrintStepError(5, hr);
    Release();
    return false;
  }
  hr = output1->DuplicateOutput(device_.get(), duplication_.Put());
  if (FAILED(hr) || !duplication_) {
    PrintStepError(6, hr);
    Release();
    return false;
  }
  return true;
}

void RunTest() {
  if (HDESK desktop = OpenInputDesktop(0, FALSE, GENERIC_ALL)) {
    SetThreadDesktop(desktop);
    CloseDesktop(desktop);
  }
  const bool comStarted = SUCCEEDED(CoInitialize(nullptr));
  const Settings settings = ReadSettings();
  const bool saving = settings.saveImages && MakeImageFolder();
  const DWORD start = GetTickCount();
  const unsigned long long timeLimitMs =
      static_cast<unsigned long long>(settings.maxSeconds) * 1000;
  auto withinBounds = [&](DWORD acquisitions) {
    return acquisitions < settings.maxFrames &&
           static_cast<unsigned long long>(GetTickCount() - start) < timeLimitMs;
  };

  DesktopDuplicationTest test;
  DWORD acquisitions = 0;
  unsigned long long frames = 0;
  int saved = 0;
  bool lost = false;
  while (withinBounds(acquisitions)) {
    if (!test.Init()) {
      PrintLine("init fail");
      break;
    }
    bool failed = false;
    while (!failed && withinBounds(acquisitions)) {
      ++acquisitions;
      DXGI_OUTDUPL_FRAME_INFO info;
      ComRef<IDXGIResource> resource;
      if (FAILED(test.duplication()->AcquireNextFrame(kAcquireTimeoutMs, &info, resource.Put())) ||
          !resource) {
        lost = true;
        failed = true;
        break;
      }
      ComRef<ID3D11Texture2D> texture;
      if (FAILED(resource->QueryInterface(IID_ID3D11Texture2D, texture.PutVoid())) || !texture) {
        failed = true;
      } else if (frames++ % 10 == 0 && saving && saved < kMaxSavedImages) {
        char number[16];
        std::snprintf(number, sizeof(number), "%04d", saved++);
        const std::wstring name =
            L"D:\\tmp\\image\\" + std::wstring(number, number + std::strlen(number)) + L".png";
        if (FAILED(DirectX::SaveWICTextureToFile(test.context(), texture.get(),
                                                 GUID_ContainerFormatPng, name.c_str())))
          PrintLine("save_image fail");
      }
      texture.Reset();
      resource.Reset();
      if (FAILED(test.duplication()->ReleaseFrame())) {
        PrintLine("DoneWithFrame fail");
        lost = true;
        failed = true;
      }
    }
    if (failed && !lost) {
      PrintLine("get_frame fail");
      break;
    }
  }
  if (comStarted)
    CoUninitialize();
}

}  // namespace

}  // namespace grabkit

void Utility_TestDX() {
  grabkit::RunTest();
}
