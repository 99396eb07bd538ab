// The host's view routers (Routers.h).
#include "platform/hostui/Routers.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/hostui/Recorder.h"
#include "win32/WinUser.h"

namespace kelhost {
namespace hostui {
namespace {

// Commands whose first argument points at a text field of 64 bytes.
bool CarriesText(int command) {
  return command == 233 || command == 234 || command == kCardCommandShowContact;
}

std::mutex g_outLock;
// Holds values only for commands passed to SetRouterOutValue. A missing entry reads as 0, and
// entries stay until overwritten.
std::map<int, int> g_outValues;  // guarded by g_outLock

int OutValue(int command) {
  std::lock_guard<std::mutex> hold(g_outLock);
  auto found = g_outValues.find(command);
  return found == g_outValues.end() ? 0 : found->second;
}

}  // namespace

intptr_t RecordingRouter::Execute(const RouterCommand* command) {
  if (!command)
    return 0;
  // The edits below go to this copy, so the caller's command stays unchanged while the record
  // holds values in place of pointers that may be stale once the call returns.
  RouterCommand copy = *command;
  if (type_ == kRecentContactRouterType) {
    if (command->command == 237 && command->args[0])
      copy.args[0] = *reinterpret_cast<const uint8_t*>(command->args[0]);
    if ((command->command == 238 || command->command == 239) && command->args[1]) {
      // Read once, so the int written to the caller and the recorded one agree even if
      // SetRouterOutValue runs on another thread in between.
      const int value = OutValue(command->command);
      *reinterpret_cast<int*>(command->args[1]) = value;
      copy.args[1] = value;
    }
  }
  Record(copy, 0);
  return 0;
}

void RecordingRouter::Record(const RouterCommand& command, intptr_t answer) const {
  RouterRecord record;
  record.type = type_;
  record.command = command.command;
  for (int i = 0; i < 4; ++i)
    record.args[i] = command.args[i];
  if (CarriesText(command.command)) {
    // The field may be full (no terminating zero): never read past its 64 bytes.
    if (const char* text = reinterpret_cast<const char*>(command.args[0]))
      record.text.assign(text, strnlen(text, 64));
    // The text was copied above. Keeping the pointer would hand readers an address that may no
    // longer be valid.
    record.args[0] = 0;
  }
  record.answer = answer;
  Records().Router(record);
}

CardRouter::~CardRouter() {
  DestroyCard();
}

intptr_t CardRouter::Execute(const RouterCommand* command) {
  if (!command)
    return 0;
  intptr_t answer = 0;
  if (command->command == kCardCommandCreateWindow) {
    // A repeated 544 answers the window that already lives. A new one is made only after 545 or
    // after the window was destroyed some other way.
    if (!Window()) {
      card_ = CreateWindowExW(0, kCardWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 320, 480,
                              mainWindow_, nullptr, nullptr, nullptr);
    }
    answer = reinterpret_cast<intptr_t>(Window());
  } else if (command->command == kCardCommandPageDestroyed) {
    DestroyCard();
  }
  Record(*command, answer);
  return answer;
}

// Checks the handle with IsWindow because destroying the main window also destroys its children,
// which leaves card_ set to a dead handle.
HWND CardRouter::Window() const {
  return card_ && IsWindow(card_) ? card_ : nullptr;
}

void CardRouter::DestroyCard() {
  if (HWND card = Window())
    DestroyWindow(card);
  card_ = nullptr;
}

}  // namespace hostui

void SetRouterOutValue(int command, int value) {
  std::lock_guard<std::mutex> hold(hostui::g_outLock);
  hostui::g_outValues[command] = value;
}

}  // namespace kelhost
