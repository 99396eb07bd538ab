#include "RcsMsgCache.h"

#include <string.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <new>
#include <utility>

#include "basekit/Logger.h"
#include "toolkit/FileUtil.h"
#include "toolkit/UserPath.h"
#include "win32/WinFile.h"

namespace {

constexpr wchar_t kPrefix[] = L"sims_cache_";
constexpr wchar_t kSuffix[] = L".sims";
// Batches being written: ".sims_tmp_<id>_<process>_<sequence>.tmp". The name does not
// start with the prefix, so loading and clearing never take a half-written batch.
constexpr wchar_t kTempPrefix[] = L".sims_tmp_";
constexpr wchar_t kTag[] = L"[离线消息拉取]--消息缓存处理--";
constexpr char kUnit[] = "RcsMsgCache";
constexpr int kMaxUserIdDigits = 19;

kel::Logger Trace(const char* function, int line) {
  return kel::Logger(kel::kLogTrace, function, kUnit, line);
}

void PutLe32(uint8_t* at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe64(uint8_t* at, int64_t value) {
  const auto v = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i)
    at[i] = static_cast<uint8_t>(v >> (8 * i));
}
int32_t GetLe32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | at[i];
  return static_cast<int32_t>(v);
}
int64_t GetLe64(const uint8_t* at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | at[i];
  return static_cast<int64_t>(v);
}

void EncodeHeader(const RcsMsgCache::Header& header, uint8_t* out) {
  memset(out, 0, RcsMsgCache::kHeaderSize);
  PutLe32(out + 0, header.version);
  PutLe64(out + 8, header.maxMsgId);
  PutLe32(out + 16, header.count);
  PutLe32(out + 20, header.loadCount);
  PutLe32(out + 24, header.headerSize);
  PutLe32(out + 28, header.contentSize);
  PutLe32(out + 32, header.kind);
}

RcsMsgCache::Header DecodeHeader(const uint8_t* in) {
  RcsMsgCache::Header header;
  header.version = GetLe32(in + 0);
  header.maxMsgId = GetLe64(in + 8);
  header.count = GetLe32(in + 16);
  header.loadCount = GetLe32(in + 20);
  header.headerSize = GetLe32(in + 24);
  header.contentSize = GetLe32(in + 28);
  header.kind = GetLe32(in + 32);
  return header;
}

bool IsValidUserId(const char* userId) {
  if (!userId)
    return false;
  const size_t length = strlen(userId);
  if (length == 0 || length > kMaxUserIdDigits)
    return false;
  for (size_t i = 0; i < length; ++i) {
    if (userId[i] < '0' || userId[i] > '9')
      return false;
  }
  return true;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

// Reads exactly `size` bytes; false on a failed or short read.
bool ReadExactly(HANDLE file, void* buffer, DWORD size) {
  DWORD read = 0;
  return ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

bool WriteExactly(HANDLE file, const void* buffer, DWORD size) {
  DWORD written = 0;
  return WriteFile(file, buffer, size, &written, nullptr) && written == size;
}

// Closes a handle when the scope ends.
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  ~HandleCloser() { Close(); }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE)
      CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// The process id field of a temporary name, or -1 when the name has none.
long TempWriterProcess(const std::wstring& name) {
  // ".sims_tmp_<id>_<process>_<sequence>.tmp"
  const size_t first = name.find(L'_', wcslen(kTempPrefix));
  if (first == std::wstring::npos)
    return -1;
  const size_t second = name.find(L'_', first + 1);
  if (second == std::wstring::npos || second == first + 1)
    return -1;
  long process = 0;
  for (size_t i = first + 1; i < second; ++i) {
    if (name[i] < L'0' || name[i] > L'9' || process > (LONG_MAX - 9) / 10)
      return -1;
    process = process * 10 + (name[i] - L'0');
  }
  return process;
}

}  // namespace

RcsMsgCache& RcsMsgCache::Instance() {
  static RcsMsgCache cache;
  return cache;
}

RcsMsgCache::RcsMsgCache() = default;

void RcsMsgCache::SetBatchSink(BatchSink sink) {
  std::lock_guard<std::mutex> guard(lock_);
  sink_ = std::move(sink);
}

std::wstring RcsMsgCache::Folder() {
  std::lock_guard<std::mutex> guard(lock_);
  return folder_;
}

bool RcsMsgCache::SetCurrentUser(const char* userId) {
  std::wstring folder;
  if (IsValidUserId(userId)) {
    const std::wstring account = GetAccountDataPath(userId);
    if (!account.empty())
      folder = account + L"simscache/";
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    userId_ = folder.empty() ? std::string() : std::string(userId);
    folder_ = folder;
  }
  if (folder.empty()) {
    Trace("RcsMsgCache::SetCurrentUser", __LINE__)
        .Format(L"%s 用户id无效或数据目录不可用，不使用消息缓存", kTag);
    return false;
  }
  return CreateDirectoryRecursive(folder.c_str());
}

kel::KelString RcsMsgCache::CacheFilePath(int64_t id) {
  const std::wstring folder = Folder();
  if (folder.empty())
    return kel::KelString();
  return kel::KelString(folder + kPrefix + std::to_wstring(id) + kSuffix);
}

int64_t RcsMsgCache::MsgIdFromFileName(const wchar_t* name) {
  if (!name)
    return 0;
  const std::wstring text(name);
  if (!StartsWith(text, kPrefix))
    return 0;
  const size_t begin = wcslen(kPrefix);
  const size_t end = text.find(kSuffix, begin);
  if (end == std::wstring::npos || end == begin)
    return 0;
  // Read like _wtoi64: an optional sign, then digits up to the first other character;
  // a value out of range is held at the nearest limit.
  size_t at = begin;
  bool negative = false;
  if (text[at] == L'-' || text[at] == L'+')
    negative = text[at++] == L'-';
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
  for (; at < end && text[at] >= L'0' && text[at] <= L'9'; ++at) {
    const unsigned digit = static_cast<unsigned>(text[at] - L'0');
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (negative)
    return magnitude == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

int RcsMsgCache::WriteOnlineMsgCache(int64_t maxMsgId, int count, const kel::KelBuffer* content) {
  if (!content)
    return -1000;
  Header header;
  header.maxMsgId = maxMsgId;
  header.count = count;
  header.kind = 0;
  return WriteRecvedMsgCache(header, content);
}

int RcsMsgCache::WriteOfflineMsgCache(int64_t maxMsgId, int count, const kel::KelBuffer* content) {
  if (!content)
    return -1000;
  Header header;
  header.maxMsgId = maxMsgId;
  header.count = count;
  header.kind = 1;
  return WriteRecvedMsgCache(header, content);
}

int RcsMsgCache::WriteRecvedMsgCache(const Header& given, const kel::KelBuffer* content) {
  constexpr char kFunction[] = "RcsMsgCache::WriteRecvedMsgCache";
  if (!content)
    return -1;
  if (content->GetSize() == 0)
    return -2;
  const std::wstring folder = Folder();
  const std::wstring path = folder.empty() ? std::wstring() : CacheFilePath(given.maxMsgId).str();
  if (path.empty() || content->GetSize() > static_cast<size_t>(INT32_MAX) ||
      FileExists(path.c_str())) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 写入缓存消息文件失败，文件创建失败，%s", kTag, path.c_str());
    return -3;
  }

  static std::atomic<uint64_t> sequence{0};
  const std::wstring temp = folder + kTempPrefix + std::to_wstring(given.maxMsgId) + L"_" +
                            std::to_wstring(getpid()) + L"_" + std::to_wstring(++sequence) +
                            L".tmp";
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 写入缓存消息文件失败，文件创建失败，%s", kTag, path.c_str());
    return -3;
  }
  HandleCloser closer(file);
  Header header = given;
  header.version = 1;
  header.loadCount = 0;
  header.headerSize = kHeaderSize;
  header.contentSize = static_cast<int32_t>(content->GetSize());
  uint8_t bytes[kHeaderSize];
  EncodeHeader(header, bytes);
  if (!WriteExactly(file, bytes, kHeaderSize)) {
    closer.Close();
    DeleteFileW(temp.c_str());
    Trace(kFunction, __LINE__)
        .Format(L"%s 写入缓存消息文件失败，写入头失败，%s", kTag, path.c_str());
    return -4;
  }
  if (!WriteExactly(file, content->GetData(), static_cast<DWORD>(content->GetSize())) ||
      !FlushFileBuffers(file)) {
    closer.Close();
    DeleteFileW(temp.c_str());
    Trace(kFunction, __LINE__)
        .Format(L"%s 写入缓存消息文件失败，写入文件失败，%s", kTag, path.c_str());
    return -5;
  }
  closer.Close();
  // Without replacing: a file of the same id that appeared meanwhile stays as it is.
  if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temp.c_str());
    Trace(kFunction, __LINE__)
        .Format(L"%s 写入缓存消息文件失败，文件创建失败，%s", kTag, path.c_str());
    return -3;
  }
  return 0;
}

std::vector<std::wstring> RcsMsgCache::ListCacheFiles(const std::wstring& folder, bool logOthers) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE)
    return names;
  const long self = static_cast<long>(getpid());
  do {
    const std::wstring name = found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      continue;
    if (StartsWith(name, kPrefix)) {
      names.push_back(name);
      continue;
    }
    if (!logOthers)
      continue;
    // A batch whose writer process died mid-write never became a cache file; its
    // temporary file is removed. Temporary files of this process are being written.
    if (StartsWith(name, kTempPrefix)) {
      const long writer = TempWriterProcess(name);
      if (writer >= 0 && writer != self)
        DeletePath((folder + name).c_str());
      continue;
    }
    Trace("RcsMsgCache::LoadAllRecvedMsgCache", __LINE__)
        .Format(L"%s 跳过非缓存文件，%s", kTag, (folder + name).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

int RcsMsgCache::LoadAllRecvedMsgCache() {
  const std::wstring folder = Folder();
  if (folder.empty())
    return 0;
  // Listed first, loaded after: a load may delete its file.
  for (const std::wstring& name : ListCacheFiles(folder, true))
    LoadRecvedMsgCache(kel::KelString(folder + name));
  return 0;
}

int RcsMsgCache::LoadRecvedMsgCache(const kel::KelString& path) {
  constexpr char kFunction[] = "RcsMsgCache::LoadRecvedMsgCache";
  const wchar_t* file_path = path.c_str();
  HANDLE file = CreateFileW(file_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Trace(kFunction, __LINE__).Format(L"%s 加载缓存消息文件失败，文件不存在，%s", kTag, file_path);
    return 0;
  }
  HandleCloser closer(file);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 加载缓存消息文件失败，读取文件大小失败：%s", kTag, file_path);
    return 0;
  }
  uint8_t bytes[kHeaderSize];
  if (!ReadExactly(file, bytes, kHeaderSize)) {
    Trace(kFunction, __LINE__).Format(L"%s 加载缓存消息文件失败，读取头失败，%s", kTag, file_path);
    return 0;
  }
  Header header = DecodeHeader(bytes);
  if (header.loadCount >= kMaxLoads) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 缓存消息文件已加载%d次，删除，%s", kTag, header.loadCount, file_path);
    closer.Close();
    DeletePath(file_path);
    return 0;
  }
  kel::KelBuffer content;
  bool sized = size.QuadPart - kHeaderSize == header.contentSize;
  if (sized) {
    try {
      std::vector<uint8_t> block(static_cast<size_t>(header.contentSize));
      sized = ReadExactly(file, block.data(), static_cast<DWORD>(block.size()));
      if (!sized) {
        Trace(kFunction, __LINE__)
            .Format(L"%s 加载缓存消息文件失败，读取文件失败，%s", kTag, file_path);
        return 0;
      }
      content.Assign(block.data(), block.size());
    } catch (const std::bad_alloc&) {
      sized = false;
    }
  }
  if (!sized) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 加载缓存消息文件失败，文件头与数据校验失败，%s", kTag, file_path);
    return 0;
  }
  closer.Close();

  // The load count is written back through a handle of its own, at byte 0.
  ++header.loadCount;
  EncodeHeader(header, bytes);
  HANDLE writer = CreateFileW(file_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (writer != INVALID_HANDLE_VALUE) {
    const bool written = WriteExactly(writer, bytes, kHeaderSize);
    CloseHandle(writer);
    if (written) {
      Trace(kFunction, __LINE__)
          .Format(L"%s 写入头文件成功，当前尝试加载次数：%d，%s", kTag, header.loadCount,
                  file_path);
    }
  }

  LoadedBatch batch;
  batch.kind = header.kind;
  batch.maxMsgId = header.maxMsgId;
  int result = 0;
  if (header.kind == 1)
    result = ParseOfflineMsg(header.count, header.maxMsgId, content, &batch);
  else if (header.kind == 0)
    result = ParseOnlineMsg(header.count, header.maxMsgId, content, &batch);
  BatchSink sink;
  {
    std::lock_guard<std::mutex> guard(lock_);
    sink = sink_;
  }
  if (sink)
    sink(batch);
  return result;
}

int RcsMsgCache::ParseOnlineMsg(int count,
                                int64_t maxMsgId,
                                const kel::KelBuffer& content,
                                LoadedBatch* batch) {
  constexpr char kFunction[] = "RcsMsgCache::ParseOnlineMsg";
  Trace(kFunction, __LINE__)
      .Format(L"%s 从缓存中加载上次的在线消息，消息条数：%d，最大消息id：%I64d", kTag, count,
              static_cast<long long>(maxMsgId));
  rly_proto* publish =
      rly_proto_deserialize("ServerPublish", reinterpret_cast<const char*>(content.GetData()),
                            static_cast<int>(content.GetSize()));
  if (!publish) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 从缓存中加载上次的在线消息,但序列化失败了，消息条数：%d，最大消息id：%I64d",
                kTag, count, static_cast<long long>(maxMsgId));
    return -1;
  }
  batch->topic = rly_proto_get_string(publish, "topic", 0);
  batch->markReceived = true;
  int n = 0;
  rly_proto_get_size(publish, "messages", &n);
  if (n != count) {
    Trace(kFunction, __LINE__)
        .Format(
            L"%s 从缓存中加载上次的在线消息，但消息条数不一致，消息条数：%d，最大消息id：%"
            L"I64d，解析到的条数: %d",
            kTag, count, static_cast<long long>(maxMsgId), n);
  }
  for (int i = 0; i < n; ++i) {
    if (rly_proto* entry = rly_proto_get_proto(publish, "messages", i))
      batch->messages.push_back(entry);
  }
  Trace(kFunction, __LINE__)
      .Format(L"%s 从缓存中加载上次的在线消息，解析完成分发消息，消息条数：%d，最大消息id：%I64d",
              kTag, n, static_cast<long long>(maxMsgId));
  return 0;
}

int RcsMsgCache::ParseOfflineMsg(int count,
                                 int64_t maxMsgId,
                                 const kel::KelBuffer& content,
                                 LoadedBatch* batch) {
  constexpr char kFunction[] = "RcsMsgCache::ParseOfflineMsg";
  Trace(kFunction, __LINE__)
      .Format(L"%s 从缓存中加载上次的离线消息，消息条数：%d，最大消息id：%I64d", kTag, count,
              static_cast<long long>(maxMsgId));
  rly_proto* page =
      rly_proto_deserialize("GetMessagesResult", reinterpret_cast<const char*>(content.GetData()),
                            static_cast<int>(content.GetSize()));
  if (!page) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 从缓存中加载上次的离线消息，但序列化失败了，消息条数：%d，最大消息id：%I64d",
                kTag, count, static_cast<long long>(maxMsgId));
    return 0;
  }
  batch->topic = "SF";
  batch->markReceived = false;
  int n = 0;
  rly_proto_get_size(page, "messages", &n);
  for (int i = 0; i < n; ++i) {
    if (rly_proto* entry = rly_proto_get_proto(page, "messages", i))
      batch->messages.push_back(entry);
  }
  Trace(kFunction, __LINE__)
      .Format(L"%s 从缓存中加载上次的离线消息，解析完成，消息条数：%d，最大消息id：%I64d", kTag, n,
              static_cast<long long>(maxMsgId));
  return 0;
}

int RcsMsgCache::ClearRecvedMsgCache(int64_t upToMsgId) {
  const std::wstring folder = Folder();
  if (folder.empty())
    return 0;
  for (const std::wstring& name : ListCacheFiles(folder, false)) {
    if (MsgIdFromFileName(name.c_str()) <= upToMsgId)
      DeletePath((folder + name).c_str());
  }
  return 0;
}
