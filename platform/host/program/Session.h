// The host program's session: what its steps share, the steps themselves (one file
// each, named after the step) and the helpers of the messaging steps.
//
// Every step runs on the program's main thread, never on queue 1 or 2 (it waits for
// the host's queues and for the push SDK's threads); it prints what it did and answers
// whether it passed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/KelFrameworkV2.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/plugins/ITestPlugin.h"

class IKelContactInfo;
class IKelServerConfig;
class IKelMqttClient;
namespace kelhost {
class MessagingFixture;
}

namespace hostmain {

// What the steps share; used on the main thread only.
struct Session {
  std::string folder;                        // the program's folder
  kel::KelFrameworkV2* framework = nullptr;  // the host's, borrowed
  std::vector<kelhost::LogLine> log;         // lines taken so far

  // Takes the new log lines and tells whether any holds `text`.
  bool Logged(const std::string& text);
  // The test plug-in bound as `publisher`, or null.
  ITestPluginBiz* TestPlugin(const char* publisher);
};

// The steps, in the order the session runs them. (The file transfer's step comes last
// but one: it logs the user off and on again.)
bool FileTransferOfDocferry(Session& s);
bool LoadPlugins(Session& s);
bool FrameworkLookups(Session& s);
bool QueuesRun(Session& s);
bool PlugInsSeeOneAnother(Session& s);
bool FetchOverLoopback(Session& s);
bool KeepPackedCache(Session& s);
bool PinyinSearch(Session& s);
bool PlainTextOfDisplayBodies(Session& s);
bool MessagingLogon(Session& s);
// The statistics plug-in logs the owner on at an analytics service on loopback: its
// identify and its first upload pass of the cache files.
bool StatisticsAtLogon(Session& s);
bool MessagingReceive(Session& s);
// The owner sends a text, a picture and a card through the messaging client to a second
// user on a push SDK session of its own, who reads each through the content parsers.
bool MessagingSend(Session& s);
bool NotificationsOfEveryFamily(Session& s);
bool OfflineMessagesAndReadReports(Session& s);
// The platform plug-in takes over the host's main window, the contacts tab places its
// entry in the side bar, and a click on it shows the tab's page and function items.
bool MainWindowAndContactsTab(Session& s);
// A toast asked for through the toast plug-in's publisher slides in at the work area's
// corner; a scripted click on its button is answered on queue 2 and closes it.
bool ToastsOfScalora(Session& s);
// The UI configuration window opened from the main window's button on its two theme pages.
bool UiConfigurationWindow(Session& s);
// The cloud address book's function item in the contacts tab, its list asked of an
// address-book server on loopback, the contacts it then knows and its decoded cache file.
bool CloudAddressBook(Session& s);
// Two friend requests stored through the new-friend plug-in, its decoded file and the
// unread count on the contacts tab's new-friend item.
bool NewFriendsOfBuddyin(Session& s);
// The address book's page lists the server's contacts under their initials, a search
// finds one, and a contact typed into the page's form is added on the server.
bool AddressBookPanel(Session& s);
// The address book's merge: its finish notice published to the session ends in its toast.
bool AddressBookMerge(Session& s);
// The workbench entry shows its page in headless Chromium, served on loopback; the page
// asks the page bridge and the page's ajax for data and reports what it shows.
bool WorkbenchPageInChromium(Session& s);
// The app store starts the mass-message plug-in, which fetches two lists from a
// configuration server on loopback; its panel shows the list view, and a second user's
// message to a list reaches the view, the history and the list's last message.
bool MassListsAndMassMessage(Session& s);
// The mass-message plug-in sends a text to a list of 450 members in batches (the panel's
// results, history records, statistics events, the second user's copy), books a message
// for a send time on a schedule server on loopback, takes the server's notification and
// an SMS delivery report, and searches the list's receivers.
bool MassSendScheduleAndSearch(Session& s);
// The host starts the call window's program through the control library Paneport: window
// ready, a script in the page, the page's ajax answered, its message box, a script of
// 4 MiB + 1 byte echoed back, and the window closed through its exit box.
bool CallWindowOfPaneport(Session& s);
// The local service Ombrelhub with this program running beside it as the desktop client:
// a page of the allowed origin lists the users and fetches a token, another is refused.
bool LocalServiceOfOmbrelhub(Session& s);
// The host loads Grabkit and captures an Xvfb desktop of its own: three frames while a
// second X client draws a rectangle (sizes and updated regions), then the library's
// diagnostic routine for a bounded number of frames with saving off.
bool DesktopCaptureOfGrabkit(Session& s);
// The enterprise address book fetches the user's organisations from an organisation
// service on loopback into the host's tree, applies change lists that add, move and remove
// members, and computes the device id (printed masked).
bool EnterpriseAddressBook(Session& s);
// The enterprise address book ranks a member search "zs" answered by the organisation
// service (the records of message 379 printed), lists another enterprise from the
// cross-enterprise service and opens it down to one department, and adds its entry to the
// side bar, whose click shows its page.
bool EnterpriseSearchAndDirectory(Session& s);
// The public-account plug-in starts against an account platform on loopback: the list
// request, the accounts that reach its UI side, its cache, logo and portrait files; a
// second start from the cache with the stored timestamp; a message list as markup.
bool PublicAccountsOfAgorix(Session& s);
// The user opens an account of the host's list and answers it with a formatted text and
// a file, which goes out once the host's upload ended (what the push service took).
bool PublicAccountConversation(Session& s);
// The public accounts' panels through the headless UI: the contacts tab's item, the list
// panel, a chat page, messages into the chat view and the subscription list, the details
// page and a complaint.
bool PublicAccountPanels(Session& s);
// An account message published through the push service reaches the public-account
// plug-in (history item, contact and recent-list records, the UI side printed); reading
// the conversation sends the active message, printed as the push service got it; a
// type-71 notification sent twice removes the account once.
bool PublicAccountMessagesOfAgorix(Session& s);
bool ShowLog(Session& s);

// The statistics events recorded since the last call: with the statistics plug-in loaded,
// as the analytics service received them once every cache file was uploaded (module,
// page and action packed into the code; the text holds the custom members); otherwise
// as the host's recording publishers took them.
std::vector<kelhost::MetricboxEvent> TakeStatisticsEvents(Session& s);

// What the messaging client's listeners and the session's handlers saw (written on
// queue 2, read on the main thread under `lock`).
struct MessagingEvents {
  std::mutex lock;
  std::condition_variable changed;
  int disconnects = 0;
};
extern MessagingEvents g_messaging;

// Waits up to ten seconds until `done` (asked under g_messaging.lock) holds.
bool WaitMessaging(const std::function<bool()>& done);

// Protobuf wire bytes of a length-delimited field and of a varint field (fields 1 to 15).
std::string WireText(int field, const std::string& text);
std::string WireVarint(int field, int64_t value);

// Starts the fixture's push service on loopback; prints why when it could not.
bool StartPushService(kelhost::MessagingFixture& messaging);
// The messaging client (component 3), or null with a printed reason.
IKelMqttClient* MessagingClient(Session& s);
// The server settings (configuration data 101), or null.
IKelServerConfig* ServerConfig(Session& s);
// The owner's record (configuration data 102), or null.
IKelContactInfo* OwnerInfo(Session& s);
// Logs `userId` on through `client` at the fixture's push service and prints whether
// the logon succeeded.
bool LogOn(kelhost::MessagingFixture& messaging, IKelMqttClient* client, const std::string& userId);
// Confirms the cached batches up to `lastMsgId`, logs out and waits until queue 2 is idle.
void ClearCacheAndLogOut(IKelMqttClient* client, int64_t lastMsgId);
std::string OrEmpty(const char* text);
// Prints `text` line by line, each line indented by four spaces.
void PrintLines(const std::string& text);

}  // namespace hostmain
