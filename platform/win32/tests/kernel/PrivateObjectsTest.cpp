// Named objects against other local users and against a process of the user that cuts
// their files short: the folder they live in must be the user's own, and a cut file must
// fail the calls instead of killing the process that touches it.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/testing/TempFolder.h"
#include "platform/win32/tests/kernel/KernelTesting.h"
#include "win32/WinFile.h"
#include "win32/WinSync.h"

namespace kel::win32::testing {
namespace {

// The uid that plays the other local user (the tests run as root, which may give files
// away with chown).
constexpr uid_t kOtherUser = 4242;

std::string Uid() {
  return std::to_string(geteuid());
}

// Runs the test with $XDG_RUNTIME_DIR pointing at a fresh folder of the user's own, so
// that the objects folder is "<that folder>/kel.<uid>" and a test may plant what another
// user would have made there first.
class ObjectFolderTest : public KernelTest {
 protected:
  // The old value is copied into a string because setenv may invalidate the pointer getenv
  // returned. hadRuntime_ keeps an unset variable apart from an empty one, so that TearDown can
  // put back either.
  void SetUp() override {
    const char* old = getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = old != nullptr;
    if (old)
      oldRuntime_ = old;
    ASSERT_EQ(chmod(runtime_.path().c_str(), 0700), 0);
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1), 0);
  }
  void TearDown() override {
    KernelTest::TearDown();  // looks in this test's folder
    if (hadRuntime_)
      setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  std::string Folder() const { return runtime_.Native("kel." + Uid()); }

  TempFolder runtime_;

 private:
  bool hadRuntime_ = false;
  std::string oldRuntime_;
};

// Every way of reaching a name: all refused with ERROR_ACCESS_DENIED.
void ExpectEveryCallRefused(const std::wstring& name, const char* what) {
  // The calls are wrapped so that each runs inside the loop, with its own last error read straight
  // after it; calling them while the list is built would keep only the last one's error.
  std::vector<std::pair<const char*, std::function<HANDLE()>>> calls = {
      {"CreateEventW", [&] { return CreateEventW(nullptr, FALSE, FALSE, name.c_str()); }},
      {"OpenEventW", [&] { return OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()); }},
      {"CreateMutexW", [&] { return CreateMutexW(nullptr, TRUE, name.c_str()); }},
      {"CreateFileMappingW",
       [&] {
         return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                   name.c_str());
       }},
  };
  for (const auto& call : calls) {
    HANDLE handle = call.second();
    EXPECT_EQ(handle, nullptr) << what << ": " << call.first;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED))
        << what << ": " << call.first;
    if (handle)
      CloseHandle(handle);
  }
}

TEST_F(ObjectFolderTest, OnlyAPrivateFolderOfTheUsersOwnIsUsed) {
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> plant;  // what was there first
    bool used;
  };
  // The target of the link case. It is a private folder of the user's own, so the link itself is
  // the only reason to refuse, and it must stay empty throughout.
  const std::string elsewhere = runtime_.Native("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  const std::vector<Case> cases = {
      {"missing: made for the user", [](const std::string&) {}, true},
      {"already the user's own", [](const std::string& f) { ASSERT_EQ(mkdir(f.c_str(), 0700), 0); },
       true},
      {"another user's folder",
       [](const std::string& f) {
         ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
         // The mode stays 0700, so the owner alone makes this folder unfit.
         ASSERT_EQ(chown(f.c_str(), kOtherUser, kOtherUser), 0);
       },
       false},
      {"the user's, but others may enter",
       [](const std::string& f) {
         ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
         // chmod sets the bits exactly; the mode given to mkdir is cut down by the umask.
         ASSERT_EQ(chmod(f.c_str(), 0755), 0);
       },
       false},
      {"the user's, but others may write",
       [](const std::string& f) {
         ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
         ASSERT_EQ(chmod(f.c_str(), 01733), 0);
       },
       false},
      {"a link to a private folder",
       [&](const std::string& f) { ASSERT_EQ(symlink(elsewhere.c_str(), f.c_str()), 0); }, false},
      {"a file", [](const std::string& f) { WriteBytes(f, ""); }, false},
  };
  for (const Case& c : cases) {
    // Each case starts with nothing at the path, as plant's mkdir and symlink fail on an existing
    // entry. For a link, remove_all takes away the link and leaves its target.
    std::filesystem::remove_all(Folder());
    c.plant(Folder());
    const std::wstring name = Name("f");
    if (!c.used) {
      EXPECT_EQ(NamedObjectFolder(), "") << c.what;
      ExpectEveryCallRefused(name, c.what);
      // is_directory follows links, so the link is excluded here and judged by the check of
      // elsewhere below. A planted plain file is skipped as well, since it has no entries to
      // count.
      if (std::filesystem::is_directory(Folder()) && !std::filesystem::is_symlink(Folder())) {
        EXPECT_TRUE(std::filesystem::is_empty(Folder())) << c.what;
      }
      EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << c.what;
      std::filesystem::remove_all(Folder());  // the base class sweeps the folder at its end
      continue;
    }
    EXPECT_EQ(NamedObjectFolder(), Folder() + "/") << c.what;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
    ASSERT_NE(event, nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
    struct stat st;
    // lstat does not follow a link, so S_ISDIR holds only for a real folder. The mask 07777 also
    // takes in the set-id and sticky bits, which must be clear.
    ASSERT_EQ(lstat(Folder().c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
    EXPECT_EQ(st.st_uid, geteuid()) << c.what;
    ASSERT_EQ(stat((Folder() + "/o." + Narrow(name)).c_str(), &st), 0) << c.what;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
    CloseHandle(event);
  }
}

TEST_F(ObjectFolderTest, ARuntimeFolderThatIsNotTheUsersOwnIsPassedOver) {
  TempFolder foreign;
  ASSERT_EQ(chown(foreign.path().c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", foreign.path().c_str(), 1), 0);
  // With the runtime folder refused, some other folder must be chosen rather than none: in the
  // test above, an empty result goes with refused calls.
  const std::string folder = NamedObjectFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.rfind(foreign.path(), 0), 0u) << folder;
  const std::wstring name = Name("p");
  // The event starts signalled, so the zero wait succeeds only if the object really works in the
  // folder that was chosen instead.
  HANDLE event = CreateEventW(nullptr, FALSE, TRUE, name.c_str());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
  EXPECT_TRUE(std::filesystem::is_empty(foreign.path()));
  // Put back before TearDown, which sweeps and checks the folder the variable names, and before
  // foreign is removed at the end of the test.
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1), 0);
}

// Another user made an empty file where objects of the name used to live (world-writable
// /dev/shm): the user's single-instance service starts all the same, and a second start
// sees it running.
TEST_F(ObjectFolderTest, AFileAnotherUserMadeInSharedMemoryBlocksNothing) {
  const std::wstring name = Name("OmbrelServer");
  const std::string squat = "/dev/shm/kel." + Uid() + ".o." + Narrow(name);
  WriteBytes(squat, "");
  ASSERT_EQ(chown(squat.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod(squat.c_str(), 0600), 0);
  const std::wstring readyName = Name("r");
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, readyName.c_str());
  PROCESS_INFORMATION first = StartPeer({L"hold", name, readyName});
  // AwaitFromPeer also watches the process, so a peer that ends early because of the planted file
  // fails the check instead of hanging the test.
  EXPECT_TRUE(AwaitFromPeer(ready, first));
  HANDLE second = CreateMutexW(nullptr, FALSE, name.c_str());
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(second);
  ASSERT_EQ(kill(static_cast<pid_t>(first.dwProcessId), SIGKILL), 0);
  Finish(first);
  CloseHandle(ready);
  unlink(squat.c_str());
}

// --- Files cut short ---------------------------------------------------------------------------

using BrokenObjectTest = KernelTest;

// Needs no separator because NamedObjectFolder ends in "/", and no escaping because test names are
// letters and digits.
std::string PathOf(const std::wstring& name) {
  return NamedObjectFolder() + "o." + Utf16ToUtf8(name);
}

TEST_F(BrokenObjectTest, ACutFileFailsTheCallsAndTheNameCanBeMadeAfresh) {
  // make runs twice for each case: for the object whose file is cut, then for a new one under the
  // same name. useAfterCut gets the first handle, whose file is empty by then.
  struct Case {
    const char* what;
    std::function<HANDLE(const std::wstring&)> make;
    std::function<void(HANDLE, const char*)> useAfterCut;
  };
  const std::vector<Case> cases = {
      {"auto-reset event",
       [](const std::wstring& n) { return CreateEventW(nullptr, FALSE, FALSE, n.c_str()); },
       [](HANDLE h, const char* what) {
         EXPECT_FALSE(SetEvent(h)) << what;
         EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << what;
         EXPECT_FALSE(ResetEvent(h)) << what;
         EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED) << what;
         EXPECT_EQ(NamedEventWaiters(h), -1) << what;
       }},
      {"manual-reset event",
       [](const std::wstring& n) { return CreateEventW(nullptr, TRUE, TRUE, n.c_str()); },
       [](HANDLE h, const char* what) {
         // Made signalled, this event would satisfy a wait if its old state still counted; the
         // infinite wait must report failure rather than succeed or block.
         EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_FAILED) << what;
         EXPECT_FALSE(SetEvent(h)) << what;
       }},
      {"owned mutex", [](const std::wstring& n) { return CreateMutexW(nullptr, TRUE, n.c_str()); },
       [](HANDLE h, const char* what) {
         EXPECT_FALSE(ReleaseMutex(h)) << what;
         EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED) << what;
         EXPECT_EQ(KelGetObjectCreatorProcessId(h), 0u) << what;
         DWORD pids[4];
         EXPECT_EQ(KelGetObjectHolderProcessIds(h, pids, 4), 0u) << what;
       }},
      {"section",
       [](const std::wstring& n) {
         return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192,
                                   n.c_str());
       },
       [](HANDLE h, const char* what) {
         EXPECT_EQ(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr) << what;
       }},
  };
  for (const Case& c : cases) {
    const std::wstring name = Name("cut");
    HANDLE object = c.make(name);
    ASSERT_NE(object, nullptr) << c.what;
    // Touching a mapped page beyond the end of its file raises SIGBUS, which would end the test
    // process; the calls in useAfterCut have to turn that into an error return.
    ASSERT_EQ(truncate(PathOf(name).c_str(), 0), 0) << c.what;
    c.useAfterCut(object, c.what);
    // Opening the name finds no object; making it makes a new one.
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << c.what;
    HANDLE fresh = c.make(name);
    ASSERT_NE(fresh, nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
    CloseHandle(object);  // leaves the new object's name alone
    struct stat st;
    // The old handle and the new object share a path, so closing the old one must not unlink it.
    EXPECT_EQ(stat(PathOf(name).c_str(), &st), 0) << c.what;
    CloseHandle(fresh);
  }
}

TEST_F(BrokenObjectTest, AWaitInProgressEndsWhenTheEventsFileIsCut) {
  const std::wstring name = Name("w");
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  ASSERT_NE(event, nullptr);
  DWORD result = 0;
  std::thread waiter([&] { result = WaitForSingleObject(event, INFINITE); });
  // Cutting the file before the wait has begun would test a call on a broken event, as above; the
  // loop goes on until the waiter is counted.
  while (NamedEventWaiters(event) != 1)
    std::this_thread::yield();
  ASSERT_EQ(truncate(PathOf(name).c_str(), 0), 0);
  waiter.join();
  EXPECT_EQ(result, WAIT_FAILED);
  CloseHandle(event);
}

TEST_F(BrokenObjectTest, AViewDescribesOnlyThePagesItsFileStillHolds) {
  const std::wstring name = Name("v");
  HANDLE section =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 3 * 4096, name.c_str());
  ASSERT_NE(section, nullptr);
  auto* view = static_cast<char*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // at and base are byte offsets from the start of the view, and region is a length in bytes.
  // BaseAddress is expected at the start of the whole run of pages in one state, not at the page
  // asked about.
  struct Step {
    off_t fileSize;  // the header page, then the section
    size_t at;
    DWORD state;
    size_t base;
    size_t region;
  };
  // The sizes never grow, so no step brings pages back. In the second, 4106 bytes of the section
  // remain, which round up to two pages, 8192 bytes. In the fourth, one page remains and offset
  // 9000 lies in the third, so the reserved run starts at 4096 and covers 8192 bytes.
  const std::vector<Step> steps = {
      {4096 + 3 * 4096, 5000, MEM_COMMIT, 0, 3 * 4096},
      {4096 + 4096 + 10, 100, MEM_COMMIT, 0, 2 * 4096},  // a page cut in the middle stays
      {4096 + 4096, 100, MEM_COMMIT, 0, 4096},
      {4096 + 4096, 9000, MEM_RESERVE, 4096, 2 * 4096},
      {0, 0, MEM_RESERVE, 0, 3 * 4096},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(truncate(PathOf(name).c_str(), s.fileSize), 0);
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_EQ(VirtualQuery(view + s.at, &info, sizeof info), sizeof info) << s.fileSize;
    EXPECT_EQ(info.State, s.state) << s.fileSize;
    EXPECT_EQ(info.BaseAddress, view + s.base) << s.fileSize;
    EXPECT_EQ(info.AllocationBase, view) << s.fileSize;
    EXPECT_EQ(info.RegionSize, s.region) << s.fileSize;
  }
  UnmapViewOfFile(view);
  CloseHandle(section);
}

TEST_F(BrokenObjectTest, TheSweepRemovesFilesShorterThanAnObjectsHeader) {
  const std::string folder = NamedObjectFolder();
  ASSERT_FALSE(folder.empty());
  // 4095 is one byte short of the header page, the longest file that still counts as too short.
  const std::vector<std::pair<std::string, size_t>> planted = {
      {"o." + Narrow(Name("empty")), 0},
      {"o." + Narrow(Name("short")), 100},
      {"o." + Narrow(Name("almost")), 4095}};
  for (const auto& file : planted) {
    const int fd = open((folder + file.first).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(file.second)), 0);
    close(fd);
  }
  // Shows that OwnFiles sees the planted files, so the empty list after the sweep means they were
  // removed.
  ASSERT_EQ(OwnFiles().size(), planted.size());
  SweepNamedObjects();
  EXPECT_EQ(OwnFiles(), std::vector<std::string>());
}

}  // namespace
}  // namespace kel::win32::testing
