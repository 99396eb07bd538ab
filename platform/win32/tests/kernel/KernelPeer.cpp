// The second process of the kernel-object tests. Its first argument names what it does;
// it reaches the test through named objects whose names follow on its command line.
//
//   cmdline <file> ...       writes GetCommandLineW (UTF-8) to <file>
//   parent <file>            writes KelGetParentProcessId() to <file>
//   exit <code>              ends with <code>
//   create-exit <name>       creates event <name> and ends normally, without closing it
//   hold <mutex> <ready>     creates <mutex> owned, sets event <ready>, waits for ever
//   abandon <mutex> <ready> <go>  creates <mutex> owned, sets event <ready>, waits for
//                            event <go>, ends without releasing or closing anything
//   objects <prefix> <ready> creates event <prefix>e and a 64 KiB section <prefix>s filled
//                            with 0x5A, sets <ready>, waits for ever
//   pong <ping> <pong> <n>   n times: waits for event <ping>, then sets event <pong>
//   echo <section> <in> <out> opens <section>, waits for <in>, adds 1 to every byte of the
//                            whole section, sets <out>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/control/Win32Control.h"
#include "win32/WinProcess.h"
#include "win32/WinSync.h"

namespace {

std::wstring Wide(const char* text) {
  return kel::win32::Utf8ToUtf16(text);
}

bool WriteFile(const char* path, const std::string& text) {
  FILE* f = fopen(path, "wb");
  if (!f)
    return false;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return true;
}

void SetNamed(const char* name) {
  HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(name).c_str());
  if (event) {
    SetEvent(event);
    CloseHandle(event);
  }
}

[[noreturn]] void WaitForEver() {
  for (;;)
    pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  const std::string mode = argv[1];
  if (mode == "cmdline" && argc >= 3)
    return WriteFile(argv[2], kel::win32::Utf16ToUtf8(GetCommandLineW())) ? 0 : 3;
  if (mode == "parent" && argc >= 3)
    return WriteFile(argv[2], std::to_string(KelGetParentProcessId())) ? 0 : 3;
  if (mode == "exit" && argc >= 3)
    return atoi(argv[2]);
  if (mode == "create-exit" && argc >= 3)
    return CreateEventW(nullptr, FALSE, FALSE, Wide(argv[2]).c_str()) ? 0 : 4;
  if ((mode == "hold" || mode == "abandon") && argc >= 4) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, Wide(argv[2]).c_str());
    if (!mutex)
      return 4;
    if (mode == "abandon") {
      HANDLE go = CreateEventW(nullptr, FALSE, FALSE, Wide(argc >= 5 ? argv[4] : "").c_str());
      SetNamed(argv[3]);
      WaitForSingleObject(go, INFINITE);
      _exit(0);  // without releasing the mutex or closing anything
    }
    SetNamed(argv[3]);
    WaitForEver();
  }
  if (mode == "objects" && argc >= 4) {
    const std::string prefix = argv[2];
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, Wide((prefix + "e").c_str()).c_str());
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536,
                                        Wide((prefix + "s").c_str()).c_str());
    if (!event || !section)
      return 4;
    void* view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view)
      return 5;
    memset(view, 0x5A, 65536);
    SetNamed(argv[3]);
    WaitForEver();
  }
  if (mode == "pong" && argc >= 5) {
    HANDLE ping = OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(argv[2]).c_str());
    HANDLE pong = OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(argv[3]).c_str());
    if (!ping || !pong)
      return 4;
    const int rounds = atoi(argv[4]);
    for (int i = 0; i < rounds; ++i) {
      if (WaitForSingleObject(ping, INFINITE) != WAIT_OBJECT_0)
        return 5;
      SetEvent(pong);
    }
    CloseHandle(ping);
    CloseHandle(pong);
    return 0;
  }
  if (mode == "echo" && argc >= 5) {
    HANDLE section = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, Wide(argv[2]).c_str());
    HANDLE in = OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(argv[3]).c_str());
    HANDLE out = OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(argv[4]).c_str());
    if (!section || !in || !out)
      return 4;
    unsigned char* view =
        static_cast<unsigned char*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    MEMORY_BASIC_INFORMATION info;
    if (!view || !VirtualQuery(view, &info, sizeof info))
      return 5;
    if (WaitForSingleObject(in, INFINITE) != WAIT_OBJECT_0)
      return 6;
    for (size_t i = 0; i < info.RegionSize; ++i)
      ++view[i];
    SetEvent(out);
    UnmapViewOfFile(view);
    CloseHandle(section);
    CloseHandle(in);
    CloseHandle(out);
    return 0;
  }
  return 2;
}
