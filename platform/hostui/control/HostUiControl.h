// Control of the host's UI side (libkelhostui.so) for the host program and tests: it
// starts and stops the host main window, the UI component manager and the host's UI
// publishers ("AppStore", "Theme", "Addrbook", "Browser", "AVChat"), and reads what the plug-ins
// asked of them. Not part of the host interface: system code never includes this header.
//
// Threads: every call may come from any thread that is not one of the host's loops,
// except where said. StartHostUi and StopHostUi build and tear down on queue 1 (the UI
// thread) and wait for it (kelhost::RunOnQueue); called on queue 1 they run at once.
// The readers answer copies, made under a lock, so they may run while the UI thread
// records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kel_export.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "win32/WinTypes.h"

class IRolodeskPlugin;

namespace kelhost {

// The title of the host main window.
constexpr const wchar_t* kHostMainWindowTitle = L"Ombrel";
// The layout of the host main window (the UI kernel's layout files).
constexpr const wchar_t* kHostMainWindowLayout = L"MainWindow";

// The colours the "Theme" publisher answers.
constexpr DWORD kThemePanelBackColor = 0x00F7F2EE;  // COLORREF 0x00BBGGRR
constexpr BYTE kThemeTextureOpacity = 204;

// The host address book's sub-plug-in of the contacts tab ("Addrbook").
constexpr int kHostAddrbookId = 5;
constexpr const wchar_t* kHostAddrbookName = L"通讯录";

// The view routers the component manager answers.
constexpr int kRecentContactRouterType = 104;  // FindComponent(104, null)
constexpr int kContactCardRouterType = 207;    // CreateComponent(207, key)
// Commands of the card router.
constexpr int kCardCommandCreateWindow = 544;  // answers the card's child window
constexpr int kCardCommandPageDestroyed = 545;
constexpr int kCardCommandShowContact = 546;  // args[0]: the business id text (64 bytes)

// Starts the host's UI side on the running host: the main window with its layout, the
// UI component manager (answered by IKelFramework::GetUIComponentManager from then on)
// and the publishers "AppStore", "Theme", "Addrbook", "Browser" and "AVChat". False with a message
// in *error when no host runs, the UI side already runs, or the main window cannot be built
// (nothing stays started then).
KEL_HOST_API bool StartHostUi(std::string* error = nullptr);
// Stops it: the publishers and the component manager are withdrawn from the host, the
// card windows and the main window destroyed, the records dropped. Plug-ins must have
// let go of what they borrowed (the main-window platform uninitialised) before.
// Nothing happens when it does not run.
KEL_HOST_API void StopHostUi();
KEL_HOST_API bool IsHostUiRunning();

// The host main window, or null when the UI side does not run.
KEL_HOST_API HWND HostMainWindow();
// What the host hands the main-window platform's Initialize: the main window and the
// objects of its layout (borrowed from the UI kernel while the UI side runs). All null
// when the UI side does not run.
KEL_HOST_API kel::MainPlatformUIInfo HostMainPlatformInfo();

// One command a view router executed, as the router copied it: the payload text of the
// commands that carry one (233, 234, 546: the bytes at args[0], up to the first zero and
// at most 64) with args[0] left 0, else the four arguments as they came; and what
// Execute answered (a window handle for 544).
struct RouterRecord {
  int type = 0;
  int command = 0;
  std::string text;
  intptr_t args[4] = {};
  intptr_t answer = 0;
};
// The commands executed since the last call, in order (empty when the UI side does not
// run). At most the last 1024 are kept.
KEL_HOST_API std::vector<RouterRecord> TakeRouterRecords();
// The recent-contact router's out-values: commands 238 and 239 write the value set for
// them (0 unless set) to the int that args[1] points at, and record that value as
// args[1]; command 237 records the byte args[0] points at as args[0].
KEL_HOST_API void SetRouterOutValue(int command, int value);
// The card routers made by CreateComponent(207, ...) and not released.
KEL_HOST_API size_t CardRouterCount();
// The live card window of the card router made last that holds one; else null.
KEL_HOST_API HWND CardWindow();

// Portraits: a contact's portrait becomes known (a bitmap of that size, named after the
// id). Lookups of other ids answer the default portrait.
KEL_HOST_API void SetKnownPortrait(const std::string& id, int width, int height);
// The name of the default portrait's bitmap.
constexpr const wchar_t* kDefaultPortraitName = L"portrait.default";
struct PortraitLookup {
  std::string id;
  std::string crc;
  int type = 0;
  bool known = false;  // false: answered the default portrait
};
KEL_HOST_API std::vector<PortraitLookup> TakePortraitLookups();

// Images of the image loader: an image becomes known under a key (a bitmap of that
// size, named after the key); unknown keys answer null.
KEL_HOST_API void SetLoaderImage(const std::string& key, int width, int height);
struct ImageLookup {
  std::string key;
  bool found = false;
};
KEL_HOST_API std::vector<ImageLookup> TakeImageLookups();

// One call a plug-in made on a host UI publisher or on the address book's sub-plug-in:
// publisher "AppStore", "Theme", "Addrbook", "Addrbook.plugin" or "AVChat"; the
// operation's name; its numeric arguments. "AVChat" records each
// "CommandCheckAVHasOpen" it answered, with the command's flag byte as args[0].
struct PublisherCall {
  std::string publisher;
  std::string operation;
  intptr_t args[3] = {};
};
KEL_HOST_API std::vector<PublisherCall> TakePublisherCalls();

// What the "Browser" publisher was asked: operation "OpenUrl" or "OpenWithArgs" with the
// address (UTF-8; an empty address opens nothing and is not recorded), or
// "ShowBrowser" with its mode. Oldest first; at most the last 1024 are kept.
struct BrowserRecord {
  std::string operation;
  std::string url;
  int mode = 0;
};
KEL_HOST_API std::vector<BrowserRecord> TakeBrowserRecords();

// Whether an audio/video call window is open: what "AVChat" answers to
// CommandCheckAVHasOpen (status word 1 when open, else 0). Closed when the UI side
// starts.
KEL_HOST_API void SetAVCallOpen(bool open);

// A message the plug-ins sent or posted to the host main window with the number
// kMainWindowCommandMessage (2305): its wParam, and its lParam as a number, except that
// for kMainWindowItemCommand the lParam points at a word holding a side-bar item: then
// `word` is that word (copied during the call) and lParam is left 0.
constexpr UINT kMainWindowCommandMessage = 2305;
constexpr WPARAM kMainWindowItemCommand = 0x0919963D;
struct MainWindowMessageRecord {
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  intptr_t word = 0;
};
KEL_HOST_API std::vector<MainWindowMessageRecord> TakeMainWindowMessages();

// The address book's sub-plug-in ("Addrbook" answers it); the host's for the process.
KEL_HOST_API IRolodeskPlugin* HostAddrbookPlugin();

}  // namespace kelhost
