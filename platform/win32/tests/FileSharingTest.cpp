// Sharing: a handle made with share mode 0 keeps every other handle off its file, and a
// request with share mode 0 is refused while the file is open, before anything changes it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win32/testing/TempFolder.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"

namespace {

using kel::win32::testing::ReadBytes;
using kel::win32::testing::TempFolder;
using kel::win32::testing::WriteBytes;

// Opens one file twice, or by several threads at once, and checks which handle gets in. The
// parameterized test takes its share modes, access, disposition and expected error from
// SharingCase, while the plain tests cover other names of the same file and races between threads.
// Both kinds use the Open helper and temporary folder of SharedFiles. The first handle has to stay
// open while the second is tried, and contents are compared after refusals to show that nothing
// was changed.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct SharingCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  DWORD firstShare;
  DWORD secondAccess;
  DWORD secondShare;
  DWORD secondDisposition;
  DWORD error;  // ERROR_SUCCESS: the second open succeeds
};

// Kept apart from the parameters so that TEST_F tests can use it directly; FileSharing adds the
// cases for TEST_P.
class SharedFiles : public ::testing::Test {
 protected:
  HANDLE Open(const std::string& relative, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(temp_.Wide(relative).c_str(), access, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  TempFolder temp_;
};

class FileSharing : public SharedFiles, public ::testing::WithParamInterface<SharingCase> {};

TEST_P(FileSharing, SecondOpenOfAnOpenFile) {
  const SharingCase& c = GetParam();
  WriteBytes(temp_.Native("f"), "kept");
  HANDLE first = Open("f", GENERIC_READ | GENERIC_WRITE, c.firstShare, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, first);

  // Clears the error so that the value compared below comes from the second open.
  SetLastError(0);
  HANDLE second = Open("f", c.secondAccess, c.secondShare, c.secondDisposition);
  if (c.error == ERROR_SUCCESS) {
    EXPECT_NE(INVALID_HANDLE_VALUE, second);
    CloseHandle(second);
  } else {
    EXPECT_EQ(INVALID_HANDLE_VALUE, second);
    EXPECT_EQ(c.error, GetLastError());
    EXPECT_EQ("kept", ReadBytes(temp_.Native("f")));  // a refused truncation truncated nothing
  }
  ASSERT_TRUE(CloseHandle(first));

  // Once the first handle is closed, nothing stands in the way.
  second = Open("f", c.secondAccess, c.secondShare,
                c.secondDisposition == CREATE_NEW ? OPEN_EXISTING : c.secondDisposition);
  // The file still exists, so a CREATE_NEW case is retried with OPEN_EXISTING; it would otherwise
  // fail for a reason unrelated to sharing.
  EXPECT_NE(INVALID_HANDLE_VALUE, second);
  CloseHandle(second);
}

// In SharedAdmitsShared the first handle may write while the second shares reading alone, and both
// get in: what counts here is whether a share mode is 0. In CreateNewFindsTheFileFirst both share
// modes are 0, yet ERROR_FILE_EXISTS is expected, so the existence check must come before the
// sharing check.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    FileSharing,
    ::testing::Values(SharingCase{"ExclusiveRefusesReader", 0, GENERIC_READ, FILE_SHARE_READ,
                                  OPEN_EXISTING, ERROR_SHARING_VIOLATION},
                      SharingCase{"ExclusiveRefusesSharingEverything", 0, GENERIC_READ, kShareAll,
                                  OPEN_EXISTING, ERROR_SHARING_VIOLATION},
                      SharingCase{"ExclusiveRefusesCreateAlways", 0, GENERIC_WRITE, FILE_SHARE_READ,
                                  CREATE_ALWAYS, ERROR_SHARING_VIOLATION},
                      SharingCase{"ExclusiveRefusesTruncate", 0, GENERIC_WRITE, kShareAll,
                                  TRUNCATE_EXISTING, ERROR_SHARING_VIOLATION},
                      SharingCase{"ExclusiveRefusesReadOnlyCreateAlways", 0, GENERIC_READ,
                                  kShareAll, CREATE_ALWAYS, ERROR_SHARING_VIOLATION},
                      SharingCase{"ExclusiveRefusesAnotherExclusive", 0, GENERIC_READ, 0,
                                  OPEN_ALWAYS, ERROR_SHARING_VIOLATION},
                      SharingCase{"SharedRefusesExclusive", FILE_SHARE_READ, GENERIC_READ, 0,
                                  OPEN_EXISTING, ERROR_SHARING_VIOLATION},
                      SharingCase{"SharedAdmitsShared", FILE_SHARE_READ, GENERIC_READ,
                                  FILE_SHARE_READ, OPEN_EXISTING, ERROR_SUCCESS},
                      SharingCase{"CreateNewFindsTheFileFirst", 0, GENERIC_WRITE, 0, CREATE_NEW,
                                  ERROR_FILE_EXISTS}),
    [](const ::testing::TestParamInfo<SharingCase>& info) { return info.param.name; });

TEST_F(SharedFiles, AnotherPathToTheSameFileCountsAndOtherFilesDoNot) {
  WriteBytes(temp_.Native("f"), "kept");
  WriteBytes(temp_.Native("other"), "x");
  // A symbolic link leads to the file by path, while a hard link is a second name for the same
  // inode. Refusing both needs a comparison of the files themselves, not of their names.
  ASSERT_EQ(0, symlink(temp_.Native("f").c_str(), temp_.Native("soft").c_str()));
  ASSERT_EQ(0, link(temp_.Native("f").c_str(), temp_.Native("hard").c_str()));
  HANDLE first = Open("f", GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, first);
  for (const char* alias : {"soft", "hard"}) {
    SetLastError(0);
    // CREATE_ALWAYS would empty the file, so the contents check after the loop shows the refusal
    // came before truncation.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(alias, GENERIC_WRITE, kShareAll, CREATE_ALWAYS)) << alias;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError()) << alias;
  }
  EXPECT_EQ("kept", ReadBytes(temp_.Native("f")));
  // Opened while first still holds f exclusively, so one file's lock must not reach another.
  HANDLE other = Open("other", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_NE(INVALID_HANDLE_VALUE, other);
  CloseHandle(other);
  CloseHandle(first);
}

TEST_F(SharedFiles, ConcurrentExclusiveOpensLetExactlyOneHandleIn) {
  WriteBytes(temp_.Native("f"), "kept");
  constexpr int kThreads = 4;
  // Sized beforehand so that each thread writes its own element and the vector never moves; a
  // thread that is refused leaves an invalid handle.
  std::vector<HANDLE> handles(kThreads, INVALID_HANDLE_VALUE);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back(
        [&, i] { handles[i] = Open("f", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING); });
  for (auto& t : threads)
    t.join();
  int open = 0;
  // The handles are closed here, after the joins. Closing one inside its thread could let a slower
  // thread in as well, and the count would no longer be 1.
  for (HANDLE h : handles) {
    if (h != INVALID_HANDLE_VALUE) {
      ++open;
      CloseHandle(h);
    }
  }
  EXPECT_EQ(1, open);
}

}  // namespace
