// What the kernel-object tests share: names private to the test process, the second
// process (kelwin32_peer), a tick clock the test moves, and the check that a test leaves
// no entry of its own in the folder of named objects.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/control/Win32Control.h"
#include "win32/WinProcess.h"
#include "win32/WinSync.h"

namespace kel::win32::testing {

// The host tick count, moved by the test; waits with a time-out count on it.
class ManualTicks {
 public:
  ManualTicks() {
    now_ = 1000;
    SetClockSource(nullptr, &Read);
  }
  ~ManualTicks() { SetClockSource(nullptr, nullptr); }
  void Advance(uint32_t ms) { now_ += ms; }

 private:
  static uint32_t Read() { return now_.load(); }
  static inline std::atomic<uint32_t> now_{0};
};

class KernelTest : public ::testing::Test {
 protected:
  // Letters and digits only, so that it shows unchanged in the entries' file names.
  const std::string tag_ = "kobjt" + std::to_string(getpid()) + "x";

  std::wstring Name(const std::string& suffix) {
    return Utf8ToUtf16(tag_ + std::to_string(counter_++) + suffix);
  }
  std::string Narrow(const std::wstring& text) { return Utf16ToUtf8(text); }

  // The entries of the objects folder that belong to this test process's names.
  std::vector<std::string> OwnFiles() {
    std::vector<std::string> out;
    for (const std::string& file : NamedObjectFiles()) {
      if (file.find(tag_) != std::string::npos)
        out.push_back(file);
    }
    return out;
  }

  void TearDown() override {
    SweepNamedObjects();
    EXPECT_TRUE(OwnFiles().empty()) << "left in the objects folder: " << OwnFiles().front();
  }

  // Starts kelwin32_peer with the arguments (quoted by the command-line rules).
  PROCESS_INFORMATION StartPeer(const std::vector<std::wstring>& args) {
    std::vector<std::wstring> all{Utf8ToUtf16(KEL_KERNEL_PEER)};
    all.insert(all.end(), args.begin(), args.end());
    return StartPeerLine(JoinCommandLine(all));
  }
  PROCESS_INFORMATION StartPeerLine(std::wstring line) {
    PROCESS_INFORMATION info{};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    EXPECT_TRUE(CreateProcessW(Utf8ToUtf16(KEL_KERNEL_PEER).c_str(), line.data(), nullptr, nullptr,
                               FALSE, 0, nullptr, nullptr, &startup, &info))
        << GetLastError();
    return info;
  }
  // Waits for the peer's exit code.
  DWORD Finish(PROCESS_INFORMATION& info) {
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    info = PROCESS_INFORMATION{};
    return code;
  }
  // Waits until `event` is set, failing (false) when the peer ends first.
  bool AwaitFromPeer(HANDLE event, const PROCESS_INFORMATION& peer) {
    HANDLE both[2] = {event, peer.hProcess};
    return WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0;
  }

 private:
  int counter_ = 0;
};

}  // namespace kel::win32::testing
