// What the pieces of the contacts tab share inside the library: the host and publisher
// lookups, the usage senders and the fixed-size business id field of the router
// commands.
//
// Threads: UI thread (queue 1), like everything in this library; the lookups answer
// borrowed objects (the host's or another plug-in's), or null when missing.
#pragma once

#include <cstdint>

#include "framework/KelFrameworkV2.h"
#include "toolkit/HostPublishers.h"

class IKelFramework;
namespace UI {
class IUIApplication;
class IDUIImageBase;
}  // namespace UI
namespace kel {
class IMainContentPluginManager;
}

namespace rolodesk {

// The UI kernel's application; null when the kernel is not there.
UI::IUIApplication* UiApplication();
// An image of the kernel's resources by name; null for a null or empty name or none.
UI::IDUIImageBase* LoadImageRes(const wchar_t* name);
// The first-generation framework; null when the host offers none.
IKelFramework* FrameworkV1();

// The content manager of the "MainPlatform" publisher; null when missing.
kel::IMainContentPluginManager* ContentManager();

// The host's edition switch (server configuration, data 101). The configuration object
// is kept after the first lookup until ForgetHostData.
bool EditionFlag();
void ForgetHostData();

// One event to the statistics publisher "Metricbox" (nothing when it is missing).
void SendStatisticsEvent(int code);
// The statistics and usage name of a selected function item by its id. The new friends'
// item (id 0) reports from its second selection after the library was loaded on.
void SendFunctionItemStatistics(int64_t id);

// A business id in the 64-byte field of the router commands: zero-filled, at most 63
// bytes of the text, always terminated.
struct BizIdField {
  char text[64] = {};
};
static_assert(sizeof(BizIdField) == 64, "the routers read a 64-byte field");
BizIdField MakeBizIdField(const char* bizId);

// Router types and commands.
constexpr int kRouterContactHover = 104;
constexpr int kRouterContactCard = 207;
constexpr int kCommandContactOpen = 233;
constexpr int kCommandContactHover = 234;
constexpr int kCommandCardCreate = 544;
constexpr int kCommandCardDestroy = 545;
constexpr int kCommandCardShow = 546;

// The tab's content id, also the card router's key word.
constexpr int kRolodeskContentId = -3;

}  // namespace rolodesk
