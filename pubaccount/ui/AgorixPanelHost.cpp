/*
 * Reaches the host's objects by walking from the global framework to the data registry or the UI
 * component manager, and turns paths written the host's way into full ones. Every step tests the
 * pointer before it, so a link missing anywhere in the chain ends in null or an empty string.
 * Nothing is cached between calls, and strings are returned as copies while objects stay borrowed.
 */
#include "pubaccount/ui/AgorixPanelHost.h"

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "framework/KelFrameworkV2.h"
#include "win32/WinFile.h"
#include "win32/WinModule.h"

namespace agorixpanel {

namespace {

IKelFramework* Framework() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  return v2 ? v2->GetFrameworkV1() : nullptr;
}

// Constructing a std::string from null is undefined, so null becomes an empty string.
std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

}  // namespace

IKelOwnerInfoFriendListData* FriendListData() {
  IKelFramework* framework = Framework();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  // The registry is asked by number, and the cast gives null if the object is of another type.
  return registry ? dynamic_cast<IKelOwnerInfoFriendListData*>(registry->GetData(102)) : nullptr;
}

IKelContactInfo* ContactByUri(const std::string& accountId) {
  IKelOwnerInfoFriendListData* data = FriendListData();
  return data && !accountId.empty() ? data->GetContactByUri(accountId.c_str()) : nullptr;
}

std::string OwnerUserId() {
  IKelOwnerInfoFriendListData* data = FriendListData();
  IKelContactInfo* owner = data ? data->GetOwnerInfo() : nullptr;
  return owner ? Text(owner->GetUserId()) : std::string();
}

IKelServerConfig* ServerConfig() {
  IKelFramework* framework = Framework();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  auto* config = registry ? dynamic_cast<IKelConfigData*>(registry->GetData(101)) : nullptr;
  return config ? config->GetServerConfig() : nullptr;
}

std::string NumberPrefix() {
  IKelServerConfig* config = ServerConfig();
  return config ? Text(config->GetPlatformNumber()) : std::string();
}

std::string SearchHost() {
  IKelServerConfig* config = ServerConfig();
  return config ? Text(config->GetSearchHost()) : std::string();
}

IKelUIComponentManager* UIComponentManager() {
  IKelFramework* framework = Framework();
  return framework ? framework->GetUIComponentManager() : nullptr;
}

IKelPortraitCache* PortraitCache() {
  IKelUIComponentManager* manager = UIComponentManager();
  IKelPortraitManager* portraits = manager ? manager->GetPortraitManager() : nullptr;
  return portraits ? portraits->GetCache() : nullptr;
}

std::wstring ProgramRelativePath(const std::wstring& path) {
  std::wstring native = path;
  for (wchar_t& unit : native) {
    if (unit == L'\\')
      unit = L'/';
  }
  // A path with a drive, such as "D:\a.png", comes back as "D:/a.png" without asking for the
  // program's folder.
  if (path.find(L':') != std::wstring::npos)
    return native;
  wchar_t program[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
  // A truncated name fills the buffer and returns its full size, MAX_PATH + 1, so it is rejected
  // here.
  if (length == 0 || length > MAX_PATH)
    return std::wstring();
  std::wstring folder(program, length);
  const size_t cut = folder.find_last_of(L"\\/");
  if (cut == std::wstring::npos)
    return std::wstring();
  // The separator is kept: "C:\App\x.exe" leaves "C:\App\", ready for the relative path.
  folder.resize(cut + 1);
  return folder + native;
}

}  // namespace agorixpanel
