// The channel between two endpoints: in two real processes (this one launching the peer
// program), and in one process over a named channel where a test needs both ends.

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "callwindow/ipc/Ipc.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/Rpc.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"
#include "win32/WinModule.h"
#include "win32/WinProcess.h"
#include "win32/WinSync.h"
#include "win32/WinThread.h"

namespace {

using kel::ipc::CIPC;
using kel::ipc::CKEL_IPC;
using kel::ipc::SIPC_CALLBACKS;
using kel::ipc::SIPC_INIT_PARAM;

// Limit for waits that normally end much sooner: a lost message fails a test after a minute
// instead of hanging it.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr size_t kExt = kel::ipc::kIpcExtSectionSize;

// Replaces the last part of the running test's own path, so ipc_peer must lie in the same
// directory. Without a slash, rfind gives npos, adding 1 wraps to 0, and the bare program name is
// left.
std::wstring PeerProgram() {
  wchar_t path[4096];
  std::wstring own(path, GetModuleFileNameW(nullptr, path, 4096));
  return own.substr(0, own.rfind(L'/') + 1) + L"ipc_peer";
}

std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());  // names are ASCII
}

// Parts of a fresh GUID keep repeated or parallel runs from meeting on the same named objects;
// `what` only makes the name readable.
std::wstring UniqueName(const char* what) {
  GUID guid{};
  CoCreateGuid(&guid);
  char text[64];
  std::snprintf(text, sizeof(text), "ipctest-%s-%08x%04x", what, static_cast<unsigned>(guid.Data1),
                guid.Data2);
  return std::wstring(text, text + std::strlen(text));
}

// The entries of the user's named-objects folder whose names hold `name`.
std::vector<std::string> ShmEntriesWith(const std::wstring& name) {
  std::vector<std::string> found;
  const std::string needle = Narrow(name);
  // An empty needle is found in any string, so without this check the result would be every object
  // of the user.
  if (needle.empty())
    return found;
  for (const std::string& entry : kel::win32::NamedObjectFiles()) {
    if (entry.find(needle) != std::string::npos)
      found.push_back(entry);
  }
  return found;
}

// The kernel lists one entry per live thread here; the leading dot leaves out "." and "..". The
// answer is 0 when the directory cannot be opened.
int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(dir);
  }
  return count;
}

// The same size and seed give the same bytes, so a test rebuilds the expected payload instead of
// keeping it. Unsigned arithmetic wraps by definition, and the bytes come from bit 16 upwards
// because the lowest bits of such a generator repeat quickly.
std::vector<char> Pattern(size_t size, unsigned seed) {
  std::vector<char> bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 16);
  }
  return bytes;
}

struct Received {
  unsigned type;
  std::vector<char> payload;
};

// An endpoint that records what reaches it. A test may hold its handler on a gate.
class Recorder : public CKEL_IPC {
 public:
  // Done in this destructor, while the overrides and the members they use still exist: callbacks
  // come from the channel's threads.
  ~Recorder() override { UnregisterInstance(); }

  // The hook runs after the count is raised and outside mutex_, so it can send or call the locking
  // methods of this class without a deadlock.
  void IPC_InitFinished() override {
    Update([this] { ++initFinished_; });
    if (onInitFinished)
      onInitFinished(*this);
  }
  void IPC_Listener(unsigned int type, std::vector<char>& payload) override {
    if (gate_) {
      std::unique_lock<std::mutex> lock(mutex_);
      inHandler_ = true;
      // Wakes WaitInHandler, which waits for inHandler_.
      changed_.notify_all();
      // The wait gives up mutex_ while it sleeps; otherwise Open could not take the lock to clear
      // gate_.
      changed_.wait(lock, [this] { return !gate_; });
      inHandler_ = false;
    }
    // Recorded only once the gate is open, so a message whose handler is held does not count as
    // received. The bytes are moved out of the caller's vector.
    Update([&] { received_.push_back(Received{type, std::move(payload)}); });
  }
  void IPC_Exit() override {
    Update([this] { ++exits_; });
  }
  void IPC_ProcessExit() override {
    Update([this] { ++processExits_; });
  }

  bool Start(SIPC_INIT_PARAM param) { return InitIpc(param); }
  bool Send(unsigned type, const std::vector<char>& bytes) {
    return CIPC::SendMsg(m_pIpc, static_cast<int>(type), bytes.data(),
                         static_cast<int>(bytes.size()));
  }

  // `done` runs with mutex_ held, so it must read the members directly; calling ReceivedCount or
  // Exits from it would lock the same mutex twice. False means that kPatience ran out.
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, done);
  }
  bool WaitForMessages(size_t count) {
    // At least `count`, since further messages may have arrived before this thread wakes.
    return WaitFor([this, count] { return received_.size() >= count; });
  }
  bool WaitForPeerEnd() {
    // Exactly one of each: a repeated end call seen here makes the wait run out and the test fail.
    return WaitFor([this] { return exits_ == 1 && processExits_ == 1; });
  }
  // The swap empties the record, so a later WaitForMessages counts from zero again.
  std::vector<Received> TakeReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Received> out;
    out.swap(received_);
    return out;
  }
  size_t ReceivedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
  }
  int Exits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return exits_;
  }
  int ProcessExits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return processExits_;
  }
  int InitFinishedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return initFinished_;
  }

  // Holds every handler until Open.
  void Close() { SetGate(true); }
  void Open() { SetGate(false); }
  bool WaitInHandler() {
    return WaitFor([this] { return inHandler_; });
  }

  // Set it before Start: it is read without the lock, and the call comes while the channel is
  // starting.
  std::function<void(Recorder&)> onInitFinished;

 private:
  // The lock is dropped before the waiters are woken, so they can take it at once.
  void SetGate(bool closed) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      gate_ = closed;
    }
    changed_.notify_all();
  }
  // Makes the change under the lock and then wakes the waiters; a change without the wake-up could
  // leave WaitFor asleep until its limit.
  void Update(const std::function<void()>& change) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      change();
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Received> received_;
  int initFinished_ = 0;
  int exits_ = 0;
  int processExits_ = 0;
  bool gate_ = false;
  // True only while a handler is held at the gate; one that finds the gate open does not set it.
  bool inHandler_ = false;
};

// The record borrows the characters of `exe` and `args`, so both must last until Start returns. A
// temporary string in the same full expression as Start lasts long enough; one used to build a
// stored record does not.
SIPC_INIT_PARAM Launch(const std::wstring& exe, const wchar_t* args) {
  SIPC_INIT_PARAM param;
  param.mode = 0;
  param.exe = exe.c_str();
  param.args = args;
  return param;
}

// Borrows `name` as Launch borrows its strings. An empty name still gives a valid pointer to empty
// text, not null.
SIPC_INIT_PARAM Named(const std::wstring& name, bool owner) {
  SIPC_INIT_PARAM param;
  param.mode = 1;
  param.name = name.c_str();
  param.owner = owner;
  return param;
}

// The exit code of a program this process started, waiting for its end.
DWORD ExitCodeOf(HANDLE process) {
  EXPECT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
  // If the wait above failed, the caller gets STILL_ACTIVE rather than something that looks like a
  // clean exit with 0.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  return code;
}

// --- Two processes ----------------------------------------------------------------------------

class IpcTwoProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = PeerProgram();
    ASSERT_TRUE(endpoint_.Start(Launch(exe_, L"echo"))) << endpoint_.Channel()->LastError();
    // Copied now, because TearDown searches for leftovers by this name after the channel is
    // closed.
    name_ = endpoint_.Channel()->Name();
  }
  void TearDown() override {
    // The order matters: closing is what makes the echo peer leave, and the peer must be gone
    // before its own objects can be expected to be. A test may already have closed the channel;
    // this second call is then harmless.
    endpoint_.Channel()->Close();
    EXPECT_EQ(ExitCodeOf(endpoint_.Channel()->ChildProcess()), expectedExit_);
    EXPECT_EQ(ShmEntriesWith(name_), std::vector<std::string>());
  }

  // The exit code TearDown expects of the peer; a test that kills the peer changes it.
  DWORD expectedExit_ = 0;
  std::wstring exe_;
  std::wstring name_;
  Recorder endpoint_;
};

TEST_F(IpcTwoProcesses, NamesTheChannelWithALowerCaseGuidAndStartsItsPeer) {
  // 32 hexadecimal digits in groups of 8, 4, 4, 4 and 12, plus four hyphens at 8, 13, 18 and 23.
  ASSERT_EQ(name_.size(), 36u);
  for (size_t i = 0; i < name_.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(name_[i], L'-');
    else
      EXPECT_TRUE((name_[i] >= L'0' && name_[i] <= L'9') || (name_[i] >= L'a' && name_[i] <= L'f'));
  }
  EXPECT_TRUE(endpoint_.Channel()->IsLaunchingSide());
  EXPECT_EQ(endpoint_.Channel()->State(), 1);
  EXPECT_NE(endpoint_.Channel()->ChildProcessId(), 0u);
  // Read without waiting: the start callback has to come before Start returns.
  EXPECT_EQ(endpoint_.InitFinishedCount(), 1);
  // Shows that the search does find a live channel's objects, which gives the empty result in
  // TearDown its meaning.
  EXPECT_FALSE(ShmEntriesWith(name_).empty());
}

TEST_F(IpcTwoProcesses, PayloadsOfEverySizeComeBackByteForByte) {
  // Empty (kind 1), one byte and the largest extended payload (kind 2), one byte more
  // (kind 3), and two kind-3 messages in a row, the second larger.
  const std::vector<size_t> sizes = {0, 1, kExt, kExt + 1, kExt + 7, kExt + 4096 + 3};
  // All are sent before the first answer is awaited, so the order is tested too. Type and seed tie
  // an echo to its message: i = 3 is type 13 with kExt + 1 bytes made from seed 3.
  for (size_t i = 0; i < sizes.size(); ++i)
    ASSERT_TRUE(
        endpoint_.Send(static_cast<unsigned>(10 + i), Pattern(sizes[i], static_cast<unsigned>(i))));
  ASSERT_TRUE(endpoint_.WaitForMessages(sizes.size()));
  const std::vector<Received> received = endpoint_.TakeReceived();
  ASSERT_EQ(received.size(), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(received[i].type, 10 + i);
    EXPECT_EQ(received[i].payload.size(), sizes[i]);
    // Compared as a single truth value, so that a failure prints the size and not the payload
    // bytes.
    EXPECT_TRUE(received[i].payload == Pattern(sizes[i], static_cast<unsigned>(i))) << sizes[i];
  }
}

TEST_F(IpcTwoProcesses, KillingThePeerEndsTheChannelAndLaterSendsGoNowhere) {
  // One full round trip shows that the channel worked before the kill, and it accounts for the
  // single message counted at the end.
  ASSERT_TRUE(endpoint_.Send(1, Pattern(16, 1)));
  ASSERT_TRUE(endpoint_.WaitForMessages(1));
  ASSERT_TRUE(TerminateProcess(endpoint_.Channel()->ChildProcess(), 9));
  // TearDown compares the exit code with this; 9 is the code given to TerminateProcess.
  expectedExit_ = 9;
  ASSERT_TRUE(endpoint_.WaitForPeerEnd());
  EXPECT_EQ(endpoint_.Channel()->State(), 2);
  // True only says that the message was accepted, not that a peer will get it. The next send
  // repeats this with a payload too large for the extended section.
  EXPECT_TRUE(endpoint_.Send(2, Pattern(16, 2)));
  EXPECT_TRUE(endpoint_.Send(3, Pattern(kExt + 1, 3)));
  endpoint_.Channel()->Close();
  // Still the echo from before the kill; neither later send came back.
  EXPECT_EQ(endpoint_.ReceivedCount(), 1u);
  EXPECT_EQ(endpoint_.Exits(), 1);
  EXPECT_EQ(endpoint_.ProcessExits(), 1);
  // The killed peer's objects go with the last handle this side held.
  EXPECT_EQ(ShmEntriesWith(name_), std::vector<std::string>());
}

TEST_F(IpcTwoProcesses, ClosingThisSideEndsThePeerCleanly) {
  // The empty message has to come back first, so the peer is known to be running its echo when
  // TearDown closes this side.
  ASSERT_TRUE(endpoint_.Send(1, {}));
  ASSERT_TRUE(endpoint_.WaitForMessages(1));
  // TearDown closes: the peer sees this side end, leaves with 0, and nothing is left.
}

// The names of this process's threads (or another's) by thread id.
std::map<std::string, std::string> ThreadNames(const std::string& process) {
  std::map<std::string, std::string> names;
  const std::string tasks = "/proc/" + process + "/task";
  if (DIR* dir = opendir(tasks.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.')
        continue;
      // A thread may end between the listing and this read; its name is then empty and matches no
      // prefix.
      std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      names[entry->d_name] = name;
    }
    closedir(dir);
  }
  return names;
}

// The names the channel's threads carry: the threads named so since `before`.
std::multiset<std::string> ChannelThreadNames(const std::map<std::string, std::string>& now,
                                              const std::map<std::string, std::string>& before) {
  // A multiset keeps duplicates, so a second listener thread would show up as a difference.
  std::multiset<std::string> found;
  for (const auto& thread : now) {
    // rfind with position 0 matches at the start of the name only. Thread ids already in `before`
    // are left out, so threads of an earlier channel do not count.
    if (thread.second.rfind("IPC-", 0) == 0 && before.count(thread.first) == 0)
      found.insert(thread.second);
  }
  return found;
}

TEST(IpcStart, NamesTheThreeThreadsForDebuggersAndTellsDebuggersItIsUp) {
  const std::multiset<std::string> expected = {"IPC-listener", "IPC-sync_msg", "IPC-wait_exit"};
  // Throws away what earlier tests wrote, before this start adds its own line.
  kel::win32::TakeDebugOutput();
  const auto before = ThreadNames("self");
  Recorder endpoint;
  ASSERT_TRUE(endpoint.Start(Launch(PeerProgram(), L"echo")));
  const std::wstring name = endpoint.Channel()->Name();
  // Checked without waiting: this side's threads must carry their names by the time Start returns.
  EXPECT_EQ(ChannelThreadNames(ThreadNames("self"), before), expected);
  const std::vector<std::wstring> debugOutput = kel::win32::TakeDebugOutput();
  // The channel name is part of the text, so exactly one line may match this channel.
  EXPECT_EQ(std::count(debugOutput.begin(), debugOutput.end(), L"PPP_IPC_InitOver" + name), 1);
  // The started program names its own (its start ends a little after this side's).
  const std::string child = std::to_string(endpoint.Channel()->ChildProcessId());
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // The other process gives no signal when its threads are named, so its list is polled. If the
  // deadline passes, the check after the loop fails and prints the names found.
  while (ChannelThreadNames(ThreadNames(child), {}) != expected &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ChannelThreadNames(ThreadNames(child), {}), expected);
  endpoint.Channel()->Close();
  EXPECT_EQ(ExitCodeOf(endpoint.Channel()->ChildProcess()), 0u);
}

// Another process of the user cuts one of the channel's files to nothing while the channel
// runs. Neither side may die of it: the sends that need the lost object fail (and are
// dropped), the channel goes on where it can, and both sides still end cleanly.
TEST(IpcCutFiles, AFileCutShortFailsTheSendsThatNeedItAndNoSideDies) {
  struct Case {
    const char* suffix;  // the object whose file is cut
    int launcherError;   // what the launcher's sends then report
    bool laterMessagesComeBack;
  };
  const std::vector<Case> cases = {
      // This side's payload section: the message is dropped, the next gets a new section
      // (and the peer opens it again).
      {"_MemSend_Ext_M", 30, true},
      // The peer's payload section, which it writes its echoes into and this side reads.
      {"_MemSend_Ext_O", 0, true},
      // This side's header section and the peer's listener event: nothing more goes out.
      {"_MemSend_Def_M", 35, false},
      {"_Msg_O", 16, false},
  };
  for (const Case& c : cases) {
    Recorder endpoint;
    // Each case cuts an object for good, so each gets a channel and a peer of its own.
    ASSERT_TRUE(endpoint.Start(Launch(PeerProgram(), L"echo"))) << c.suffix;
    CIPC* channel = endpoint.Channel();
    const std::wstring name = channel->Name();
    // The round trip makes sure that the objects exist and are in use when the file is cut.
    ASSERT_TRUE(endpoint.Send(1, Pattern(100, 1)));
    ASSERT_TRUE(endpoint.WaitForMessages(1)) << c.suffix;
    // The host keeps a named object in a file called "o." plus the object's name, here the channel
    // name and the suffix of the case.
    const std::string file = kel::win32::NamedObjectFolder() + "o." + Narrow(name) + c.suffix;
    ASSERT_EQ(truncate(file.c_str(), 0), 0) << c.suffix << ": " << file;

    ASSERT_TRUE(endpoint.Send(2, Pattern(200, 2)));
    // Send has already answered true; the failure appears in LastError later, once the message is
    // really written, so it is polled. With 0 there is no error on this side to wait for.
    if (c.launcherError != 0) {
      const auto deadline = std::chrono::steady_clock::now() + kPatience;
      while (channel->LastError() != c.launcherError && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(channel->LastError(), c.launcherError) << c.suffix;
    }
    ASSERT_TRUE(endpoint.Send(3, Pattern(300, 3)));
    if (c.laterMessagesComeBack) {
      // Two and not three: the first echo and the third, as the one in between is lost.
      ASSERT_TRUE(endpoint.WaitForMessages(2)) << c.suffix;
      const std::vector<Received> received = endpoint.TakeReceived();
      ASSERT_EQ(received.size(), 2u) << c.suffix;
      EXPECT_EQ(received[0].payload, Pattern(100, 1)) << c.suffix;
      EXPECT_EQ(received[1].type, 3u) << c.suffix;  // the second was lost with the file
      EXPECT_EQ(received[1].payload, Pattern(300, 3)) << c.suffix;
    }
    EXPECT_EQ(channel->State(), 1) << c.suffix;  // the peer still runs
    channel->Close();
    EXPECT_EQ(ExitCodeOf(channel->ChildProcess()), 0u) << c.suffix;
    if (!c.laterMessagesComeBack) {
      // Counted only after the peer has ended. An earlier count could be 1 simply because an
      // unwanted echo was still on its way.
      EXPECT_EQ(endpoint.ReceivedCount(), 1u) << c.suffix;
    }
    EXPECT_EQ(ShmEntriesWith(name), std::vector<std::string>()) << c.suffix;
  }
}

// The launcher is killed: the started program hears of it and ends by itself.
TEST(IpcLauncherKilled, TheStartedProgramGetsBothEndCallsAndLeaves) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // the orphaned program becomes ours
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string exe = Narrow(PeerProgram());
  const pid_t launcher = fork();
  ASSERT_GE(launcher, 0);
  if (launcher == 0) {
    // Only async-signal-safe calls stand between fork and exec, because the child has just the
    // forking thread and another one may have held a lock. That is why `exe` is built before the
    // fork.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(exe.c_str(), exe.c_str(), "launch", static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit skips the exit handlers and stream buffers copied from
    // the test process; the parent then reads an empty line and fails at the scan.
    _exit(127);
  }
  // While the parent held this end, the read below would not see the end of the pipe if the
  // launcher died without a word.
  close(out[1]);
  std::string line;
  char c = 0;
  // Stops at the newline, because the launcher keeps running with its end open and no end of file
  // would come.
  while (read(out[0], &c, 1) == 1 && c != '\n')
    line += c;
  close(out[0]);
  unsigned child = 0;
  char name[64] = {0};
  // The line is "child", a process id and the channel name. %63s leaves room for the terminating
  // zero in name[64]; 2 means that both values were read.
  ASSERT_EQ(std::sscanf(line.c_str(), "child %u %63s", &child, name), 2) << line;

  kill(launcher, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
  // Works because this process became the subreaper: the orphan is now its child, and waitpid
  // refuses a process that is not.
  ASSERT_EQ(waitpid(static_cast<pid_t>(child), &status, 0), static_cast<pid_t>(child));
  // Tells an exit of its own from death by a signal, for which the exit status below would mean
  // nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // it saw IPC_Exit and IPC_ProcessExit
  // Neither the killed launcher's objects nor the program's own are left.
  EXPECT_EQ(ShmEntriesWith(std::wstring(name, name + std::strlen(name))),
            std::vector<std::string>());
  // Undone so that orphans of later tests are not handed to this process.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(IpcStartedSide, AProgramWithoutAChannelNameFailsWithFiveAndStartsNoThread) {
  for (const wchar_t* commandLine :
       {L"ipc_peer echo", L"ipc_peer echo ----args=", L"ipc_peer echo ----args= abc"}) {
    // CreateProcessW may write into the command line, so it gets a writable copy; the + 1 takes
    // the terminating zero along.
    std::vector<wchar_t> buffer(commandLine, commandLine + std::wcslen(commandLine) + 1);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(PeerProgram().c_str(), buffer.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, nullptr, &process));
    EXPECT_EQ(ExitCodeOf(process.hProcess), 105u) << Narrow(commandLine);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  // This process has no "----args=" either: no thread starts, nothing is queued.
  const int threads = ThreadCount();
  Recorder endpoint;
  SIPC_INIT_PARAM started;
  EXPECT_FALSE(endpoint.Start(started));
  EXPECT_EQ(endpoint.Channel()->LastError(), 5);
  EXPECT_EQ(endpoint.Channel()->LastErrorText(), "5");
  EXPECT_EQ(endpoint.Channel()->State(), 0);
  // The same count as before the attempt shows that the failed start left no thread behind.
  EXPECT_EQ(ThreadCount(), threads);
  // A channel that never started still answers true, just as an ended one does.
  EXPECT_TRUE(endpoint.Send(1, Pattern(8, 1)));
}

TEST(IpcStartedSide, TheNameIsTheTextAfterTheFirstArgsMarkerUpToABlank) {
  // Only a space ends the name: a tab stays in it, and a space directly after the marker leaves it
  // empty. The marker may follow other text without a gap, the first of two wins, and two hyphens
  // do not make one.
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"foo ----args=abc def", L"abc"}, {L"foo ----args=abc", L"abc"},
      {L"----args=x ----args=y", L"x"},  {L"foo bar----args=abc\tdef", L"abc\tdef"},
      {L"foo ----args=", L""},           {L"foo ----args= abc", L""},
      {L"foo --args=abc", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kel::ipc::ChannelNameFromCommandLine(c.first), c.second) << Narrow(c.first);
}

TEST(IpcLaunchingSide, StartFailuresAnswerTheirCodesAndLeaveNothing) {
  const std::wstring exe = PeerProgram();
  struct Case {
    const char* what;
    SIPC_INIT_PARAM param;
    int code;
  };
  // This string and the next are variables because the stored records point into them until the
  // loop is done.
  const std::wstring missing = L"/nonexistent/ipc_peer";
  const std::wstring noName;
  const std::vector<Case> cases = {
      {"no program", Launch(missing, L"echo"), 4},
      {"program ends first", Launch(exe, L"exit"), kel::ipc::kIpcErrorPeerNotReady},
      {"named without a name", Named(noName, true), 3},
  };
  for (const Case& c : cases) {
    Recorder endpoint;
    EXPECT_FALSE(endpoint.Start(c.param)) << c.what;
    EXPECT_EQ(endpoint.Channel()->LastError(), c.code) << c.what;
    EXPECT_EQ(endpoint.Channel()->State(), 0) << c.what;
    // Null when no program could be started. The one started with "exit" ends with code 3, which
    // shows that it ran and left by itself.
    if (HANDLE child = endpoint.Channel()->ChildProcess()) {
      EXPECT_EQ(ExitCodeOf(child), 3u);
    }
    // A start that failed before it had a name offers nothing to search for.
    if (!endpoint.Channel()->Name().empty()) {
      EXPECT_EQ(ShmEntriesWith(endpoint.Channel()->Name()), std::vector<std::string>()) << c.what;
    }
    endpoint.Channel()->Close();
  }
}

TEST(IpcLaunchingSide, ObjectsOfAnotherProcessUnderThePeersNamesAreRefused) {
  // The started program hands the channel to a process of its own, which plays the peer.
  Recorder endpoint;
  EXPECT_FALSE(endpoint.Start(Launch(PeerProgram(), L"impostor")));
  EXPECT_EQ(endpoint.Channel()->LastError(), kel::ipc::kIpcErrorPeerNotTrusted);
  // Waits for the started program to end before looking for leftovers.
  EXPECT_EQ(ExitCodeOf(endpoint.Channel()->ChildProcess()), 0u);
  EXPECT_EQ(ShmEntriesWith(endpoint.Channel()->Name()), std::vector<std::string>());
  endpoint.Channel()->Close();
}

// --- Both ends in this process -----------------------------------------------------------------

class IpcNamedPair : public ::testing::Test {
 protected:
  void StartPair() {
    name_ = UniqueName("pair");
    bool ownerStarted = false;
    // The two starts meet, so they run at once: the owner on a thread of its own.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // CreateThread passes a single pointer, and a lambda that is to become a thread function can
    // capture nothing, so everything travels in this record.
    struct Args {
      IpcNamedPair* test;
      bool* started;
      HANDLE done;
    } args{this, &ownerStarted, done};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
          auto* a = static_cast<Args*>(p);
          *a->started = a->test->owner_.Start(Named(a->test->name_, true));
          SetEvent(a->done);
          return 0;
        },
        &args, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Each start waits for the other side, so two starts in a row on one thread would leave the
    // first waiting for a peer that cannot come yet.
    const bool otherStarted = other_->Start(Named(name_, false));
    // The thread uses `args` and `ownerStarted` on this stack, so it has to end before they are
    // read or go away.
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(done);
    // Kept apart from the endpoints because a channel can outlive its endpoint. They are set
    // before the checks below, so TearDown closes both channels even when only one side started.
    ownerChannel_ = owner_.Channel();
    otherChannel_ = other_->Channel();
    ASSERT_TRUE(otherStarted) << otherChannel_->LastError();
    ASSERT_TRUE(ownerStarted) << ownerChannel_->LastError();
  }
  void TearDown() override {
    // The gates open first, so that no handler is still held when the channels close.
    owner_.Open();
    if (other_)
      other_->Open();
    for (CIPC* channel : {ownerChannel_, otherChannel_}) {
      if (channel)
        channel->Close();
    }
    // Empty when the test never called StartPair.
    if (!name_.empty()) {
      EXPECT_EQ(ShmEntriesWith(name_), std::vector<std::string>());
    }
  }

  std::wstring name_;
  Recorder owner_;
  // Held by pointer so that a test can destroy the endpoint while its channel goes on.
  std::unique_ptr<Recorder> other_ = std::make_unique<Recorder>();
  CIPC* ownerChannel_ = nullptr;
  CIPC* otherChannel_ = nullptr;
};

TEST_F(IpcNamedPair, AMessageIsAcknowledgedOnlyAfterTheHandlerReturned) {
  StartPair();
  // The gate is shut before the first send; otherwise the handler could run through before the
  // test looks.
  other_->Close();
  ASSERT_TRUE(owner_.Send(1, Pattern(100, 1)));
  // From here on the first message is in its handler and not yet acknowledged, so the second has
  // to wait its turn.
  ASSERT_TRUE(other_->WaitInHandler());
  ASSERT_TRUE(owner_.Send(2, Pattern(200, 2)));
  // While the handler runs, the sender's header still describes the first message.
  HANDLE section =
      OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, (name_ + L"_MemSend_Def_M").c_str());
  ASSERT_NE(section, nullptr);
  // The header is three 32-bit words, kind, type and size, so header[1] is the type and header[2]
  // the size.
  const auto* header = static_cast<const int32_t*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(header, nullptr);
  // Looks repeatedly and yields in between, giving the sender the chance to go wrong: a header
  // written too early would show type 2 and size 200.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(header[1], 1);
    EXPECT_EQ(header[2], 100);
    std::this_thread::yield();
  }
  other_->Open();
  ASSERT_TRUE(other_->WaitForMessages(2));
  const std::vector<Received> received = other_->TakeReceived();
  EXPECT_EQ(received[0].payload, Pattern(100, 1));
  EXPECT_EQ(received[1].payload, Pattern(200, 2));
  UnmapViewOfFile(header);
  // The mapping and this handle must be gone before TearDown, since an open handle keeps the
  // object and its entry alive.
  CloseHandle(section);
}

TEST_F(IpcNamedPair, BothDirectionsRunAtOnceAndKeepTheirOrder) {
  StartPair();
  constexpr int kCount = 200;
  for (int i = 0; i < kCount; ++i) {
    // The sizes run through 0 to 198 bytes one way and 0 to 4000 the other, so empty messages mix
    // with payloads. For i = 8 they are 33 and 3000 bytes.
    ASSERT_TRUE(owner_.Send(static_cast<unsigned>(i), Pattern(static_cast<size_t>(i % 7) * 33, i)));
    ASSERT_TRUE(
        other_->Send(static_cast<unsigned>(i), Pattern(static_cast<size_t>(i % 5) * 1000, i)));
  }
  ASSERT_TRUE(owner_.WaitForMessages(kCount));
  ASSERT_TRUE(other_->WaitForMessages(kCount));
  const std::vector<Received> atOwner = owner_.TakeReceived();
  const std::vector<Received> atOther = other_->TakeReceived();
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(atOther[static_cast<size_t>(i)].type, static_cast<unsigned>(i));
    EXPECT_EQ(atOther[static_cast<size_t>(i)].payload, Pattern(static_cast<size_t>(i % 7) * 33, i));
    EXPECT_EQ(atOwner[static_cast<size_t>(i)].payload,
              Pattern(static_cast<size_t>(i % 5) * 1000, i));
  }
}

TEST_F(IpcNamedPair, AMessageSentFromTheStartCallbackGoesOut) {
  // Set before StartPair, because the callback comes during the start. The message is thus sent
  // before Start has returned on this side.
  owner_.onInitFinished = [](Recorder& self) { self.Send(77, Pattern(5, 77)); };
  StartPair();
  ASSERT_TRUE(other_->WaitForMessages(1));
  EXPECT_EQ(other_->TakeReceived()[0].type, 77u);
}

TEST_F(IpcNamedPair, ClosingOneSideEndsTheOtherAndSendsAfterwardsAreDropped) {
  StartPair();
  owner_.Channel()->Close();
  ASSERT_TRUE(other_->WaitForPeerEnd());
  EXPECT_EQ(other_->Channel()->State(), 2);
  EXPECT_EQ(owner_.Exits(), 0);  // the side that closed hears nothing
  EXPECT_EQ(owner_.ProcessExits(), 0);
  EXPECT_TRUE(other_->Send(1, Pattern(10, 1)));
  // The side that closed also gets true for a send that goes nowhere.
  EXPECT_TRUE(owner_.Send(1, Pattern(10, 1)));
  // Both channels are closed before the counts are read.
  other_->Channel()->Close();
  EXPECT_EQ(owner_.ReceivedCount(), 0u);
  EXPECT_EQ(other_->ReceivedCount(), 0u);
}

TEST_F(IpcNamedPair, AChannelOutlivesItsEndpointAndStillAcknowledges) {
  StartPair();
  other_.reset();
  // Messages for the destroyed endpoint find nobody but are acknowledged: the next one
  // goes out, and the channel still carries the other way.
  ASSERT_TRUE(owner_.Send(1, Pattern(10, 1)));
  // This one needs the custom section, so both ways of carrying a payload are tried with nobody
  // there to receive it.
  ASSERT_TRUE(owner_.Send(2, Pattern(kExt + 1, 2)));
  // Sent through the kept channel pointer, as the endpoint and its Send are gone. The length is 3,
  // so the literal's terminating zero stays behind.
  ASSERT_TRUE(CIPC::SendMsg(otherChannel_, 3, "abc", 3));
  ASSERT_TRUE(owner_.WaitForMessages(1));
  EXPECT_EQ(owner_.TakeReceived()[0].payload, (std::vector<char>{'a', 'b', 'c'}));
  EXPECT_EQ(otherChannel_->State(), 1);
}

TEST(IpcNamedChannel, ANameAlreadyTakenFailsTheStartAndIsLeftAlone) {
  const std::wstring name = UniqueName("taken");
  // Takes the name of an event the owner has to create. It is made auto-reset and already set, so
  // that any use of it by the failed start could be noticed.
  HANDLE squatter = CreateEventW(nullptr, FALSE, TRUE, (name + L"_Msg_M").c_str());
  ASSERT_NE(squatter, nullptr);
  Recorder endpoint;
  EXPECT_FALSE(endpoint.Start(Named(name, true)));
  EXPECT_EQ(endpoint.Channel()->LastError(), 13);
  // A wait of 0 succeeds only if the event is still set.
  EXPECT_EQ(WaitForSingleObject(squatter, 0), WAIT_OBJECT_0);  // still set: untouched
  endpoint.Channel()->Close();
  // Closed before the search, which would otherwise find this event itself.
  CloseHandle(squatter);
  EXPECT_EQ(ShmEntriesWith(name), std::vector<std::string>());
}

TEST(IpcChannelTable, MissingPartsOfTheCallbackTableAreRefused) {
  const std::wstring name = UniqueName("table");
  SIPC_INIT_PARAM param = Named(name, true);
  auto value = [](int, unsigned) {};
  auto data = [](int, unsigned, const void*, int) {};
  struct Case {
    const char* what;
    bool withTable;
    bool withParam;
    bool withValue;
    bool withExt;
    bool withCus;
    int code;
  };
  const std::vector<Case> cases = {
      {"no table", false, true, true, true, true, 1},
      {"no start-up record", true, false, true, true, true, 2},
      {"no on_value", true, true, false, true, true, 6},
      {"no on_ext", true, true, true, false, true, 7},
      {"no on_cus", true, true, true, true, false, 8},
  };
  for (const Case& c : cases) {
    SIPC_CALLBACKS table;
    table.param = c.withParam ? &param : nullptr;
    // The plus turns the lambda into a plain function pointer; a lambda and nullptr have no common
    // type for the conditional.
    table.on_value = c.withValue ? +value : nullptr;
    table.on_ext = c.withExt ? +data : nullptr;
    table.on_cus = c.withCus ? +data : nullptr;
    // Each case needs a fresh channel, because even a failed Start uses up its one attempt.
    CIPC channel;
    EXPECT_FALSE(channel.Start(c.withTable ? &table : nullptr)) << c.what;
    EXPECT_EQ(channel.LastError(), c.code) << c.what;
    // In the first case this table is complete and is still refused, so 26 stands for the second
    // attempt and not for a missing part.
    EXPECT_FALSE(channel.Start(&table)) << c.what;  // a channel starts once
    EXPECT_EQ(channel.LastError(), 26) << c.what;
  }
  // Without a channel the send answers false, unlike a send on a channel that has ended.
  EXPECT_FALSE(CIPC::SendMsg(nullptr, 1, "x", 1));
  EXPECT_EQ(ShmEntriesWith(name), std::vector<std::string>());
}

// The start waits for the peer on the host's clock (here the manual one).
class IpcStartWait : public kelhost::HostFixture {};

TEST_F(IpcStartWait, APeerThatNeverComesFailsTheStartWhenTheWaitRunsOut) {
  // Set through the class and not on one channel; it is in milliseconds and must come before the
  // start it is meant for.
  CIPC::SetStartTimeoutMs(30000);
  const std::wstring name = UniqueName("late");
  Recorder endpoint;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Args {
    Recorder* endpoint;
    const std::wstring* name;
    // Begins as true, so the false checked at the end can only have come from Start's answer.
    std::atomic<bool> started{true};
    HANDLE done;
  } args{&endpoint, &name, {true}, done};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* a = static_cast<Args*>(p);
        a->started = a->endpoint->Start(Named(*a->name, true));
        SetEvent(a->done);
        return 0;
      },
      &args, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // Time moves on until the wait gives up; the start waits 30 s of it, not less.
  // The starting thread may begin its wait late on a loaded machine: keep the clock moving
  // until it is done (bounded in real time, not by how far the clock went).
  uint64_t advanced = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A wait of 0 only asks whether the start has finished; blocking here would stop the clock that
  // the start depends on.
  while (WaitForSingleObject(done, 0) != WAIT_OBJECT_0 &&
         std::chrono::steady_clock::now() < deadline) {
    kelhost::AdvanceClock(1000);
    advanced += 1000;
    // A pause in real time lets the starting thread run between two steps of the manual clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The thread borrows `args`, `name` and `endpoint` from this stack, so it has to end before the
  // results are read.
  ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(done);
  EXPECT_FALSE(args.started);
  // Thirty steps of 1000 make 30000; fewer would mean that the start gave up early. A thread that
  // begins its wait late only raises the sum, so there is no upper limit.
  EXPECT_GE(advanced, 30000u);
  EXPECT_EQ(endpoint.Channel()->LastError(), kel::ipc::kIpcErrorPeerNotReady);
  endpoint.Channel()->Close();
  EXPECT_EQ(ShmEntriesWith(name), std::vector<std::string>());
}

}  // namespace
