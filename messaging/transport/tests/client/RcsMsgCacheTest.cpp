// The received-message cache: files written whole or not at all (also when the
// writer is killed), loading with its load counts, skipping what is no cache file,
// clearing by id, and the user ids it accepts.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "messaging/transport/RcsMsgCache.h"
#include "platform/testkit/HostFixture.h"
#include "relaykit/Relaykit.h"

namespace {

namespace fs = std::filesystem;

// A serialized message of `schema` ("ServerPublish" or "GetMessagesResult") holding
// messages with the ids first .. first + count - 1, each with a body of `bodySize`.
std::string Batch(const char* schema, int64_t first, int count, size_t bodySize = 8) {
  rly_proto* message = rly_proto_new(schema);
  EXPECT_NE(message, nullptr);
  if (!message)
    return std::string();
  if (std::string(schema) == "ServerPublish")
    rly_proto_put_string(message, "topic", "SF");
  const std::string body(bodySize, 'b');
  for (int i = 0; i < count; ++i) {
    rly_proto* entry = rly_proto_put_proto(message, "messages");
    rly_proto_put_long(entry, "msgId", first + i);
    rly_proto_put_long(entry, "time", 1000 + i);
    rly_proto_put_integer(entry, "messageType", 1);
    rly_proto_put_string(entry, "peerUri", "tel:+8613800000002");
    rly_proto* content = rly_proto_put_proto(entry, "content");
    rly_proto_put_string(content, "contentType", "text/plain");
    rly_proto_put_bytes(content, "contentBuffer", body.data(), static_cast<int>(body.size()));
  }
  char* bytes = nullptr;
  const int length = rly_proto_serialize(message, &bytes);
  return length > 0 ? std::string(bytes, static_cast<size_t>(length)) : std::string();
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteRaw(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sets a file's last write `secondsAgo` seconds back.
void Age(const fs::path& path, int secondsAgo) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= secondsAgo;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The first 128 bytes of a regular file (a header), read through links.
std::string Head(const fs::path& path) {
  std::string bytes(128, '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(&bytes[0], 128);
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

int32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}
int64_t Le64(const std::string& bytes, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return static_cast<int64_t>(v);
}

void SetLe32(std::string* bytes, size_t at, int32_t value) {
  for (size_t i = 0; i < 4; ++i)
    (*bytes)[at + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}
void SetLe64(std::string* bytes, size_t at, int64_t value) {
  for (size_t i = 0; i < 8; ++i)
    (*bytes)[at + i] = static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
}

// What the sink was handed: per batch, kind, id, topic, mark flag and message ids.
struct Seen {
  int kind;
  int64_t maxMsgId;
  std::string topic;
  bool markReceived;
  std::vector<int64_t> ids;
};

class MsgCache : public kelhost::HostFixture {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(rly_proto_register(KEL_BIN_DIR "/net/scripts.bundle/rly_contents.pb"), 0);
  }
  std::string Settings() override {
    return "{\"documentsFolder\": \"" + dataRoot() + "/Documents\"}";
  }
  void SetUp() override {
    kelhost::HostFixture::SetUp();
    Restart();
    folder_ = fs::path(dataRoot()) / "Documents" / "Quillon" / "10001" / "simscache";
    ASSERT_TRUE(fs::is_directory(folder_)) << folder_;
  }

  // The cache of a new process (after the client stopped or crashed) for the same user:
  // what the previous one wrote or loaded is a batch to hand over again.
  void Restart() {
    cache_ = std::make_unique<RcsMsgCache>();
    cache_->SetBatchSink([this](const RcsMsgCache::LoadedBatch& batch) {
      Seen seen{
          batch.kind, batch.maxMsgId, batch.topic ? batch.topic : "(null)", batch.markReceived, {}};
      for (rly_proto* entry : batch.messages) {
        int64_t id = 0;
        rly_proto_get_long(entry, "msgId", 0, &id);
        seen.ids.push_back(id);
      }
      seen_.push_back(seen);
    });
    ASSERT_TRUE(cache_->SetCurrentUser("10001"));
  }

  int Write(int64_t id, const std::string& bytes, int count = 1, int kind = 0) {
    kel::KelBuffer buffer(bytes.data(), bytes.size());
    return kind == 0 ? cache_->WriteOnlineMsgCache(id, count, &buffer)
                     : cache_->WriteOfflineMsgCache(id, count, &buffer);
  }
  fs::path File(int64_t id) const {
    return folder_ / ("sims_cache_" + std::to_string(id) + ".sims");
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> LinesOf(const std::string& function) {
    std::vector<std::string> texts;
    for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
      if (line.function == function)
        texts.push_back(line.text);
    }
    return texts;
  }

  std::unique_ptr<RcsMsgCache> cache_;
  fs::path folder_;
  std::vector<Seen> seen_;
};

TEST_F(MsgCache, WrittenBatchHasItsHeaderAndLoadsBackWithRisingLoadCount) {
  const std::string publish = Batch("ServerPublish", 1234565, 3);
  ASSERT_EQ(Write(1234567, publish, 3), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"sims_cache_1234567.sims"});
  EXPECT_EQ(cache_->CacheFilePath(1234567).str(), File(1234567).wstring());

  std::string bytes = ReadAll(File(1234567));
  ASSERT_EQ(bytes.size(), 128 + publish.size());
  EXPECT_EQ(Le32(bytes, 0), 1);
  EXPECT_EQ(Le32(bytes, 4), 0);
  EXPECT_EQ(Le64(bytes, 8), 1234567);
  EXPECT_EQ(Le32(bytes, 16), 3);
  EXPECT_EQ(Le32(bytes, 20), 0);
  EXPECT_EQ(Le32(bytes, 24), 128);
  EXPECT_EQ(Le32(bytes, 28), static_cast<int32_t>(publish.size()));
  EXPECT_EQ(Le32(bytes, 32), 0);
  EXPECT_EQ(bytes.substr(36, 92), std::string(92, '\0'));
  EXPECT_EQ(bytes.substr(128), publish);

  Restart();
  kelhost::TakeLogLines();
  EXPECT_EQ(cache_->LoadAllRecvedMsgCache(), 0);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].kind, 0);
  EXPECT_EQ(seen_[0].maxMsgId, 1234567);
  EXPECT_EQ(seen_[0].topic, "SF");
  EXPECT_TRUE(seen_[0].markReceived);
  EXPECT_EQ(seen_[0].ids, (std::vector<int64_t>{1234565, 1234566, 1234567}));
  bytes = ReadAll(File(1234567));
  EXPECT_EQ(Le32(bytes, 20), 1);
  EXPECT_EQ(bytes.substr(128), publish);
  const auto lines = LinesOf("RcsMsgCache::LoadRecvedMsgCache");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[离线消息拉取]--消息缓存处理-- 写入头文件成功，当前尝试加载次数：1，" +
                          File(1234567).string());
}

TEST_F(MsgCache, OfflinePagesLoadUnderSFWithoutMarks) {
  ASSERT_EQ(Write(20, Batch("GetMessagesResult", 19, 2), 2, 1), 0);
  Restart();
  cache_->LoadAllRecvedMsgCache();
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].kind, 1);
  EXPECT_EQ(seen_[0].topic, "SF");
  EXPECT_FALSE(seen_[0].markReceived);
  EXPECT_EQ(seen_[0].ids, (std::vector<int64_t>{19, 20}));
}

TEST_F(MsgCache, CountsThatDisagreeAreLoggedAndTheMessagesFoundLoaded) {
  ASSERT_EQ(Write(30, Batch("ServerPublish", 29, 2), 5), 0);
  kelhost::TakeLogLines();
  EXPECT_EQ(cache_->LoadRecvedMsgCache(cache_->CacheFilePath(30)), 0);
  const auto lines = LinesOf("RcsMsgCache::ParseOnlineMsg");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(
      lines[1],
      "[离线消息拉取]--消息缓存处理-- 从缓存中加载上次的在线消息，但消息条数不一致，消息条数："
      "5，最大消息id：30，解析到的条数: 2");
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].ids.size(), 2u);
}

// Each load by a process started after the previous one stopped without confirming.
TEST_F(MsgCache, AFileLoadedThreeTimesIsDeletedUnparsedAtTheFourth) {
  ASSERT_EQ(Write(77, Batch("ServerPublish", 77, 1)), 0);
  for (int load = 1; load <= 3; ++load) {
    Restart();
    cache_->LoadAllRecvedMsgCache();
    EXPECT_EQ(seen_.size(), static_cast<size_t>(load));
    EXPECT_EQ(Le32(ReadAll(File(77)), 20), load);
  }
  Restart();
  cache_->LoadAllRecvedMsgCache();
  EXPECT_EQ(seen_.size(), 3u);
  EXPECT_FALSE(fs::exists(File(77)));
}

TEST_F(MsgCache, ContentThatDoesNotDeserializeFailsOnlyForPublishes) {
  ASSERT_EQ(Write(5, "\xff\xff\xff", 1, 0), 0);
  ASSERT_EQ(Write(6, "\xff\xff\xff", 1, 1), 0);
  EXPECT_EQ(cache_->LoadRecvedMsgCache(cache_->CacheFilePath(5)), -1);
  EXPECT_EQ(cache_->LoadRecvedMsgCache(cache_->CacheFilePath(6)), 0);
  // The receive path still gets its turn (to dispatch what it held), with nothing new.
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_TRUE(seen_[0].ids.empty());
  EXPECT_TRUE(seen_[1].ids.empty());
}

// Files that are no whole cache file are skipped with a log line; nothing else in
// the folder is deleted, and their load counts stay.
TEST_F(MsgCache, BrokenAndForeignFilesAreSkippedAndKept) {
  const std::string publish = Batch("ServerPublish", 1, 1);
  ASSERT_EQ(Write(100, publish), 0);
  std::string whole = ReadAll(File(100));
  std::string wrongSize = whole;
  wrongSize[28] = static_cast<char>(wrongSize[28] + 1);  // content size off by one
  SetLe64(&wrongSize, 8, 200);
  WriteRaw(File(200), wrongSize);
  WriteRaw(File(300), whole.substr(0, 100));  // shorter than a header
  std::string cutShort = whole.substr(0, whole.size() - 1);
  SetLe64(&cutShort, 8, 400);
  WriteRaw(File(400), cutShort);
  WriteRaw(folder_ / "notes.txt", "not a cache file");
  fs::create_directory(folder_ / "sims_cache_500.sims");

  Restart();
  kelhost::TakeLogLines();
  cache_->LoadAllRecvedMsgCache();
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].maxMsgId, 100);
  EXPECT_EQ(Names(), (std::vector<std::string>{"notes.txt", "sims_cache_100.sims",
                                               "sims_cache_200.sims", "sims_cache_300.sims",
                                               "sims_cache_400.sims", "sims_cache_500.sims"}));
  EXPECT_EQ(Le32(ReadAll(File(200)), 20), 0);
  EXPECT_EQ(Le32(ReadAll(File(400)), 20), 0);

  const std::string tag = "[离线消息拉取]--消息缓存处理-- ";
  std::vector<std::string> lines;
  for (const kelhost::LogLine& line : kelhost::TakeLogLines())
    lines.push_back(line.text);
  auto has = [&lines](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  EXPECT_TRUE(has(tag + "加载缓存消息文件失败，文件头与数据校验失败，" + File(200).string()));
  EXPECT_TRUE(has(tag + "加载缓存消息文件失败，读取头失败，" + File(300).string()));
  EXPECT_TRUE(has(tag + "加载缓存消息文件失败，文件头与数据校验失败，" + File(400).string()));
  EXPECT_TRUE(has(tag + "跳过非缓存文件，" + (folder_ / "notes.txt").string()));
  EXPECT_EQ(cache_->LoadRecvedMsgCache(cache_->CacheFilePath(999)), 0);
}

TEST_F(MsgCache, ASecondWriteOfAnIdKeepsTheFirstFile) {
  const std::string first = Batch("ServerPublish", 9, 1);
  ASSERT_EQ(Write(9, first), 0);
  kelhost::TakeLogLines();
  EXPECT_LT(Write(9, Batch("ServerPublish", 8, 2), 2), 0);
  EXPECT_EQ(ReadAll(File(9)).substr(128), first);
  EXPECT_EQ(Names(), std::vector<std::string>{"sims_cache_9.sims"});
  const auto lines = LinesOf("RcsMsgCache::WriteRecvedMsgCache");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[离线消息拉取]--消息缓存处理-- 写入缓存消息文件失败，文件创建失败，" +
                          File(9).string());

  kel::KelBuffer empty;
  EXPECT_EQ(cache_->WriteOnlineMsgCache(10, 0, nullptr), -1000);
  EXPECT_EQ(cache_->WriteOfflineMsgCache(10, 0, nullptr), -1000);
  EXPECT_EQ(cache_->WriteOnlineMsgCache(10, 0, &empty), -2);
  EXPECT_EQ(cache_->WriteOnlineMsgCache(10, 0, nullptr, 4), -1000);
  EXPECT_EQ(cache_->WriteOnlineMsgCache(10, 0, "abcd", 0), -2);
  EXPECT_EQ(cache_->WriteRecvedMsgCache(RcsMsgCache::Header(), nullptr), -1);
  EXPECT_FALSE(fs::exists(File(10)));
}

TEST_F(MsgCache, ClearingKeepsOnlyIdsAboveTheGivenOne) {
  for (int64_t id : {999, 1000, 1001, -3})
    ASSERT_EQ(Write(id, Batch("ServerPublish", 1, 1)), 0);
  WriteRaw(folder_ / "sims_cache_.sims", "x");  // no number: id 0
  WriteRaw(folder_ / "other_1.sims", "x");
  fs::create_directory(folder_ / "sims_cache_5.sims");
  EXPECT_EQ(cache_->ClearRecvedMsgCache(1000), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"other_1.sims", "sims_cache_1001.sims",
                                               "sims_cache_5.sims"}));
}

TEST_F(MsgCache, IdsAreReadFromFileNames) {
  struct Case {
    const wchar_t* name;
    int64_t id;
  };
  const std::vector<Case> cases = {
      {L"sims_cache_1234567.sims", 1234567},
      {L"sims_cache_-42.sims", -42},
      {L"sims_cache_12abc.sims", 12},
      {L"sims_cache_7.sims.sims", 7},
      {L"sims_cache_99999999999999999999.sims", INT64_MAX},
      {L"sims_cache_.sims", 0},
      {L"sims_cache_12", 0},
      {L"sims_cache.sims_12", 0},
      {L"other_12.sims", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RcsMsgCache::MsgIdFromFileName(c.name), c.id) << (c.name ? "" : "(null)");
}

// A user id becomes a folder name: only plain account numbers are taken, and a
// refused one leaves the cache writing, loading and deleting nothing.
TEST_F(MsgCache, OnlyAccountNumbersSelectAFolder) {
  ASSERT_EQ(Write(1, Batch("ServerPublish", 1, 1)), 0);
  const char* refused[] = {nullptr,
                           "",
                           "abc",
                           "12a",
                           "../10001",
                           "10001/..",
                           "1/2",
                           "1\\2",
                           "-1",
                           " 1",
                           "12345678901234567890",
                           "١٢"};
  for (const char* userId : refused) {
    EXPECT_FALSE(cache_->SetCurrentUser(userId)) << (userId ? userId : "(null)");
    EXPECT_TRUE(cache_->CacheFilePath(2).IsEmpty());
    EXPECT_LT(Write(2, Batch("ServerPublish", 2, 1)), 0);
    cache_->ClearRecvedMsgCache(INT64_MAX);
    cache_->LoadAllRecvedMsgCache();
  }
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(Names(), std::vector<std::string>{"sims_cache_1.sims"});
  EXPECT_FALSE(fs::exists(fs::path(dataRoot()) / "Documents" / "Quillon" / "sims_cache_2.sims"));

  EXPECT_TRUE(cache_->SetCurrentUser("1234567890123456789"));
  EXPECT_EQ(Write(2, Batch("ServerPublish", 2, 1)), 0);
  EXPECT_TRUE(fs::exists(fs::path(dataRoot()) / "Documents" / "Quillon" / "1234567890123456789" /
                         "simscache" / "sims_cache_2.sims"));
}

// A writer killed at any moment leaves each batch whole or absent; the next load
// drops what it left half-written, and the ids it did not finish can be written.
TEST_F(MsgCache, AWriterKilledMidWriteLeavesWholeBatchesOrNone) {
  const std::string big = Batch("ServerPublish", 1, 1, 4 << 20);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    kel::KelBuffer buffer(big.data(), big.size());
    for (int64_t id = 1;; ++id) {
      if (cache_->WriteOnlineMsgCache(id, 1, &buffer) != 0)
        _exit(3);
      if (write(ready[1], "x", 1) != 1)
        _exit(4);
    }
  }
  close(ready[1]);
  char got[3];
  size_t total = 0;
  while (total < sizeof got) {
    const ssize_t n = read(ready[0], got + total, sizeof got - total);
    ASSERT_GT(n, 0);
    total += static_cast<size_t>(n);
  }
  // Kill as soon as the fourth batch shows up in the folder in any form, so the kill
  // lands while it is being written.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::distance(fs::directory_iterator(folder_), fs::directory_iterator()) < 4 &&
         std::chrono::steady_clock::now() < deadline) {
  }
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(ready[0]);
  ASSERT_TRUE(WIFSIGNALED(status));

  int64_t firstMissing = 0;
  for (int64_t id = 1; id <= 10; ++id) {
    if (!fs::exists(File(id))) {
      firstMissing = firstMissing ? firstMissing : id;
      continue;
    }
    EXPECT_EQ(firstMissing, 0) << "batch " << id << " written after a missing one";
    const std::string bytes = ReadAll(File(id));
    ASSERT_EQ(bytes.size(), 128 + big.size()) << id;
    EXPECT_EQ(bytes.substr(128), big) << id;
  }
  ASSERT_GE(firstMissing, 4);

  cache_->LoadAllRecvedMsgCache();
  EXPECT_EQ(seen_.size(), static_cast<size_t>(firstMissing - 1));
  for (const std::string& name : Names())
    EXPECT_EQ(name.rfind("sims_cache_", 0), 0u) << name;
  EXPECT_EQ(Write(firstMissing, big), 0);
  EXPECT_EQ(ReadAll(File(firstMissing)).substr(128), big);
}

// Writers on several threads while the user is set again and batches are loaded.
TEST_F(MsgCache, ConcurrentWritersLoadsAndUserChanges) {
  const std::string publish = Batch("ServerPublish", 1, 1);
  std::vector<std::thread> threads;
  for (int writer = 0; writer < 3; ++writer) {
    threads.emplace_back([this, writer, &publish] {
      kel::KelBuffer buffer(publish.data(), publish.size());
      for (int i = 0; i < 20; ++i)
        EXPECT_EQ(cache_->WriteOnlineMsgCache(writer * 100 + i + 1, 1, &buffer), 0);
    });
  }
  threads.emplace_back([this] {
    for (int i = 0; i < 20; ++i)
      EXPECT_TRUE(cache_->SetCurrentUser("10001"));
  });
  // Loads while the writers write: only whole batches are ever seen.
  threads.emplace_back([this] {
    for (int i = 0; i < 2; ++i)
      cache_->LoadAllRecvedMsgCache();
  });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(Names().size(), 60u);
  for (const Seen& seen : seen_)
    EXPECT_EQ(seen.ids.size(), 1u);
}

// Reconnects subscribe again in the same process: a batch is handed over once per
// process, by the first load after the process that had it stopped without a
// confirmation, and only such loads count towards the limit. Batches this process
// received itself are never loaded back by it.
TEST_F(MsgCache, ReconnectsNeitherHandABatchOverAgainNorCountALoad) {
  ASSERT_EQ(Write(40, Batch("ServerPublish", 40, 1)), 0);
  Restart();
  ASSERT_EQ(Write(41, Batch("ServerPublish", 41, 1)), 0);
  for (int subscription = 0; subscription < 5; ++subscription)
    cache_->LoadAllRecvedMsgCache();
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].maxMsgId, 40);
  EXPECT_EQ(Le32(ReadAll(File(40)), 20), 1);
  EXPECT_EQ(Le32(ReadAll(File(41)), 20), 0);

  // Another user's logon in between: the first user's batches go to it again.
  ASSERT_TRUE(cache_->SetCurrentUser("10002"));
  ASSERT_TRUE(cache_->SetCurrentUser("10001"));
  cache_->LoadAllRecvedMsgCache();
  EXPECT_EQ(seen_.size(), 3u);

  Restart();
  cache_->LoadAllRecvedMsgCache();
  cache_->LoadAllRecvedMsgCache();
  EXPECT_EQ(seen_.size(), 5u);
  EXPECT_EQ(Le32(ReadAll(File(40)), 20), 3);
  EXPECT_EQ(Le32(ReadAll(File(41)), 20), 2);
}

// The writer keeps no batch above the cap the loader applies, and a batch of the cap
// loads. Its bytes are no protobuf at all (0xFF names wire type 7), so reading it ends
// at the parse.
TEST_F(MsgCache, TheLargestBatchTheWriterKeepsLoads) {
  const std::string largest(static_cast<size_t>(RcsMsgCache::kMaxContentSize), '\xff');
  EXPECT_EQ(Write(60, largest + "x"), -3);
  EXPECT_FALSE(fs::exists(File(60)));
  ASSERT_EQ(Write(61, largest), 0);
  Restart();
  EXPECT_EQ(cache_->LoadRecvedMsgCache(cache_->CacheFilePath(61)), -1);  // not a publish
  EXPECT_EQ(seen_.size(), 1u);
  EXPECT_EQ(Le32(Head(File(61)), 20), 1);
}

// Entries of the cache folder that no writer of the cache makes: each is left as it
// is (nothing deleted, no load count written anywhere, nothing handed over, no wait on
// a pipe) and logged; links and other non-files once per file, however often the
// folder is loaded. A whole batch beside them loads.
TEST_F(MsgCache, HostileEntriesAreLeftAloneLoggedAndNeverWaitedOn) {
  const std::string tag = "[离线消息拉取]--消息缓存处理-- ";
  const fs::path outside = fs::path(dataRoot()) / "outside";
  fs::create_directories(outside);
  const std::string publish = Batch("ServerPublish", 1, 1);
  ASSERT_EQ(Write(1, publish), 0);
  const std::string whole = ReadAll(File(1));
  // A whole file of this layout with its header changed by `change`.
  auto variant = [&whole](int64_t id, const std::function<void(std::string*)>& change) {
    std::string bytes = whole;
    SetLe64(&bytes, 8, id);
    if (change)
      change(&bytes);
    return bytes;
  };
  auto loadCount = [](int32_t n) { return [n](std::string* b) { SetLe32(b, 20, n); }; };

  struct Hostile {
    std::string name;  // of the entry in the cache folder
    std::function<void(const fs::path&)> make;
    std::string log;  // the line about it, before its path
    bool once;        // logged by the first load only
    bool pipe;        // no header to compare afterwards
  };
  const std::vector<Hostile> cases = {
      {"sims_cache_10.sims", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "缓存消息文件不是普通文件，不加载，", true, true},
      {"sims_cache_11.sims",
       [&](const fs::path& p) {
         ASSERT_EQ(mkfifo((outside / "pipe").c_str(), 0600), 0);
         fs::create_symlink(outside / "pipe", p);
       },
       "缓存消息文件是符号链接，不加载，", true, true},
      {"sims_cache_2.sims",  // a batch kept elsewhere
       [&](const fs::path& p) {
         WriteRaw(outside / "sims_cache_2.sims", variant(2, nullptr));
         fs::create_symlink(outside / "sims_cache_2.sims", p);
       },
       "缓存消息文件是符号链接，不加载，", true, false},
      {"sims_cache_3.sims",  // any outside file whose bytes 20-23 read 3
       [&](const fs::path& p) {
         WriteRaw(outside / "notes", variant(3, loadCount(3)));
         fs::create_symlink(outside / "notes", p);
       },
       "缓存消息文件是符号链接，不加载，", true, false},
      {"sims_cache_122.sims.bak", [&](const fs::path& p) { WriteRaw(p, variant(122, nullptr)); },
       "跳过非缓存文件，", false, false},
      {"sims_cache_0123.sims", [&](const fs::path& p) { WriteRaw(p, variant(123, nullptr)); },
       "加载缓存消息文件失败，文件头校验失败，", false, false},
      {"sims_cache_124.sims", [&](const fs::path& p) { WriteRaw(p, variant(999, loadCount(3))); },
       "加载缓存消息文件失败，文件头校验失败，", false, false},
      {"sims_cache_125.sims",
       [&](const fs::path& p) {
         WriteRaw(p, variant(125, [](std::string* b) {
                    SetLe32(b, 0, 2);
                    SetLe32(b, 20, 3);
                  }));
       },
       "加载缓存消息文件失败，文件头校验失败，", false, false},
      {"sims_cache_126.sims",
       [&](const fs::path& p) {
         WriteRaw(p, variant(126, [](std::string* b) { SetLe32(b, 24, 64); }));
       },
       "加载缓存消息文件失败，文件头校验失败，", false, false},
      {"sims_cache_127.sims",  // sparse, larger than any batch, sizes agreeing
       [&](const fs::path& p) {
         const int32_t size = RcsMsgCache::kMaxContentSize + 1;
         WriteRaw(p, variant(127, [size](std::string* b) { SetLe32(b, 28, size); }).substr(0, 128));
         fs::resize_file(p, 128 + static_cast<uintmax_t>(size));
       },
       "加载缓存消息文件失败，文件头与数据校验失败，", false, false},
  };
  std::vector<std::string> heads;
  for (const Hostile& c : cases) {
    c.make(folder_ / c.name);
    heads.push_back(c.pipe ? std::string() : Head(folder_ / c.name));
  }
  const std::string outsideBatch = ReadAll(outside / "sims_cache_2.sims");

  Restart();
  kelhost::TakeLogLines();
  auto loads = std::async(std::launch::async, [this] {
    cache_->LoadAllRecvedMsgCache();
    cache_->LoadAllRecvedMsgCache();
  });
  if (loads.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the load waits on a pipe";
    // Let it go: a header's worth of bytes into each pipe a load holds open, until the
    // loads are done.
    const std::string zeros(128, '\0');
    do {
      for (const fs::path& pipe : {folder_ / "sims_cache_10.sims", outside / "pipe"}) {
        const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          EXPECT_GT(write(fd, zeros.data(), zeros.size()), 0);
          close(fd);
        }
      }
    } while (loads.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
  }
  loads.get();

  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].maxMsgId, 1);
  EXPECT_EQ(Le32(ReadAll(File(1)), 20), 1);
  EXPECT_EQ(ReadAll(outside / "sims_cache_2.sims"), outsideBatch);
  const std::vector<kelhost::LogLine> lines = kelhost::TakeLogLines();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Hostile& c = cases[i];
    const fs::path entry = folder_ / c.name;
    EXPECT_TRUE(fs::exists(fs::symlink_status(entry))) << c.name << " was deleted";
    if (!c.pipe) {
      EXPECT_EQ(Head(entry), heads[i]) << c.name << " was written";
    }
    const std::string expected = tag + c.log + entry.string();
    const auto times = std::count_if(lines.begin(), lines.end(),
                                     [&](const kelhost::LogLine& l) { return l.text == expected; });
    EXPECT_EQ(times, c.once ? 1 : 2) << c.name;
  }
}

// A batch being written has a temporary name until it is renamed into place. Loading
// removes only those of writers that are gone: whose process ended, that were not
// written to for an hour, or that carry this process's id but are older than it.
TEST_F(MsgCache, LoadingRemovesOnlyTemporaryFilesOfWritersThatAreGone) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string self = std::to_string(getpid());
  const std::string live = std::to_string(getppid());
  struct Leftover {
    std::string name;
    int secondsAgo;
    bool removed;
  };
  const std::vector<Leftover> leftovers = {
      {".sims_tmp_5_" + dead + "_1.tmp", 0, true},
      {".sims_tmp_-5_" + dead + "_2.tmp", 0, true},
      {".sims_tmp_6_" + live + "_1.tmp", 60, false},  // another client writes it now
      {".sims_tmp_7_" + live + "_1.tmp", 2 * 3600, true},
      {".sims_tmp_8_" + self + "_1.tmp", 0, false},       // a write of this process
      {".sims_tmp_9_" + self + "_1.tmp", 30 * 60, true},  // an earlier process with our id
      {".sims_tmp_10_0_1.tmp", 2 * 3600, false},
      {".sims_tmp_11_" + dead + "_1.tmp.bak", 0, false},
      {".sims_tmp_12_" + dead, 0, false},
      {".sims_tmp_x_" + dead + "_1.tmp", 0, false},
  };
  for (const Leftover& l : leftovers) {
    WriteRaw(folder_ / l.name, "partial");
    Age(folder_ / l.name, l.secondsAgo);
  }
  cache_->LoadAllRecvedMsgCache();
  for (const Leftover& l : leftovers)
    EXPECT_EQ(l.removed, !fs::exists(folder_ / l.name)) << l.name;
}

}  // namespace
