/*
 * Finds the host's data objects by number through one kept framework pointer, and adds the
 * host:port and bundle path helpers. Lookups go framework, registry, object, and a missing link
 * ends them with null. Storing a framework clears the cached objects, so later calls search the
 * new one.
 */
#include "HostDataAccess.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "toolkit/TextConv.h"

namespace {

std::atomic<IKelFramework*> g_framework{nullptr};
// Set from null to the host's object only; cleared when another framework is kept.
std::atomic<IKelConfigData*> g_configData{nullptr};
std::atomic<IKelOwnerInfoFriendListData*> g_ownerData{nullptr};

// The answer is untyped: callers apply dynamic_cast, so an object of another type under that
// number also ends up null.
IKelData* FindData(int id) {
  IKelFramework* framework = g_framework.load(std::memory_order_acquire);
  if (!framework)
    return nullptr;
  IKelDataRegistry* registry = framework->GetDataRegistry();
  return registry ? registry->GetData(id) : nullptr;
}

}  // namespace

void KeepFramework(IKelFramework* framework) {
  g_framework.store(framework, std::memory_order_release);
  g_configData.store(nullptr, std::memory_order_release);
  g_ownerData.store(nullptr, std::memory_order_release);
}

IKelFramework* KeptFramework() {
  return g_framework.load(std::memory_order_acquire);
}

// Only a found object is cached. A null answer is not kept, so an object the host registers later
// is still found by the next call.
IKelConfigData* GetConfigData() {
  if (IKelConfigData* cached = g_configData.load(std::memory_order_acquire))
    return cached;
  auto* data = dynamic_cast<IKelConfigData*>(FindData(101));
  if (data)
    g_configData.store(data, std::memory_order_release);
  return data;
}

IKelRuntimeInfo* GetRuntimeInfo() {
  auto* data = dynamic_cast<IKelRuntmData*>(FindData(105));
  return data ? data->GetRuntimeInfo() : nullptr;
}

IKelContactInfo* GetOwnerInfo() {
  IKelOwnerInfoFriendListData* data = g_ownerData.load(std::memory_order_acquire);
  if (!data) {
    data = dynamic_cast<IKelOwnerInfoFriendListData*>(FindData(102));
    if (!data)
      return nullptr;
    g_ownerData.store(data, std::memory_order_release);
  }
  return data->GetOwnerInfo();
}

kel::KelString GetClientEpid() {
  IKelConfigData* config = GetConfigData();
  IKelClientConfig* client = config ? config->GetClientConfig() : nullptr;
  const char* epid = client ? client->GetEpid() : nullptr;
  return epid ? kel::KelString::FromUTF8(epid) : kel::KelString();
}

bool SplitHostPort(const char* text, std::string* host, int* port) {
  if (!text)
    return false;
  const char* colon = std::strchr(text, ':');
  if (!colon)
    return false;
  // strtol stops at the first non-digit: "broker:1883/x" gives 1883 and "broker:" gives 0.
  long value = std::strtol(colon + 1, nullptr, 10);
  if (value > INT_MAX)
    value = INT_MAX;
  else if (value < INT_MIN)
    value = INT_MIN;
  if (host)
    host->assign(text, static_cast<size_t>(colon - text));
  if (port)
    *port = static_cast<int>(value);
  return true;
}

wchar_t* BuildExeFolderPath(wchar_t* buffer) {
  if (!buffer)
    return buffer;
  buffer[0] = L'\0';
  std::vector<char> link(4096);
  ssize_t length = readlink("/proc/self/exe", link.data(), link.size());
  // readlink adds no terminator and cuts a long path silently, so a completely filled buffer
  // counts as cut.
  if (length <= 0 || static_cast<size_t>(length) >= link.size())
    return buffer;
  std::wstring path = Utf8StringToWide(std::string(link.data(), static_cast<size_t>(length)));
  size_t slash = path.rfind(L'/');
  if (slash == std::wstring::npos)
    return buffer;
  // The slash stays: "/opt/app/bin" becomes "/opt/app/", then "/opt/app/net/scripts.bundle".
  path.erase(slash + 1);
  path += L"net/scripts.bundle";
  // 259 characters still fit, since the terminating zero takes the last of the 260 units.
  if (path.size() >= kExeFolderPathUnits)
    return buffer;
  std::wmemcpy(buffer, path.c_str(), path.size() + 1);
  return buffer;
}
