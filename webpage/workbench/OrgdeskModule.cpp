/*
 * Reaches the host through the first-generation framework and builds the workbench's addresses and
 * host messages. ServerConfig keeps the configuration object and WorkbenchUrl keeps the address
 * derived from it, so once an address is kept, a changed setting is not seen until ForgetHostData
 * clears both. The other lookups keep nothing and ask the host on each call.
 */
#include "OrgdeskModule.h"

#include <cstdio>
#include <cstring>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "toolkit/TextConv.h"
#include "uikernel/UIApplication.h"

namespace orgdesk {

namespace {

// Kept after the first lookup until ForgetHostData.
IKelConfigData* g_configData = nullptr;

// The workbench address, filled once while empty.
std::wstring& StoredWorkbenchUrl() {
  static std::wstring url;
  return url;
}

// A failed lookup or a failed cast leaves g_configData null, so the next call tries again; only a
// found object is kept.
IKelServerConfig* ServerConfig() {
  if (!g_configData) {
    IKelFramework* v1 = FrameworkV1();
    IKelDataRegistry* registry = v1 ? v1->GetDataRegistry() : nullptr;
    g_configData = registry ? dynamic_cast<IKelConfigData*>(registry->GetData(101)) : nullptr;
  }
  return g_configData ? g_configData->GetServerConfig() : nullptr;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Works on bytes, not characters: "é" in UTF-8 is C3 A9 and becomes %C3%A9. The byte must be
  // unsigned, since as a signed char C3 would be negative and c >> 4 would index before kHex.
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

IKelFramework* FrameworkV1() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  return framework ? framework->GetFrameworkV1() : nullptr;
}

UI::IUIApplication* UiApplication() {
  return GetUIApplication();
}

UI::IDUIImageBase* LoadImageByName(const wchar_t* name) {
  if (!name || !*name)
    return nullptr;
  UI::IUIApplication* app = UiApplication();
  UI::IDUIRes* res = app ? app->GetDUIRes() : nullptr;
  return res ? res->GetImageRes(name, UI::UI_RES_IMAGE) : nullptr;
}

std::wstring WorkbenchUrl() {
  std::wstring& stored = StoredWorkbenchUrl();
  if (!stored.empty())
    return stored;
  IKelServerConfig* server = ServerConfig();
  if (!server)
    return std::wstring();
  const char* configured = server->GetWorkbenchUrl();
  std::string text = configured ? configured : "";
  // A null setting was turned into an empty one above, so both lead to the built-in server.
  if (text.empty()) {
    const char* host = server->GetValue(kDefaultWorkbenchServerKey);
    if (host && *host)
      text = std::string("http://") + host + kDefaultWorkbenchPath;
  }
  stored = Utf8ToWide(text.c_str());
  return stored;
}

void ForgetHostData() {
  g_configData = nullptr;
  StoredWorkbenchUrl().clear();
}

std::string WorkbenchPageUrl(const std::string& url,
                             const std::string& token,
                             bool withToken,
                             int32_t tick) {
  std::string out = url;
  out += url.find('?') == std::string::npos ? '?' : '&';
  if (withToken) {
    out += "token=";
    out += PercentEncode(token);
    out += '&';
  }
  // The longest result, "t=-2147483648", takes 13 characters and the terminator, so it fits.
  char t[24];
  snprintf(t, sizeof t, "t=%d", static_cast<int>(tick));
  out += t;
  return out;
}

bool PostHostMessage(int targetModule, int messageId, const void* payload, size_t size) {
  IKelFramework* v1 = FrameworkV1();
  IKelMessageCenter* center = v1 ? v1->GetMessageCenter() : nullptr;
  IKelLayerRegistry* layers = v1 ? v1->GetLayerRegistry() : nullptr;
  if (!center || !layers)
    return false;
  KelMessage* message = center->AllocMessage(size, 0);
  if (!message)
    return false;
  message->layerRegistry = layers;
  message->targetModule = targetModule;
  message->messageId = messageId;
  // With size 0 the copy is skipped, so payload may then be null.
  if (size)
    std::memcpy(message->payload, payload, size);
  return center->PostMessage(2, message);
}

}  // namespace orgdesk
