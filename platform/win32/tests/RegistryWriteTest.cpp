// Registry store writes seen from the folder: one replacement per change or batch,
// temporary names that clash with leftovers, batches that apply all or nothing.

#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/control/Win32Control.h"
#include "platform/win32/testing/TempFolder.h"
#include "win32/WinReg.h"

namespace {

using kel::win32::RegistryValueItem;
using kel::win32::testing::ReadBytes;
using kel::win32::testing::TempFolder;

// The names created in and renamed into a folder, as the kernel reports them.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  }
  ~FolderWatch() { close(fd_); }
  // The events since the last call; `created` and `movedIn` get the names.
  void Take(std::vector<std::string>* created, std::vector<std::string>* movedIn) {
    alignas(inotify_event) char buffer[65536];
    while (true) {
      ssize_t n = read(fd_, buffer, sizeof(buffer));
      if (n <= 0)
        return;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        std::string name = event->len ? event->name : "";
        if (event->mask & IN_CREATE)
          created->push_back(name);
        if (event->mask & IN_MOVED_TO)
          movedIn->push_back(name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_ = -1;
};

class RegistryWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = temp_.Native("registry.json");
    kel::win32::SetRegistryStorePath(store_);
  }
  void TearDown() override { kel::win32::SetRegistryStorePath(std::string()); }
  TempFolder temp_;
  std::string store_;
};

TEST_F(RegistryWrite, TemporaryNamesTakenByLeftoversArePassedOver) {
  FolderWatch watch(temp_.path());
  ASSERT_TRUE(kel::win32::RegistrySetValue(L"K", L"first", REG_SZ, "1"));
  std::vector<std::string> created;
  std::vector<std::string> moved;
  watch.Take(&created, &moved);
  ASSERT_EQ(1u, created.size());
  // "registry.json.tmp.<our pid>.<n>": the next names this process would take are
  // in the way (left by an earlier process with the same id; folders, which no sweep
  // removes).
  const std::string prefix = "registry.json.tmp." + std::to_string(getpid()) + ".";
  ASSERT_EQ(0u, created[0].rfind(prefix, 0)) << created[0];
  const unsigned long long used = std::stoull(created[0].substr(prefix.size()));
  for (unsigned long long n = used + 1; n <= used + 5; ++n)
    std::filesystem::create_directory(temp_.Native(prefix + std::to_string(n)));

  ASSERT_TRUE(kel::win32::RegistrySetValue(L"K", L"second", REG_SZ, "2"));
  std::string data;
  EXPECT_TRUE(kel::win32::RegistryGetValue(L"K", L"second", nullptr, &data));
  EXPECT_EQ("2", data);
  EXPECT_TRUE(kel::win32::RegistryGetValue(L"K", L"first", nullptr, &data));
  EXPECT_EQ("1", data);
}

TEST_F(RegistryWrite, LeftoversOfAnEarlierProcessWithOurIdDoNotStopTheStore) {
  // An earlier process with this process's id was killed while writing, many times:
  // every name this process could take next is a leftover file.
  FolderWatch watch(temp_.path());
  ASSERT_TRUE(kel::win32::RegistryCreateKey(L"K"));
  std::vector<std::string> created;
  std::vector<std::string> moved;
  watch.Take(&created, &moved);
  ASSERT_EQ(1u, created.size());
  const std::string prefix = "registry.json.tmp." + std::to_string(getpid()) + ".";
  const unsigned long long used = std::stoull(created[0].substr(prefix.size()));

  TempFolder next;
  store_ = next.Native("registry.json");
  for (unsigned long long n = 0; n <= used + 20; ++n)
    kel::win32::testing::WriteBytes(next.Native(prefix + std::to_string(n)), "partial");
  kel::win32::SetRegistryStorePath(store_);
  ASSERT_TRUE(kel::win32::RegistrySetValue(L"K", L"v", REG_SZ, "x"));
  std::string data;
  EXPECT_TRUE(kel::win32::RegistryGetValue(L"K", L"v", nullptr, &data));
  EXPECT_EQ("x", data);
  int left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(next.path()))
    left += entry.path().filename() != "registry.json";
  EXPECT_EQ(0, left);
}

TEST_F(RegistryWrite, ABatchIsOneReadAndOneReplacement) {
  ASSERT_TRUE(kel::win32::RegistrySetValue(L"Old", L"kept", REG_SZ, "old"));
  std::vector<RegistryValueItem> items;
  for (int i = 0; i < 2000; ++i) {
    const std::wstring key = L"SOFTWARE\\Vorant\\K" + std::to_wstring(i % 7);
    if (i % 2)
      items.push_back({key, L"s" + std::to_wstring(i), REG_SZ, "text " + std::to_string(i)});
    else
      items.push_back({key, L"d" + std::to_wstring(i), REG_DWORD,
                       std::string(reinterpret_cast<const char*>(&i), sizeof(i))});
  }
  // A later item for the same value (names compare without case) wins.
  items.push_back({L"software\\vorant\\k1", L"S1", REG_SZ, "last"});

  FolderWatch watch(temp_.path());
  ASSERT_TRUE(kel::win32::RegistrySetValues(items));
  std::vector<std::string> created;
  std::vector<std::string> moved;
  watch.Take(&created, &moved);
  EXPECT_EQ(std::vector<std::string>{"registry.json"}, moved);
  EXPECT_EQ(1u, created.size());

  // Every value is in the store as written (checked in the file: 2 000 reads through
  // the calls would each parse the whole store).
  Json::Value root;
  {
    const std::string text = ReadBytes(store_);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors));
  }
  const Json::Value& keys = root["HKEY_CURRENT_USER"];
  for (int i = 0; i < 2000; ++i) {
    const std::string key = "SOFTWARE\\Vorant\\K" + std::to_string(i % 7);
    const Json::Value& entry = keys[key][(i % 2 ? "s" : "d") + std::to_string(i)];
    if (i == 1) {
      EXPECT_EQ("last", entry["data"].asString());
    } else if (i % 2) {
      EXPECT_EQ("REG_SZ", entry["type"].asString()) << i;
      EXPECT_EQ("text " + std::to_string(i), entry["data"].asString()) << i;
    } else {
      char hex[9];
      std::snprintf(hex, sizeof(hex), "%02x%02x%02x%02x", i & 0xFF, (i >> 8) & 0xFF, 0, 0);
      EXPECT_EQ("REG_DWORD", entry["type"].asString()) << i;
      EXPECT_EQ(hex, entry["data"].asString()) << i;
    }
  }
  for (int i : {1, 2, 1001, 1998}) {
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(kel::win32::RegistryGetValue(L"software\\vorant\\k" + std::to_wstring(i % 7),
                                             (i % 2 ? L"S" : L"D") + std::to_wstring(i), &type,
                                             &data))
        << i;
    EXPECT_EQ(i % 2 ? REG_SZ : REG_DWORD, type) << i;
  }
  std::string data;
  EXPECT_TRUE(kel::win32::RegistryGetValue(L"Old", L"kept", nullptr, &data));
  EXPECT_EQ("old", data);
}

TEST_F(RegistryWrite, ABatchWithABadKeyOrAnUnwritableStoreChangesNothing) {
  ASSERT_TRUE(kel::win32::RegistrySetValue(L"K", L"v", REG_SZ, "before"));
  const std::string before = ReadBytes(store_);
  for (const wchar_t* bad : {L"", L"\\K", L"K\\\\L"}) {
    EXPECT_FALSE(kel::win32::RegistrySetValues(
        {{L"K", L"v", REG_SZ, "after"}, {bad, L"w", REG_SZ, "x"}, {L"L", L"w", REG_SZ, "x"}}));
    EXPECT_EQ(before, ReadBytes(store_));
  }
  EXPECT_TRUE(kel::win32::RegistrySetValues({}));
  EXPECT_EQ(before, ReadBytes(store_));

  // A folder where the store should be: nothing is written.
  store_ = temp_.Native("folder.json");
  std::filesystem::create_directory(store_);
  kel::win32::SetRegistryStorePath(store_);
  EXPECT_FALSE(kel::win32::RegistrySetValues({{L"K", L"v", REG_SZ, "x"}}));
  EXPECT_TRUE(std::filesystem::is_directory(store_));
}

}  // namespace
