// The host program: runs the host runtime on its embedded defaults (or on a
// settings file given as its argument), loads the plug-ins the settings
// list, runs its session as a list of named steps and exits. The session runs on a
// fresh temporary data folder unless one is kept (DataFolder.h).
//
// Each step prints what happened and answers whether it passed; the program
// ends with "hostmain: session ok" and exit code 0 when every step passed, else
// with "hostmain: session failed" and exit code 1. A new capability adds a step
// to kSteps, its function in a file of its own (declared in Session.h).
//
// Built also as "Ombrel.exe", the program is the desktop client instead (ClientMode.h).
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "ClientMode.h"
#include "DataFolder.h"
#include "Session.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/HostUiControl.h"

namespace {

using namespace hostmain;

std::string ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

struct Step {
  const char* name;
  bool (*run)(Session&);
};

const Step kSteps[] = {
    {"load the plug-ins of the settings", LoadPlugins},
    {"framework lookups", FrameworkLookups},
    {"queues 1 and 2 run work", QueuesRun},
    {"plug-ins share interface types", PlugInsSeeOneAnother},
    {"HTTP fetch over loopback", FetchOverLoopback},
    {"packed cache file", KeepPackedCache},
    {"pinyin search keys", PinyinSearch},
    {"plain text of display bodies through the shared tag cache", PlainTextOfDisplayBodies},
    {"messaging logon, subscription, keep-alive and logout", MessagingLogon},
    {"statistics at logon: identify and the first upload pass", StatisticsAtLogon},
    {"messaging receive: handlers, summaries, reports, usage event", MessagingReceive},
    {"messaging send: a text, a picture and a card to a second user", MessagingSend},
    {"notifications of every family", NotificationsOfEveryFamily},
    {"offline messages and read reports", OfflineMessagesAndReadReports},
    {"main window: side bar, contacts entry and its page", MainWindowAndContactsTab},
    {"toasts: placed at the work area's corner, faded in, closed by a click", ToastsOfScalora},
    {"UI configuration window: its two theme pages", UiConfigurationWindow},
    {"cloud address book: contacts tab item, list from the server, cache file", CloudAddressBook},
    {"new friends: two requests stored, their file, the unread count", NewFriendsOfBuddyin},
    {"cloud address book page: grouped list, a search, a contact added", AddressBookPanel},
    {"cloud address book: a merge ends in its finish notice and toast", AddressBookMerge},
    {"workbench page in Chromium: token load, bridge answers, ajax feature",
     WorkbenchPageInChromium},
    {"mass messages: lists from the configuration server, list view, a second user's message",
     MassListsAndMassMessage},
    {"mass messages: a text to 450 receivers, a booked message, its notification, an SMS "
     "report, a receiver search",
     MassSendScheduleAndSearch},
    {"call window: Callpane started through Paneport, a page session, its end",
     CallWindowOfPaneport},
    {"local service: Ombrelhub lists the users, hands out a token, refuses another origin",
     LocalServiceOfOmbrelhub},
    {"desktop capture: Grabkit on an Xvfb of its own, three frames, the diagnostic routine",
     DesktopCaptureOfGrabkit},
    {"enterprise address book: organisations, structure and change lists into the host tree",
     EnterpriseAddressBook},
    {"enterprise address book: a ranked search, another enterprise opened, the side-bar entry",
     EnterpriseSearchAndDirectory},
    {"file transfer: a group upload, an offline download, a transfer cancelled at logoff",
     FileTransferOfDocferry},
    {"public accounts: Agorix lists the accounts of a platform on loopback, its cache, logos "
     "and portraits, a second start, a message list as markup",
     PublicAccountsOfAgorix},
    {"public accounts: an account message through the push service into Agorix, the active "
     "message when it is read, a removal notification",
     PublicAccountMessagesOfAgorix},
    {"public accounts: opening an account, answering it with a text and a file",
     PublicAccountConversation},
    {"public accounts: the contacts tab's item, the list panel, a chat page, a message row, "
     "the details page and a complaint through the headless UI",
     PublicAccountPanels},
    {"log", ShowLog},
};

}  // namespace

int main(int argc, char** argv) {
  // Built also as "Ombrel.exe": then it is the desktop client the local service finds.
  if (hostmain::RunsAsClient())
    return hostmain::RunAsClient(argc, argv);
  kelhost::HostOptions options;
  // The session runs on the manual clock, so that timers of minutes (keep-alive)
  // pass at once; it starts at the real time.
  options.manualClock = true;
  std::string error;
  ProgramArguments arguments;
  SessionDataFolder dataFolder;
  if (!ReadProgramArguments(argc, argv, &arguments, &error) ||
      !dataFolder.Prepare(arguments, &error)) {
    fprintf(stderr, "hostmain: %s\nusage: hostmain [--keep-data <dir>] [settings.json]\n",
            error.c_str());
    printf("hostmain: session failed\n");
    return 1;
  }
  options.settingsFile = arguments.settingsFile;
  options.dataRoot = dataFolder.path();
  if (!kelhost::StartHost(options, &error)) {
    fprintf(stderr, "hostmain: %s\n", error.c_str());
    printf("hostmain: session failed\n");
    return 1;
  }
  printf("hostmain: host started (data folder %s%s)\n", kelhost::DataRoot().c_str(),
         dataFolder.temporary() ? ", made for this session" : "");
  if (!kelhost::StartHostUi(&error)) {
    fprintf(stderr, "hostmain: the host's UI side does not start: %s\n", error.c_str());
    kelhost::StopHost();
    printf("hostmain: session failed\n");
    return 1;
  }
  printf("hostmain: host main window shown\n");

  Session session;
  session.folder = ProgramFolder();
  session.framework = kel::globalFrameworkV2();
  bool ok = true;
  for (const Step& step : kSteps) {
    printf("step %s:\n", step.name);
    const bool passed = step.run(session);
    printf("step %s: %s\n", step.name, passed ? "ok" : "failed");
    ok = ok && passed;
  }
  kelhost::StopHostUi();
  const bool stopped = kelhost::StopHost();
  printf("hostmain: host stopped%s\n", stopped ? "" : " with an error");
  if (dataFolder.temporary())
    printf("hostmain: the session's data folder %s\n",
           dataFolder.Remove() ? "is removed" : "could not be removed");
  printf("hostmain: session %s\n", ok && stopped ? "ok" : "failed");
  return ok && stopped ? 0 : 1;
}
