// What the pieces of the workbench plug-in share inside the library: host and publisher
// lookups, the workbench address and the address a page load uses, and host messages.
//
// Threads: UI thread (queue 1), like everything in this library. Lookups answer borrowed
// objects (the host's or another plug-in's), or null when missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/KelFrameworkV2.h"
#include "toolkit/HostPublishers.h"

class IKelFramework;
namespace UI {
class IUIApplication;
class IDUIImageBase;
}  // namespace UI

namespace orgdesk {

// The first-generation framework; null when the host offers none.
IKelFramework* FrameworkV1();
// The UI kernel's application; null when the kernel is not there.
UI::IUIApplication* UiApplication();
// An image of the kernel's resources (kind 101) by name; null when there is none.
UI::IDUIImageBase* LoadImageByName(const wchar_t* name);

// The path of the workbench page on the built-in workbench server.
constexpr char kDefaultWorkbenchPath[] = "/rcsoa/view/pc/pcIndex.jsp";
// The server setting that names the built-in workbench server ("host[:port]").
constexpr char kDefaultWorkbenchServerKey[] = "workbenchDefaultServer";

// The workbench page's address (UTF-16 units): the configured "workbenchUrl", or when
// that is empty the page on the built-in server over http. Kept once found; empty (and
// asked again next time) while the host's configuration cannot be reached or names no
// server at all.
std::wstring WorkbenchUrl();
// Lets the kept configuration and address go (the platform stops; the host's data
// objects may go with it).
void ForgetHostData();

// The address a page load uses: `url` with the query parameters "token" (the token
// percent-encoded; left out when `withToken` is false) and "t" (the tick count as a
// signed 32-bit number), joined with "?" or, when `url` already has a query, with "&".
std::string WorkbenchPageUrl(const std::string& url,
                             const std::string& token,
                             bool withToken,
                             int32_t tick);

// Posts a host message with a copy of `size` payload bytes and no extra block to
// queue 2: the message center allocates it, its first word is the layer registry.
// Nothing is posted (false) without a message center, layer registry or message.
bool PostHostMessage(int targetModule, int messageId, const void* payload, size_t size);

// The feature names of the host's usage message and the statistics event of the page.
constexpr char kUsageWorkbenchTab[] = "workbench_tab";
constexpr int kStatisticsWorkbenchTab = 0x0F010013;

}  // namespace orgdesk
