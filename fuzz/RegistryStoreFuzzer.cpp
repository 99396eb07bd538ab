// The registry store on any bytes: the bytes are the store file; reading it must answer
// (never abort), and a write afterwards must succeed and read back, keeping damaged bytes
// aside unchanged.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/control/Win32Control.h"
#include "win32/WinReg.h"

namespace {

// The folder is made on the first call and shared by all later inputs of the process, so each
// input has to empty it first.
const std::string& Folder() {
  static const std::string folder = [] {
    const char* base = getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp; with TMPDIR=/var/tmp the pattern is
    // /var/tmp/kelregfuzz-XXXXXX.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelregfuzz-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable copy with its own terminating
    // zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
      abort();
    std::string made = buffer.data();
    // atexit takes a plain function pointer, so the lambda cannot capture the path. This static is
    // complete before the handler is registered, hence still alive when it runs.
    static const std::string removeAtExit = made;
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return made;
  }();
  return folder;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = Folder();
  std::error_code ec;
  // A ".corrupt" file left by an earlier input would otherwise be compared with this input's bytes
  // below.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    std::filesystem::remove_all(entry.path(), ec);
  const std::string store = folder + "/registry.json";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    // The inner scope closes the stream, so the bytes are on disk before the store is read.
    std::ofstream out(store, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  kel::win32::SetRegistryStorePath(store);

  const wchar_t kKey[] = L"SOFTWARE\\Vorant\\Quillon";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD needed = 0;
    // A null buffer asks for the size only; values above 1 MiB are not fetched.
    if (RegQueryValueExW(key, L"UserPathV5", nullptr, &type, nullptr, &needed) == ERROR_SUCCESS &&
        needed <= (1u << 20)) {
      // The extra byte keeps the buffer non-null for a zero-length value; got still passes the
      // size without it.
      std::vector<BYTE> buffer(needed + 1);
      DWORD got = needed;
      RegQueryValueExW(key, L"UserPathV5", nullptr, &type, buffer.data(), &got);
    }
    RegCloseKey(key);
  }
  DWORD type = 0;
  std::string value;
  // The result is ignored, since an input need not hold this value.
  kel::win32::RegistryGetValue(kKey, L"UserPathV5", &type, &value);

  // Reading changed nothing; a write then succeeds, whatever the store held.
  if (ReadFile(store) != bytes)
    __builtin_trap();
  if (!kel::win32::RegistrySetValue(kKey, L"UserPathV5", REG_SZ, "/d"))
    __builtin_trap();
  if (!kel::win32::RegistryGetValue(kKey, L"UserPathV5", &type, &value) || type != REG_SZ ||
      value != "/d")
    __builtin_trap();
  // Damaged bytes are kept aside as they were.
  if (std::filesystem::exists(store + ".corrupt") && ReadFile(store + ".corrupt") != bytes)
    __builtin_trap();
  return 0;
}
