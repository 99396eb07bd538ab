// The host's view routers: the recent-contact router (type 104), which only records what
// it is told, and the contact-card router (type 207), which owns the card window its
// command 544 answers.
//
// Threads: UI thread (queue 1) only. Ownership: the component manager owns the routers;
// a router copies what a command carries (Recorder.h) and never keeps the caller's
// pointers.
#pragma once

#include "framework/IKelUIComponentManager.h"
#include "win32/WinTypes.h"

namespace kelhost {
namespace hostui {

// The window class of card windows (registered by StartHostUi).
constexpr const wchar_t* kCardWindowClass = L"OmbrelContactCard";

class RecordingRouter : public IBizUiRouter {
 public:
  explicit RecordingRouter(int type) : type_(type) {}
  intptr_t Execute(const RouterCommand* command) override;

 protected:
  // Records the command with the answer.
  void Record(const RouterCommand& command, intptr_t answer) const;

 private:
  const int type_;
};

// The contact card: 544 makes the card window (a hidden child of the main window) when
// none lives and answers it; 545 (the page that held it went away) destroys it.
class CardRouter : public RecordingRouter {
 public:
  explicit CardRouter(HWND mainWindow) : RecordingRouter(207), mainWindow_(mainWindow) {}
  // Destroys the card window.
  ~CardRouter() override;
  intptr_t Execute(const RouterCommand* command) override;
  // The card window while it lives, else null.
  HWND Window() const;

 private:
  void DestroyCard();

  HWND mainWindow_;
  HWND card_ = nullptr;
};

}  // namespace hostui
}  // namespace kelhost
