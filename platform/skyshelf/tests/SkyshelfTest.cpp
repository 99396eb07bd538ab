// The Skyshelf stand-in: calls copied, callbacks on its own thread, local copies that
// stay inside the store and the save path.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/skyshelf/SkyshelfControl.h"
#include "platform/win32/control/Win32Control.h"

namespace {

// One callback flattened into owned copies, so a test can look at it after the library's objects
// are gone. Progress and failure reports share the type; the fields of the other kind stay zero or
// empty.
struct Seen {
  std::thread::id thread;
  std::wstring id;
  int32_t state = 0;
  int64_t progress = 0;
  std::wstring fileId;
  int32_t code = 0;
  std::wstring message;
};

// Guards g_seen, which the library's thread appends to while the test's thread drains it.
std::mutex g_lock;
std::vector<Seen> g_seen;

void OnProgress(const wchar_t* id, const shelfns::TTransferProgressChangedResult* r) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_seen.push_back({std::this_thread::get_id(), id, r->state, r->progress, r->fileId, 0, L""});
}

void OnFailure(const wchar_t* id, const shelfns::TTransferFailedResult* r) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_seen.push_back({std::this_thread::get_id(), id, 0, 0, L"", r->code, r->message});
}

class Skyshelf : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset comes first because it also forgets the callback set. The registration below is itself
    // recorded, so a test starts with that one call in the list.
    kelskyshelf::Reset();
    shelfns::TCallBackSet set;
    set.progress = &OnProgress;
    set.failure = &OnFailure;
    shelfns::RegisterOfflineFileCallBackSet(set);
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/skyshelf-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // Ends local-copy mode and drops queued work before the folder it copies into is removed.
    kelskyshelf::Reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    std::lock_guard<std::mutex> guard(g_lock);
    g_seen.clear();
  }
  static std::vector<Seen> Take() {
    // The wait must happen before g_lock is taken: a callback needs that lock to finish, so
    // waiting while holding it would never end.
    kelskyshelf::WaitIdle();
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<Seen> out;
    out.swap(g_seen);
    return out;
  }
  std::wstring Wide(const std::string& path) { return kel::win32::Utf8ToUtf16(path); }
  std::string folder_;
};

TEST_F(Skyshelf, RecordsCopiesOfWhatItIsGiven) {
  std::wstring id = L"t1";
  std::wstring owner = L"owner";
  const wchar_t* owners[] = {owner.c_str()};
  shelfns::TUploadArgs args;
  args.transferId = id.c_str();
  args.localPath = L"/x/y";
  args.owners = owners;
  args.ownerCount = 1;
  args.serviceCode = 4;
  args.certificate = L"C";
  shelfns::AsyncDoUpload(args);
  id = L"changed";
  owner = L"changed";
  const auto calls = kelskyshelf::TakeCalls();
  ASSERT_EQ(calls.size(), 2u);  // the callback set, then the upload
  EXPECT_EQ(calls[1].operation, "AsyncDoUpload");
  EXPECT_EQ(calls[1].id, L"t1");
  EXPECT_EQ(calls[1].owners, std::vector<std::wstring>{L"owner"});
  EXPECT_EQ(calls[1].certificate, L"C");
  EXPECT_TRUE(Take().empty());  // nothing happens until a test says so
}

TEST_F(Skyshelf, CallbacksRunOnTheLibrarysOwnThreadInOrder) {
  kelskyshelf::FireProgress(L"a", 2, 10);
  kelskyshelf::FireFailure(L"a", 32, L"busy");
  kelskyshelf::FireProgress(L"b", 4, 20, L"F");
  const auto seen = Take();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0].thread, std::this_thread::get_id());
  EXPECT_EQ(seen[0].thread, seen[2].thread);
  EXPECT_EQ(seen[0].progress, 10);
  EXPECT_EQ(seen[1].code, 32);
  EXPECT_EQ(seen[1].message, L"busy");
  EXPECT_EQ(seen[2].fileId, L"F");
}

TEST_F(Skyshelf, LocalCopyRoundTripsAFileAndRefusesNamesOutsideTheStore) {
  const std::string store = folder_ + "/store";
  std::filesystem::create_directories(store);
  kelskyshelf::SetLocalCopyMode(store, 4);
  std::ofstream(folder_ + "/in.txt") << "0123456789";
  shelfns::TUploadArgs up;
  up.transferId = L"u";
  const std::wstring in = Wide(folder_ + "/in.txt");
  up.localPath = in.c_str();
  shelfns::AsyncDoUpload(up);
  auto seen = Take();
  // Ten bytes in chunks of 4 give progress 4, 8 and 10, then the closing report with state 4: four
  // callbacks, the third at 10 and the last carrying the new file id.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].progress, 10);
  EXPECT_EQ(seen[3].state, 4);
  ASSERT_FALSE(seen[3].fileId.empty());

  const std::wstring out = Wide(folder_ + "/out.txt");
  shelfns::TDownloadArgs down;
  down.transferId = L"d";
  down.savePath = out.c_str();
  // Points into seen, so seen may be replaced only after AsyncDoDownload has returned.
  down.fileId = seen[3].fileId.c_str();
  shelfns::AsyncDoDownload(down);
  seen = Take();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().state, 4);
  std::ifstream copy(folder_ + "/out.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "0123456789");

  // Each name is a parent step, holds a separator of either kind, or is empty. "../in.txt" would
  // lead from the store to the input file written above, which exists, so its refusal cannot come
  // from a missing file.
  for (const wchar_t* bad : {L"../in.txt", L"..", L"a/b", L"a\\b", L""}) {
    const std::wstring target = Wide(folder_ + "/bad.txt");
    down.transferId = L"bad";
    down.savePath = target.c_str();
    down.fileId = bad;
    shelfns::AsyncDoDownload(down);
    seen = Take();
    // Exactly one report: the refusal comes before any progress.
    ASSERT_EQ(seen.size(), 1u) << bad;
    EXPECT_EQ(seen[0].code, 5);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/bad.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/bad.txt.part"));
  }
}

// Whatever waits at "<save path>.part" (a link planted by someone who can write into
// the folder, or a copy's leftover) is replaced: the bytes never go through a link, the
// file it names stays as it was (or unmade), and the download lands whole.
TEST_F(Skyshelf, ADownloadNeverWritesThroughWhatWaitsAtItsPartName) {
  const std::string store = folder_ + "/store";
  std::filesystem::create_directories(store);
  kelskyshelf::SetLocalCopyMode(store, 4);
  // Put into the store by hand, so the download has a known file id without an upload first.
  std::ofstream(store + "/sf9") << "fresh bytes";
  const std::string victim = folder_ + "/victim.txt";
  const std::string save = folder_ + "/save.txt";
  struct Case {
    const char* name;
    bool victimExists;  // the link's target is there before
    bool link;          // a symbolic link to the victim, else a stale file
  };
  const Case cases[] = {
      {"a link to a file of the user's", true, true},
      {"a link to a file that does not exist yet", false, true},
      {"a stale part file", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the victim and the saved file of the one before. The part file
    // needs no removal, as the download must have consumed it; one left behind would make
    // create_symlink throw.
    std::filesystem::remove(victim);
    std::filesystem::remove(save);
    if (c.victimExists)
      std::ofstream(victim) << "keep me";
    if (c.link)
      std::filesystem::create_symlink(victim, save + ".part");
    else
      std::ofstream(save + ".part") << "left over from a copy that died";
    const std::wstring out = Wide(save);
    shelfns::TDownloadArgs down;
    down.transferId = L"d";
    down.savePath = out.c_str();
    down.fileId = L"sf9";
    shelfns::AsyncDoDownload(down);
    const auto seen = Take();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().state, 4);
    std::ifstream copy(save);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "fresh bytes");
    // symlink_status looks at the entry itself. Had the planted link been renamed into place, the
    // content check above could still pass by reading through it.
    EXPECT_FALSE(std::filesystem::symlink_status(save).type() ==
                 std::filesystem::file_type::symlink);
    // A plain exists() follows links and would call a dangling one absent; asking about the entry
    // itself catches that too.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(save + ".part")));
    if (c.victimExists) {
      std::ifstream kept(victim);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
    } else {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(victim)));
    }
  }
}

TEST_F(Skyshelf, ACancelledCopyReportsNothingMoreAndLeavesNoPart) {
  const std::string store = folder_ + "/store";
  std::filesystem::create_directories(store);
  // One byte per chunk makes 5000 steps of the upload, which leaves the cancel time to arrive
  // before the copy ends.
  kelskyshelf::SetLocalCopyMode(store, 1);
  std::ofstream(folder_ + "/in.txt") << std::string(5000, 'x');
  const std::wstring in = Wide(folder_ + "/in.txt");
  shelfns::TUploadArgs up;
  up.transferId = L"c";
  up.localPath = in.c_str();
  shelfns::AsyncDoUpload(up);
  shelfns::CancelSession(L"c");
  kelskyshelf::WaitIdle();
  // Throws away the reports made before the cancel took effect; only what comes after them counts
  // below.
  Take();
  kelskyshelf::WaitIdle();
  EXPECT_TRUE(Take().empty());
  // Counts entries of whatever name, so a finished copy and a leftover part both fail the test.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(store)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 0u);
}

// Atomic because the library's thread sets it while the test's thread polls it.
std::atomic<int> g_slowState{0};  // 1 running, 2 finished

// The sleep holds the callback open between 1 and 2, long enough for the test to register a new
// set while it runs.
void SlowProgress(const wchar_t*, const shelfns::TTransferProgressChangedResult*) {
  g_slowState = 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  g_slowState = 2;
}

TEST_F(Skyshelf, ANewCallbackSetWaitsForTheRunningCallbackOfTheOldOne) {
  shelfns::TCallBackSet slow;
  slow.progress = &SlowProgress;
  shelfns::RegisterOfflineFileCallBackSet(slow);
  kelskyshelf::FireProgress(L"a", 2, 1);
  // Without this wait the new set could be in place before the callback began, and there would be
  // nothing to wait for.
  while (g_slowState == 0)
    std::this_thread::yield();
  // A registration that returned without waiting would leave the state at 1 here.
  shelfns::RegisterOfflineFileCallBackSet(shelfns::TCallBackSet());
  // The old set's code may go away now: nothing of it runs any more.
  EXPECT_EQ(g_slowState, 2);
  // The set is now all null, so this report must reach neither SlowProgress nor the OnProgress
  // registered in SetUp.
  kelskyshelf::FireProgress(L"a", 2, 2);
  kelskyshelf::WaitIdle();
  EXPECT_TRUE(Take().empty());
}

}  // namespace
