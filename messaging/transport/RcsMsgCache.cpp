/*
 * Stores received message batches as files, one per batch and named by its largest message id, and
 * hands them to a sink when they are loaded again. A write goes to a temporary file, is flushed
 * and then renamed; a load checks the header, raises the stored load count, parses the content and
 * calls the sink. SetCurrentUser has to choose a folder first, since without one writes fail and
 * loading or clearing the folder does nothing. lock_ covers the folder, the sink and the id
 * records, while file work and the sink call run outside it.
 */
#include "RcsMsgCache.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "basekit/Logger.h"
#include "toolkit/AbandonedTemps.h"
#include "toolkit/FileUtil.h"
#include "toolkit/UserPath.h"
#include "win32/WinFile.h"

namespace {

constexpr wchar_t kPrefix[] = L"sims_cache_";
constexpr wchar_t kSuffix[] = L".sims";
// Batches being written: ".sims_tmp_<id>_<process>_<sequence>.tmp". The name does not
// start with the prefix, so loading and clearing never take a half-written batch.
constexpr wchar_t kTempPrefix[] = L".sims_tmp_";
// The same names as the file system lists them.
constexpr std::string_view kPrefixBytes = "sims_cache_";
constexpr std::string_view kSuffixBytes = ".sims";
constexpr std::string_view kTempPrefixBytes = ".sims_tmp_";
constexpr std::string_view kTempSuffixBytes = ".tmp";
constexpr wchar_t kTag[] = L"[离线消息拉取]--消息缓存处理--";
constexpr char kUnit[] = "RcsMsgCache";
// The largest int64 value, 9223372036854775807, has 19 digits.
constexpr int kMaxUserIdDigits = 19;

kel::Logger Trace(const char* function, int line) {
  return kel::Logger(kel::kLogTrace, function, kUnit, line);
}

// Shifting the unsigned value fixes the byte order in the file whatever the machine's own order
// is: 300 is stored as 2C 01 00 00.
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
  // Goes from the highest byte down, so 2C 01 00 00 builds 0, 0, 1 and then 1 * 256 + 44 = 300.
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

// Clearing the block first gives the bytes that no field covers, such as 4 to 7, a fixed value of
// zero. The offsets are the file format and must stay equal to those in DecodeHeader, or files
// already on disk become unreadable.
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

// Only unpacks the fields; LoadRecvedMsgCache has to check version, sizes and id before using
// them.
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

// Accepts decimal digits only, so the id can bring no slash or dot into the folder path that
// SetCurrentUser builds from it.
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

bool WriteExactly(HANDLE file, const void* buffer, DWORD size) {
  DWORD written = 0;
  // A write that succeeds but stores fewer bytes than asked also counts as a failure.
  return WriteFile(file, buffer, size, &written, nullptr) && written == size;
}

// Closes a handle when the scope ends.
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  ~HandleCloser() { Close(); }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  // May be called early and again by the destructor: the handle is reset after the first close, so
  // it is not closed twice.
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE)
      CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Closes a file descriptor when the scope ends.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() { Close(); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  void Close() {
    // Descriptor 0 is valid, so -1 marks the closed state and makes a second Close do nothing.
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Reads (pread) or writes (pwrite) exactly `size` bytes at `at`; false on a failure or
// at the file's end.
template <typename Byte, typename Transfer>
bool WholeAt(Transfer transfer, int fd, Byte* bytes, size_t size, off_t at) {
  while (size > 0) {
    const ssize_t n = transfer(fd, bytes, size, at);
    // A signal interrupted the call before anything was transferred, so the same range is tried
    // again.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    // One call may move only part of the range; the pointer, the remaining size and the offset
    // advance together so the next call continues where it stopped.
    bytes += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}
// Takes an explicit offset and leaves the descriptor's own position alone, so the header can be
// rewritten at 0 after the content was read without any seek.
bool ReadAt(int fd, void* buffer, size_t size, off_t at) {
  return WholeAt(pread, fd, static_cast<uint8_t*>(buffer), size, at);
}
bool WriteAt(int fd, const void* buffer, size_t size, off_t at) {
  return WholeAt(pwrite, fd, static_cast<const uint8_t*>(buffer), size, at);
}

// The length of the run of decimal digits of `text` from `at` (at most 19 counted).
size_t DigitsAt(std::string_view text, size_t at) {
  size_t end = at;
  // Looks at up to 20 digits so that a run that is too long can be told from one of exactly 19; a
  // run of 25 stops at 20 and yields 0, which callers take as no number.
  while (end < text.size() && end - at < 20 && text[end] >= '0' && text[end] <= '9')
    ++end;
  return end - at > 19 ? 0 : end - at;
}

// Whether a name is exactly "sims_cache_<digits>.sims".
bool IsCacheFileName(std::string_view name) {
  if (name.substr(0, kPrefixBytes.size()) != kPrefixBytes)
    return false;
  const size_t digits = DigitsAt(name, kPrefixBytes.size());
  // The rest must equal the suffix, not just begin with it: "sims_cache_12.sims" passes, while
  // "sims_cache_12.sims.bak" and "sims_cache_-5.sims" do not.
  return digits > 0 && name.substr(kPrefixBytes.size() + digits) == kSuffixBytes;
}

// The writer process of a name of exactly the temporary shape
// ".sims_tmp_<id>_<process>_<sequence>.tmp" (the id may be negative); 0 otherwise.
pid_t TempWriterProcess(const char* text) {
  const std::string_view name(text);
  if (name.substr(0, kTempPrefixBytes.size()) != kTempPrefixBytes)
    return 0;
  size_t at = kTempPrefixBytes.size();
  if (at < name.size() && name[at] == '-')
    ++at;
  size_t digits = DigitsAt(name, at);
  if (digits == 0 || name.substr(at + digits, 1) != "_")
    return 0;
  at += digits + 1;
  digits = DigitsAt(name, at);
  // INT_MAX has 10 digits, so a longer process number cannot be real, and a number written by
  // std::to_wstring for a process has no leading zero.
  if (digits == 0 || digits > 10 || name[at] == '0' || name.substr(at + digits, 1) != "_")
    return 0;
  // At most 10 digits get here, so std::stoull can neither throw nor overflow; the range of pid_t
  // is checked below.
  const unsigned long long process = std::stoull(std::string(name.substr(at, digits)));
  at += digits + 1;
  digits = DigitsAt(name, at);
  if (digits == 0 || name.substr(at + digits) != kTempSuffixBytes || process > INT_MAX)
    return 0;
  return static_cast<pid_t>(process);
}

// The folder part of a path (up to its last "/", kept) and the name after it.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  // The slash stays because NoteLoaded compares this result with folder_, which SetCurrentUser
  // ends with a slash.
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}
std::wstring NameOf(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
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

// Gives a copy, so a caller can work on files without the lock while the user changes; those that
// update the records afterwards compare the copy with folder_ again.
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
    // A folder that is not empty proves userId passed IsValidUserId, so a null pointer is not
    // turned into a string here.
    userId_ = folder.empty() ? std::string() : std::string(userId);
    // The records hold ids of one folder, and ids kept from the previous user would hide files of
    // the same id in the new one. Setting the same user again keeps them, so batches already
    // handed over are not loaded twice.
    if (folder != folder_) {
      handedOver_.clear();
      refused_.clear();
      writing_.clear();
    }
    folder_ = folder;
  }
  // folder_ is already empty at this point, which turns the cache off until a valid user is set.
  if (folder.empty()) {
    Trace("RcsMsgCache::SetCurrentUser", __LINE__)
        .Format(L"%s 用户id无效或数据目录不可用，不使用消息缓存", kTag);
    return false;
  }
  return CreateDirectoryRecursive(folder.c_str());
}

// With id 42 the path is the folder followed by "sims_cache_42.sims"; without a folder it is
// empty.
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
  // The negative range reaches one further than the positive one, so its limit is 2^63 instead of
  // 2^63 - 1.
  const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
  for (; at < end && text[at] >= L'0' && text[at] <= L'9'; ++at) {
    const unsigned digit = static_cast<unsigned>(text[at] - L'0');
    // Tests before multiplying, so the product cannot pass the limit. After 922337203685477580 a
    // digit 7 compares with the same number and is taken, while a digit 8 compares with
    // 922337203685477579 and the value is held at the limit.
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  // 2^63 has no positive int64 form to negate, so INT64_MIN is returned directly.
  if (negative)
    return magnitude == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

// Sets only what the caller knows; WriteRecvedBytes fills in version, load count and sizes.
RcsMsgCache::Header RcsMsgCache::BatchHeader(int64_t maxMsgId, int count, int kind) {
  Header header;
  header.maxMsgId = maxMsgId;
  header.count = count;
  header.kind = kind;
  return header;
}

// Kind 0 makes a later load use ParseOnlineMsg, and kind 1 makes it use ParseOfflineMsg.
int RcsMsgCache::WriteOnlineMsgCache(int64_t maxMsgId, int count, const kel::KelBuffer* content) {
  if (!content)
    return -1000;
  return WriteRecvedMsgCache(BatchHeader(maxMsgId, count, 0), content);
}

int RcsMsgCache::WriteOfflineMsgCache(int64_t maxMsgId, int count, const kel::KelBuffer* content) {
  if (!content)
    return -1000;
  return WriteRecvedMsgCache(BatchHeader(maxMsgId, count, 1), content);
}

int RcsMsgCache::WriteOnlineMsgCache(int64_t maxMsgId, int count, const void* bytes, size_t size) {
  if (!bytes)
    return -1000;
  return WriteRecvedBytes(BatchHeader(maxMsgId, count, 0), static_cast<const uint8_t*>(bytes),
                          size);
}

int RcsMsgCache::WriteRecvedMsgCache(const Header& given, const kel::KelBuffer* content) {
  if (!content)
    return -1;
  return WriteRecvedBytes(given, content->GetData(), content->GetSize());
}

// Returns 0 once the file stands under its final name. Empty content gives -2; a missing folder,
// oversized content, an id already stored, or a file that cannot be created or renamed gives -3; a
// failed header write gives -4, and failed content or flush gives -5. Failures after the temporary
// file was created delete it.
int RcsMsgCache::WriteRecvedBytes(const Header& given, const uint8_t* data, size_t size) {
  constexpr char kFunction[] = "RcsMsgCache::WriteRecvedMsgCache";
  if (size == 0)
    return -2;
  const std::wstring folder = Folder();
  const std::wstring path = folder.empty() ? std::wstring() : CacheFilePath(given.maxMsgId).str();
  if (path.empty() || size > static_cast<size_t>(kMaxContentSize) || FileExists(path.c_str())) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 写入缓存消息文件失败，文件创建失败，%s", kTag, path.c_str());
    return -3;
  }

  // Keeps the names apart when two threads write the same id at once; the process number in the
  // name does the same between processes and tells TempWriterProcess who wrote it.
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
  // The caller's version, load count and sizes are replaced, so the header describes the bytes
  // written here and starts with no loads.
  Header header = given;
  header.version = 1;
  header.loadCount = 0;
  header.headerSize = kHeaderSize;
  header.contentSize = static_cast<int32_t>(size);
  uint8_t bytes[kHeaderSize];
  EncodeHeader(header, bytes);
  if (!WriteExactly(file, bytes, kHeaderSize)) {
    closer.Close();
    DeleteFileW(temp.c_str());
    Trace(kFunction, __LINE__)
        .Format(L"%s 写入缓存消息文件失败，写入头失败，%s", kTag, path.c_str());
    return -4;
  }
  // The flush comes before the rename, so the final name is not given to content that has yet to
  // reach the disk.
  if (!WriteExactly(file, data, static_cast<DWORD>(size)) || !FlushFileBuffers(file)) {
    closer.Close();
    DeleteFileW(temp.c_str());
    Trace(kFunction, __LINE__)
        .Format(L"%s 写入缓存消息文件失败，写入文件失败，%s", kTag, path.c_str());
    return -5;
  }
  // Closed before the move: under Win32 rules a file opened with only FILE_SHARE_READ cannot be
  // renamed or deleted while the handle is open.
  closer.Close();
  // The batch is handed over by the receive path of this process, so no load of the
  // folder by this process may take it once its name appears.
  const bool noted = BeginWrite(folder, given.maxMsgId);
  // Without replacing: a file of the same id that appeared meanwhile stays as it is.
  const bool placed = MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
  // The id is withdrawn only when this call added it and the move failed. If it was recorded
  // earlier, noted is false and the older record stays.
  EndWrite(folder, given.maxMsgId, placed || !noted);
  if (!placed) {
    DeleteFileW(temp.c_str());
    Trace(kFunction, __LINE__)
        .Format(L"%s 写入缓存消息文件失败，文件创建失败，%s", kTag, path.c_str());
    return -3;
  }
  return 0;
}

// Runs before the rename. handedOver_ makes LoadAllRecvedMsgCache pass over the file, and writing_
// stops it from dropping the id while the folder listing does not show the file yet. True means
// this call added the id, which the caller needs for EndWrite.
bool RcsMsgCache::BeginWrite(const std::wstring& folder, int64_t id) {
  std::lock_guard<std::mutex> guard(lock_);
  if (folder != folder_)
    return false;
  writing_.insert(id);
  return handedOver_.insert(id).second;
}

void RcsMsgCache::EndWrite(const std::wstring& folder, int64_t id, bool keep) {
  std::lock_guard<std::mutex> guard(lock_);
  // The user changed since BeginWrite, so the records now belong to another folder and were
  // cleared on the way.
  if (folder != folder_)
    return;
  // Erases one entry through the iterator, and nothing when the records were cleared in between.
  const auto writing = writing_.find(id);
  if (writing != writing_.end())
    writing_.erase(writing);
  if (!keep)
    handedOver_.erase(id);
}

// Makes later folder loads in this process skip the batch although its file stays on disk; a
// change of folder since the load began makes the note meaningless, so it is dropped.
void RcsMsgCache::NoteLoaded(const std::wstring& folder, int64_t id) {
  std::lock_guard<std::mutex> guard(lock_);
  if (folder == folder_)
    handedOver_.insert(id);
}

void RcsMsgCache::LogRefusedOnce(const wchar_t* path, const wchar_t* text) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // LoadAllRecvedMsgCache removes paths that have left the folder from refused_, so a refused
    // file that disappears and later returns is logged again.
    if (!refused_.insert(path).second)
      return;
  }
  Trace("RcsMsgCache::LoadRecvedMsgCache", __LINE__).Format(L"%s %s%s", kTag, text, path);
}

// Selects by prefix alone and serves clearing; ListLoadableFiles demands the complete name shape.
// The names are collected first so that the caller deletes nothing while the search is open.
std::vector<std::wstring> RcsMsgCache::ListCacheFiles(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE)
    return names;
  do {
    const std::wstring name = found.cFileName;
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && StartsWith(name, kPrefix))
      names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

std::vector<std::wstring> RcsMsgCache::ListLoadableFiles(const std::wstring& folder) {
  std::vector<std::wstring> names;
  DIR* dir = opendir(kel::KelString(folder).ToUTF8().c_str());
  if (!dir)
    return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    // Temporary files are expected here and passed over silently, unlike other foreign names,
    // which are logged below.
    if (name == "." || name == ".." || name.substr(0, kTempPrefixBytes.size()) == kTempPrefixBytes)
      continue;
    bool folderEntry = entry->d_type == DT_DIR;
    struct stat st;
    // Some file systems do not report the entry type, so it is asked for separately. Links are not
    // followed, so a link to a folder is not taken for a folder; one with a cache file name goes
    // on to LoadRecvedMsgCache, which refuses it.
    if (entry->d_type == DT_UNKNOWN &&
        fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      folderEntry = S_ISDIR(st.st_mode);
    if (folderEntry)
      continue;
    const std::wstring wide = kel::KelString::FromUTF8(entry->d_name).str();
    if (IsCacheFileName(name)) {
      names.push_back(wide);
      continue;
    }
    Trace("RcsMsgCache::LoadAllRecvedMsgCache", __LINE__)
        .Format(L"%s 跳过非缓存文件，%s", kTag, (folder + wide).c_str());
  }
  closedir(dir);
  return names;
}

// Loads each cache file of the folder that this process has not yet written or loaded. The result
// is 0 in all cases; failures of single files show only in the log.
int RcsMsgCache::LoadAllRecvedMsgCache() {
  const std::wstring folder = Folder();
  if (folder.empty())
    return 0;
  // A batch whose writer died mid-write never became a cache file.
  kel::RemoveAbandonedTemps(kel::KelString(folder).ToUTF8(), TempWriterProcess,
                            kel::OwnTempWrites::kMayBeUnderWay);
  // Listed first, loaded after: a load may delete its file.
  const std::vector<std::wstring> names = ListLoadableFiles(folder);
  std::vector<std::wstring> paths;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The user changed while the folder was being listed, so these names must not be matched
    // against the new user's records.
    if (folder != folder_)
      return 0;
    // The records keep only what the folder still holds (or is being written).
    std::set<int64_t> ids;
    std::set<std::wstring> listed;
    for (const std::wstring& name : names) {
      ids.insert(MsgIdFromFileName(name.c_str()));
      listed.insert(folder + name);
    }
    // Without this pruning an id whose file was deleted would stay recorded, and a new file of
    // that id from elsewhere would be skipped. Ids in writing_ stay because their file may have
    // been renamed into place after the listing was made.
    for (auto id = handedOver_.begin(); id != handedOver_.end();) {
      const bool kept = ids.count(*id) != 0 || writing_.count(*id) != 0;
      id = kept ? std::next(id) : handedOver_.erase(id);
    }
    for (auto path = refused_.begin(); path != refused_.end();)
      path = listed.count(*path) != 0 ? std::next(path) : refused_.erase(path);
    for (const std::wstring& name : names) {
      if (handedOver_.count(MsgIdFromFileName(name.c_str())) == 0)
        paths.push_back(folder + name);
    }
  }
  // Runs after the lock is released: LoadRecvedMsgCache takes lock_ itself, and a std::mutex
  // locked twice by one thread would deadlock.
  for (const std::wstring& path : paths)
    LoadRecvedMsgCache(kel::KelString(path));
  return 0;
}

// Gives 0 for a file that is refused or cannot be read, otherwise the parser's result, so -1
// arises only from online content that does not parse. Refused files stay on disk, except those
// that have used up their loads.
int RcsMsgCache::LoadRecvedMsgCache(const kel::KelString& path) {
  constexpr char kFunction[] = "RcsMsgCache::LoadRecvedMsgCache";
  const wchar_t* file_path = path.c_str();
  // Never through a link, and never waiting: a pipe opens at once and is refused below.
  const int fd = open(path.ToUTF8().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a symbolic link.
    if (errno == ELOOP)
      LogRefusedOnce(file_path, L"缓存消息文件是符号链接，不加载，");
    else
      Trace(kFunction, __LINE__)
          .Format(L"%s 加载缓存消息文件失败，文件不存在，%s", kTag, file_path);
    return 0;
  }
  FdCloser closer(fd);
  struct stat st;
  // Asks the descriptor, not the path, so type and size belong to the file that is actually read
  // even if the name is replaced meanwhile.
  if (fstat(fd, &st) != 0) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 加载缓存消息文件失败，读取文件大小失败：%s", kTag, file_path);
    return 0;
  }
  if (!S_ISREG(st.st_mode)) {
    LogRefusedOnce(file_path, L"缓存消息文件不是普通文件，不加载，");
    return 0;
  }
  uint8_t bytes[kHeaderSize];
  if (!ReadAt(fd, bytes, kHeaderSize, 0)) {
    Trace(kFunction, __LINE__).Format(L"%s 加载缓存消息文件失败，读取头失败，%s", kTag, file_path);
    return 0;
  }
  Header header = DecodeHeader(bytes);
  // Only a file this cache wrote under this name is ever changed or deleted.
  if (header.version != 1 || header.headerSize != kHeaderSize ||
      NameOf(path.str()) != kPrefix + std::to_wstring(header.maxMsgId) + kSuffix) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 加载缓存消息文件失败，文件头校验失败，%s", kTag, file_path);
    return 0;
  }
  // Limits how often a batch that is not cleared comes back. Stored counts from 0 to kMaxLoads - 1
  // still load; the attempt after that deletes the file.
  if (header.loadCount >= kMaxLoads) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 缓存消息文件已加载%d次，删除，%s", kTag, header.loadCount, file_path);
    closer.Close();
    DeletePath(file_path);
    return 0;
  }
  // The content is read once, into the block it is parsed from.
  std::unique_ptr<uint8_t[]> content;
  // A negative size becomes 0 here because the cast would turn it into a huge one; the condition
  // below then rejects it.
  const size_t size = static_cast<size_t>(header.contentSize > 0 ? header.contentSize : 0);
  // The file must be exactly header plus content: if the header states 100 bytes and only 90
  // follow, the batch is refused. A failed allocation leaves content null too and takes the same
  // exit.
  if (st.st_size - kHeaderSize == header.contentSize && header.contentSize >= 0 &&
      header.contentSize <= kMaxContentSize)
    content.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
  if (!content) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 加载缓存消息文件失败，文件头与数据校验失败，%s", kTag, file_path);
    return 0;
  }
  if (!ReadAt(fd, content.get(), size, kHeaderSize)) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 加载缓存消息文件失败，读取文件失败，%s", kTag, file_path);
    return 0;
  }

  // The load count is written back at byte 0, through the same descriptor.
  ++header.loadCount;
  // Stored before parsing, so a load that ends the process while parsing or in the sink still
  // counts towards kMaxLoads.
  EncodeHeader(header, bytes);
  // A failed write costs only the log line; the batch is still parsed and handed over.
  if (WriteAt(fd, bytes, kHeaderSize, 0)) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 写入头文件成功，当前尝试加载次数：%d，%s", kTag, header.loadCount, file_path);
  }
  closer.Close();
  // Noted before the sink runs, so a folder load started from the sink does not take this batch
  // again.
  NoteLoaded(FolderOf(path.str()), header.maxMsgId);

  LoadedBatch batch;
  batch.kind = header.kind;
  batch.maxMsgId = header.maxMsgId;
  // A kind other than 0 or 1 runs no parser and keeps this result, and the sink is still called.
  int result = 0;
  if (header.kind == 1)
    result = ParseOfflineMsg(header.count, header.maxMsgId, content.get(), size, &batch);
  else if (header.kind == 0)
    result = ParseOnlineMsg(header.count, header.maxMsgId, content.get(), size, &batch);
  // The sink is copied under the lock and called without it, so it may call back into the cache,
  // and SetBatchSink may replace it during the call.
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
  return ParseOnlineMsg(count, maxMsgId, content.GetData(), content.GetSize(), batch);
}

int RcsMsgCache::ParseOfflineMsg(int count,
                                 int64_t maxMsgId,
                                 const kel::KelBuffer& content,
                                 LoadedBatch* batch) {
  return ParseOfflineMsg(count, maxMsgId, content.GetData(), content.GetSize(), batch);
}

// Fills the batch from a "ServerPublish" message, taking the topic from the message itself. If the
// bytes do not parse it returns -1 before touching the batch.
int RcsMsgCache::ParseOnlineMsg(int count,
                                int64_t maxMsgId,
                                const uint8_t* content,
                                size_t size,
                                LoadedBatch* batch) {
  constexpr char kFunction[] = "RcsMsgCache::ParseOnlineMsg";
  Trace(kFunction, __LINE__)
      .Format(L"%s 从缓存中加载上次的在线消息，消息条数：%d，最大消息id：%I64d", kTag, count,
              static_cast<long long>(maxMsgId));
  rly_proto* publish = rly_proto_deserialize(
      "ServerPublish", reinterpret_cast<const char*>(content), static_cast<int>(size));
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
  // A mismatch is only logged, and the number found in the content decides: with 5 in the header
  // and 4 in the message, 4 entries are read.
  if (n != count) {
    Trace(kFunction, __LINE__)
        .Format(
            L"%s 从缓存中加载上次的在线消息，但消息条数不一致，消息条数：%d，最大消息id：%"
            L"I64d，解析到的条数: %d",
            kTag, count, static_cast<long long>(maxMsgId), n);
  }
  // Entries that come back null are left out, so the batch may hold fewer than n messages.
  for (int i = 0; i < n; ++i) {
    if (rly_proto* entry = rly_proto_get_proto(publish, "messages", i))
      batch->messages.push_back(entry);
  }
  Trace(kFunction, __LINE__)
      .Format(L"%s 从缓存中加载上次的在线消息，解析完成分发消息，消息条数：%d，最大消息id：%I64d",
              kTag, n, static_cast<long long>(maxMsgId));
  return 0;
}

// Fills the batch from a "GetMessagesResult" page. Unlike the online parser it returns 0 when the
// bytes do not parse, so the result alone does not tell a failure; count is used only in the log.
int RcsMsgCache::ParseOfflineMsg(int count,
                                 int64_t maxMsgId,
                                 const uint8_t* content,
                                 size_t size,
                                 LoadedBatch* batch) {
  constexpr char kFunction[] = "RcsMsgCache::ParseOfflineMsg";
  Trace(kFunction, __LINE__)
      .Format(L"%s 从缓存中加载上次的离线消息，消息条数：%d，最大消息id：%I64d", kTag, count,
              static_cast<long long>(maxMsgId));
  rly_proto* page = rly_proto_deserialize(
      "GetMessagesResult", reinterpret_cast<const char*>(content), static_cast<int>(size));
  if (!page) {
    Trace(kFunction, __LINE__)
        .Format(L"%s 从缓存中加载上次的离线消息，但序列化失败了，消息条数：%d，最大消息id：%I64d",
                kTag, count, static_cast<long long>(maxMsgId));
    return 0;
  }
  // The topic is a constant here rather than a field of the page, and markReceived is the opposite
  // of what online batches get.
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

// Called with 100 it deletes the files of ids 99 and 100 and keeps 101. The ids stay in
// handedOver_ until the next LoadAllRecvedMsgCache finds their files gone.
int RcsMsgCache::ClearRecvedMsgCache(int64_t upToMsgId) {
  const std::wstring folder = Folder();
  if (folder.empty())
    return 0;
  for (const std::wstring& name : ListCacheFiles(folder)) {
    if (MsgIdFromFileName(name.c_str()) <= upToMsgId)
      DeletePath((folder + name).c_str());
  }
  return 0;
}
