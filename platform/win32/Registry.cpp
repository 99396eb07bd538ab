// Registry values of HKEY_CURRENT_USER, kept in a JSON file.
//
// The file looks like this (string types hold UTF-8 text, other types hex bytes):
//   {"HKEY_CURRENT_USER": {"SOFTWARE\\Vorant\\Quillon":
//       {"UserPathV5": {"type": "REG_SZ", "data": "/home/u/Documents/Quillon/"}}}}
// Members other than "HKEY_CURRENT_USER" are kept as they are when the file is rewritten.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include <json/json.h>

#include "platform/win32/Win32Internal.h"
#include "platform/win32/control/Win32Control.h"
#include "toolkit/AbandonedTemps.h"
#include "toolkit/AsciiCase.h"
#include "win32/WinReg.h"
#include "win32/WinText.h"

namespace kel::win32 {
namespace {

constexpr const char* kRootMember = "HKEY_CURRENT_USER";
constexpr LONG kErrorBadPathname = 161;  // ERROR_BAD_PATHNAME

// All store access goes through this lock: one read-modify-write at a time in this
// process. Another process writing at the same moment may win over our change (the last
// rename wins), but the file is never torn.
std::mutex g_storeMutex;
std::string g_storePath;    // guarded by g_storeMutex
Json::Value g_memoryStore;  // the store when no file is set; guarded by g_storeMutex
std::atomic<uint64_t> g_tempCounter{0};
std::string g_sweptPath;  // the store whose folder was swept of leftovers; g_storeMutex

// Deeper nesting than this makes a store corrupt (the stand-in itself writes depth 4).
constexpr int kMaxNesting = 64;

enum class LoadState { kOk, kMissing, kCorrupt, kUnreadable };

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ;
}

const char* TypeName(DWORD type) {
  switch (type) {
    case REG_NONE:
      return "REG_NONE";
    case REG_SZ:
      return "REG_SZ";
    case REG_EXPAND_SZ:
      return "REG_EXPAND_SZ";
    case REG_BINARY:
      return "REG_BINARY";
    case REG_DWORD:
      return "REG_DWORD";
    case REG_MULTI_SZ:
      return "REG_MULTI_SZ";
    case REG_QWORD:
      return "REG_QWORD";
    default:
      return nullptr;
  }
}

bool ParseType(const Json::Value& value, DWORD* type) {
  if (value.isUInt()) {
    *type = value.asUInt();
    return true;
  }
  if (!value.isString())
    return false;
  for (DWORD t :
       {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD}) {
    if (value.asString() == TypeName(t)) {
      *type = t;
      return true;
    }
  }
  return false;
}

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

bool FromHex(const std::string& hex, std::string* bytes) {
  if (hex.size() % 2)
    return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigitValue(hex[i]);
    int lo = HexDigitValue(hex[i + 1]);
    if (hi < 0 || lo < 0)
      return false;
    bytes->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiToLower(a[i]) != AsciiToLower(b[i]))
      return false;
  }
  return true;
}

// "below" is a key strictly below "key" (key name, "\", more).
bool IsBelow(const std::string& below, const std::string& key) {
  if (key.empty())
    return !below.empty();
  return below.size() > key.size() + 1 && below[key.size()] == '\\' &&
         SameName(below.substr(0, key.size()), key);
}

// The member of `object` whose name equals `name` without regard to ASCII case.
std::string FindMember(const Json::Value& object, const std::string& name, bool* found) {
  for (const auto& member : object.getMemberNames()) {
    if (SameName(member, name)) {
      *found = true;
      return member;
    }
  }
  *found = false;
  return name;
}

// A key name as the store keeps it: components separated by one "\", one trailing "\"
// dropped. False for a name with an empty component (leading "\" or "\\").
bool NormaliseKeyName(const std::string& raw, std::string* out) {
  std::string name = raw;
  if (!name.empty() && name.back() == '\\')
    name.pop_back();
  if (!name.empty() && (name.front() == '\\' || name.find("\\\\") != std::string::npos))
    return false;
  *out = name;
  return true;
}

// The value entries must have the shape the stand-in writes; anything else makes the
// whole store corrupt (kept aside before the next write).
bool WellFormed(const Json::Value& root) {
  if (!root.isObject())
    return false;
  if (!root.isMember(kRootMember))
    return true;
  const Json::Value& keys = root[kRootMember];
  if (!keys.isObject())
    return false;
  for (const auto& keyName : keys.getMemberNames()) {
    const Json::Value& values = keys[keyName];
    if (!values.isObject())
      return false;
    for (const auto& valueName : values.getMemberNames()) {
      const Json::Value& entry = values[valueName];
      DWORD type;
      if (!entry.isObject() || !ParseType(entry["type"], &type) || !entry["data"].isString())
        return false;
      std::string bytes;
      if (!IsStringType(type) && !FromHex(entry["data"].asString(), &bytes))
        return false;
    }
  }
  return true;
}

// The new file of a write is "<store file>.tmp.<pid>.<n>" beside the store.
std::string TempPrefix(const std::string& storeName) {
  return storeName + ".tmp.";
}

bool AllDigits(const std::string& text, size_t from, size_t to) {
  if (from >= to || to - from > 19)
    return false;
  for (size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
  }
  return true;
}

// The process id of a name of exactly the shape "<store file>.tmp.<pid>.<n>"; 0 otherwise.
pid_t TempOwner(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0)
    return 0;
  size_t dot = name.find('.', prefix.size());
  if (dot == std::string::npos || !AllDigits(name, prefix.size(), dot) ||
      !AllDigits(name, dot + 1, name.size()) || name[prefix.size()] == '0')
    return 0;
  unsigned long long pid = std::stoull(name.substr(prefix.size(), dot - prefix.size()));
  return pid > 0x7FFFFFFF ? 0 : static_cast<pid_t>(pid);
}

// Removes the new files that writers of this store left behind when they were killed
// mid-write: names of exactly the temporary shape whose writer is gone (see
// toolkit/AbandonedTemps.h; no write of this process is under way while the store lock
// is held). Called with the store lock held; failures are ignored.
void SweepLeftoverTemps() {
  std::filesystem::path store(g_storePath);
  std::string folder = store.has_parent_path() ? store.parent_path().string() : ".";
  std::string prefix = TempPrefix(store.filename().string());
  kel::RemoveAbandonedTemps(
      folder, [&prefix](const char* name) { return TempOwner(name, prefix); },
      kel::OwnTempWrites::kNoneUnderWay);
}

// Sweeps the store's folder once for each store path this process uses.
void SweepOnce() {
  if (g_sweptPath == g_storePath)
    return;
  g_sweptPath = g_storePath;
  SweepLeftoverTemps();
}

// Reads the store; *root is an empty object unless the state is kOk.
LoadState LoadStore(Json::Value* root) {
  *root = Json::Value(Json::objectValue);
  if (g_storePath.empty()) {
    if (g_memoryStore.isObject())
      *root = g_memoryStore;
    return LoadState::kOk;
  }
  SweepOnce();
  int fd = open(g_storePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? LoadState::kMissing : LoadState::kUnreadable;
  std::string text;
  char buffer[8192];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      close(fd);
      return LoadState::kUnreadable;
    }
    if (n == 0)
      break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = true;
  builder["stackLimit"] = kMaxNesting;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors) ||
        !WellFormed(parsed))
      return LoadState::kCorrupt;
  } catch (const std::exception&) {
    // The reader throws where a document is nested too deep.
    return LoadState::kCorrupt;
  }
  *root = parsed;
  return LoadState::kOk;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Keeps a corrupt store aside under the first free name "<file>.corrupt[.N]".
bool KeepCorruptStoreAside() {
  for (int i = 0; i < 1000; ++i) {
    std::string aside =
        g_storePath + ".corrupt" + (i == 0 ? std::string() : "." + std::to_string(i));
    if (renameat2(AT_FDCWD, g_storePath.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    if (errno == ENOENT)
      return true;  // gone meanwhile: nothing left to keep
    if (errno != EEXIST)
      return false;
  }
  return false;
}

// Writes the store after a change; `state` is what LoadStore answered for the store the
// change was made on. Answers a Win32 error code.
LONG SaveStore(const Json::Value& root, LoadState state) {
  if (g_storePath.empty()) {
    g_memoryStore = root;
    return ERROR_SUCCESS;
  }
  if (state == LoadState::kUnreadable)
    return ERROR_ACCESS_DENIED;
  if (state == LoadState::kCorrupt && !KeepCorruptStoreAside())
    return ERROR_BADDB;
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(g_storePath).parent_path();
  if (!parent.empty())
    std::filesystem::create_directories(parent, ec);
  SweepLeftoverTemps();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  writer["emitUTF8"] = true;
  std::string text = Json::writeString(writer, root) + "\n";
  // A name left by an earlier process (with the same id) is passed over, not fatal.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = g_storePath + ".tmp." + std::to_string(getpid()) + "." +
           std::to_string(g_tempCounter.fetch_add(1));
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST)
      return static_cast<LONG>(Win32ErrorFromErrno(errno));
  }
  if (fd < 0)
    return ERROR_FILE_EXISTS;
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  int error = errno;
  close(fd);
  if (!ok) {
    unlink(temp.c_str());
    return static_cast<LONG>(Win32ErrorFromErrno(error));
  }
  DWORD replaced = ReplaceFileAtomically(temp, g_storePath, false);
  if (replaced != ERROR_SUCCESS) {
    unlink(temp.c_str());
    return static_cast<LONG>(replaced);
  }
  return ERROR_SUCCESS;
}

bool KeyExists(const Json::Value& root, const std::string& key) {
  if (key.empty())
    return true;  // HKEY_CURRENT_USER itself
  const Json::Value& keys = root[kRootMember];
  if (!keys.isObject())
    return false;
  for (const auto& name : keys.getMemberNames()) {
    if (SameName(name, key) || IsBelow(name, key))
      return true;
  }
  return false;
}

// The value entry of key/name, or null.
const Json::Value* FindValue(const Json::Value& root,
                             const std::string& key,
                             const std::string& name) {
  const Json::Value& keys = root[kRootMember];
  if (!keys.isObject())
    return nullptr;
  bool found = false;
  std::string keyMember = FindMember(keys, key, &found);
  if (!found)
    return nullptr;
  const Json::Value& values = keys[keyMember];
  std::string valueMember = FindMember(values, name, &found);
  return found ? &values[valueMember] : nullptr;
}

// Creates the key's entry when missing (under the spelling already stored, if any).
Json::Value& KeyEntry(Json::Value* root, const std::string& key) {
  Json::Value& keys = (*root)[kRootMember];
  if (!keys.isObject())
    keys = Json::Value(Json::objectValue);
  bool found = false;
  std::string member = FindMember(keys, key, &found);
  Json::Value& entry = keys[member];
  if (!entry.isObject())
    entry = Json::Value(Json::objectValue);
  return entry;
}

void PutValue(Json::Value* root,
              const std::string& key,
              const std::string& name,
              DWORD type,
              const std::string& data) {
  Json::Value& values = KeyEntry(root, key);
  bool found = false;
  std::string member = FindMember(values, name, &found);
  Json::Value entry(Json::objectValue);
  const char* typeName = TypeName(type);
  entry["type"] = typeName ? Json::Value(typeName) : Json::Value(type);
  entry["data"] = IsStringType(type) ? data : ToHex(data);
  values[member] = entry;
}

// --- Open keys -----------------------------------------------------------------------

struct OpenKey {
  std::string name;  // UTF-8, below HKEY_CURRENT_USER; empty: the root itself
  REGSAM access;
};

std::mutex g_keysMutex;
std::map<uintptr_t, OpenKey> g_openKeys;  // guarded by g_keysMutex
uintptr_t g_nextKey = 0x1000;             // guarded by g_keysMutex

bool LookupKey(HKEY key, OpenKey* out) {
  if (key == HKEY_CURRENT_USER) {
    *out = OpenKey{std::string(), KEY_ALL_ACCESS};
    return true;
  }
  std::lock_guard<std::mutex> lock(g_keysMutex);
  auto it = g_openKeys.find(reinterpret_cast<uintptr_t>(key));
  if (it == g_openKeys.end())
    return false;
  *out = it->second;
  return true;
}

std::string WideName(const wchar_t* name) {
  return name ? NativePath(name) : std::string();
}

bool ControlKeyName(const std::wstring& key, std::string* out) {
  return NormaliseKeyName(Utf16ToUtf8(key), out) && !out->empty();
}

}  // namespace

void SetRegistryStorePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_storeMutex);
  g_storePath = path;
}

std::string RegistryStorePath() {
  std::lock_guard<std::mutex> lock(g_storeMutex);
  return g_storePath;
}

bool RegistryCreateKey(const std::wstring& key) {
  std::string name;
  if (!ControlKeyName(key, &name))
    return false;
  std::lock_guard<std::mutex> lock(g_storeMutex);
  Json::Value root;
  LoadState state = LoadStore(&root);
  KeyEntry(&root, name);
  return SaveStore(root, state) == ERROR_SUCCESS;
}

bool RegistryDeleteKey(const std::wstring& key) {
  std::string name;
  if (!ControlKeyName(key, &name))
    return false;
  std::lock_guard<std::mutex> lock(g_storeMutex);
  Json::Value root;
  LoadState state = LoadStore(&root);
  Json::Value& keys = root[kRootMember];
  if (!keys.isObject())
    keys = Json::Value(Json::objectValue);
  for (const auto& member : keys.getMemberNames()) {
    if (SameName(member, name) || IsBelow(member, name))
      keys.removeMember(member);
  }
  return SaveStore(root, state) == ERROR_SUCCESS;
}

bool RegistrySetValue(const std::wstring& key,
                      const std::wstring& name,
                      DWORD type,
                      const std::string& data) {
  std::string keyName;
  if (!ControlKeyName(key, &keyName))
    return false;
  std::lock_guard<std::mutex> lock(g_storeMutex);
  Json::Value root;
  LoadState state = LoadStore(&root);
  // String data is kept as well-formed UTF-8.
  PutValue(&root, keyName, Utf16ToUtf8(name), type,
           IsStringType(type) ? Utf16ToUtf8(Utf8ToUtf16(data)) : data);
  return SaveStore(root, state) == ERROR_SUCCESS;
}

bool RegistrySetValues(const std::vector<RegistryValueItem>& values) {
  if (values.empty())
    return true;
  std::vector<std::string> keyNames(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    if (!ControlKeyName(values[i].key, &keyNames[i]))
      return false;
  }
  std::lock_guard<std::mutex> lock(g_storeMutex);
  Json::Value root;
  LoadState state = LoadStore(&root);
  for (size_t i = 0; i < values.size(); ++i) {
    const RegistryValueItem& item = values[i];
    PutValue(&root, keyNames[i], Utf16ToUtf8(item.name), item.type,
             IsStringType(item.type) ? Utf16ToUtf8(Utf8ToUtf16(item.data)) : item.data);
  }
  return SaveStore(root, state) == ERROR_SUCCESS;
}

bool RegistryGetValue(const std::wstring& key,
                      const std::wstring& name,
                      DWORD* type,
                      std::string* data) {
  std::string keyName;
  if (!ControlKeyName(key, &keyName))
    return false;
  std::lock_guard<std::mutex> lock(g_storeMutex);
  Json::Value root;
  LoadStore(&root);
  const Json::Value* entry = FindValue(root, keyName, Utf16ToUtf8(name));
  if (!entry)
    return false;
  DWORD t = REG_NONE;
  ParseType((*entry)["type"], &t);
  if (type)
    *type = t;
  if (data) {
    std::string text = (*entry)["data"].asString();
    if (IsStringType(t))
      *data = text;
    else
      FromHex(text, data);
  }
  return true;
}

bool RegistryClear() {
  std::lock_guard<std::mutex> lock(g_storeMutex);
  Json::Value root;
  LoadState state = LoadStore(&root);
  root.removeMember(kRootMember);
  return SaveStore(root, state) == ERROR_SUCCESS;
}

}  // namespace kel::win32

using kel::win32::OpenKey;

LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM desired, HKEY* result) {
  if (!result)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  LONG classesRc = ERROR_SUCCESS;
  if (kel::win32::ClassesRootOpen(key, subKey, desired, result, &classesRc))
    return classesRc;
  OpenKey base;
  if (!kel::win32::LookupKey(key, &base))
    return ERROR_INVALID_HANDLE;
  std::string sub;
  if (!kel::win32::NormaliseKeyName(kel::win32::WideName(subKey), &sub))
    return kel::win32::kErrorBadPathname;
  std::string name = base.name.empty() ? sub : (sub.empty() ? base.name : base.name + "\\" + sub);
  {
    std::lock_guard<std::mutex> lock(kel::win32::g_storeMutex);
    Json::Value root;
    kel::win32::LoadStore(&root);
    if (!kel::win32::KeyExists(root, name))
      return ERROR_FILE_NOT_FOUND;
  }
  std::lock_guard<std::mutex> lock(kel::win32::g_keysMutex);
  uintptr_t value = kel::win32::g_nextKey;
  kel::win32::g_nextKey += 4;
  kel::win32::g_openKeys.emplace(value, OpenKey{name, desired});
  *result = reinterpret_cast<HKEY>(value);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key,
                      const wchar_t* name,
                      DWORD* reserved,
                      DWORD* type,
                      BYTE* data,
                      DWORD* dataSize) {
  LONG classesRc = ERROR_SUCCESS;
  if (kel::win32::ClassesRootQuery(key, name, type, data, dataSize, &classesRc))
    return classesRc;
  OpenKey open;
  if (!kel::win32::LookupKey(key, &open))
    return ERROR_INVALID_HANDLE;
  if (!(open.access & KEY_QUERY_VALUE))
    return ERROR_ACCESS_DENIED;
  if (data && !dataSize)
    return ERROR_INVALID_PARAMETER;
  DWORD valueType = REG_NONE;
  std::string bytes;
  {
    std::lock_guard<std::mutex> lock(kel::win32::g_storeMutex);
    Json::Value root;
    kel::win32::LoadStore(&root);
    if (!kel::win32::KeyExists(root, open.name))
      return ERROR_KEY_DELETED;
    const Json::Value* entry = kel::win32::FindValue(root, open.name, kel::win32::WideName(name));
    if (!entry)
      return ERROR_FILE_NOT_FOUND;
    kel::win32::ParseType((*entry)["type"], &valueType);
    std::string text = (*entry)["data"].asString();
    if (kel::win32::IsStringType(valueType)) {
      std::wstring units = kel::win32::Utf8ToUtf16(text);
      units.push_back(L'\0');
      bytes.assign(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
    } else {
      kel::win32::FromHex(text, &bytes);
    }
  }
  if (type)
    *type = valueType;
  if (bytes.size() > 0xFFFFFFFFu)
    return ERROR_MORE_DATA;
  DWORD needed = static_cast<DWORD>(bytes.size());
  if (!data) {
    if (dataSize)
      *dataSize = needed;
    return ERROR_SUCCESS;
  }
  if (*dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  *dataSize = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key,
                    const wchar_t* name,
                    DWORD reserved,
                    DWORD type,
                    const BYTE* data,
                    DWORD size) {
  LONG classesRc = ERROR_SUCCESS;
  if (kel::win32::ClassesRootSet(key, &classesRc))
    return classesRc;
  OpenKey open;
  if (!kel::win32::LookupKey(key, &open))
    return ERROR_INVALID_HANDLE;
  if (!(open.access & KEY_SET_VALUE))
    return ERROR_ACCESS_DENIED;
  if (!data && size > 0)
    return ERROR_INVALID_PARAMETER;
  std::string stored;
  if (kel::win32::IsStringType(type)) {
    size_t count = size / sizeof(wchar_t);
    std::wstring units(count, L'\0');
    if (count > 0)
      std::memcpy(&units[0], data, count * sizeof(wchar_t));
    if (!units.empty() && units.back() == L'\0')
      units.pop_back();
    stored = kel::win32::Utf16ToUtf8(units);
  } else if (size > 0) {
    stored.assign(reinterpret_cast<const char*>(data), size);
  }
  std::lock_guard<std::mutex> lock(kel::win32::g_storeMutex);
  Json::Value root;
  kel::win32::LoadState state = kel::win32::LoadStore(&root);
  if (!open.name.empty() && !kel::win32::KeyExists(root, open.name))
    return ERROR_KEY_DELETED;
  kel::win32::PutValue(&root, open.name, kel::win32::WideName(name), type, stored);
  return kel::win32::SaveStore(root, state);
}

LONG RegCloseKey(HKEY key) {
  LONG classesRc = ERROR_SUCCESS;
  if (kel::win32::ClassesRootClose(key, &classesRc))
    return classesRc;
  if (key == HKEY_CURRENT_USER)
    return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(kel::win32::g_keysMutex);
  return kel::win32::g_openKeys.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS
                                                                        : ERROR_INVALID_HANDLE;
}
