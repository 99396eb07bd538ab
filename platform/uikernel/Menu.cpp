// Widgetry's popup menu (widgetry/Menu.h) and its control functions: a test decides
// what the user picks and reads the menus shown.
#include "widgetry/Menu.h"

#include <deque>
#include <mutex>
#include <utility>

#include "platform/uikernel/control/UiKernelControl.h"

namespace uik {
namespace {

constexpr size_t kMaxShownMenus = 256;

// What the control functions set and read; any thread, under the lock.
struct MenuState {
  std::mutex lock;
  int nextChoice = UI::UI_MENU_DISMISSED;
  std::deque<kelui::ShownMenu> shown;
};

MenuState& State() {
  static MenuState* state = new MenuState;  // never destroyed: menus may outlive statics
  return *state;
}

class Menu : public UI::IMenu {
 public:
  bool AppendString(const wchar_t* text, int id) override {
    if (!text || id < 0)
      return false;
    items_.push_back({text, id});
    return true;
  }

  int TrackPopupMenu(UINT flags, int x, int y, HWND owner) override {
    MenuState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    const int choice = state.nextChoice;
    state.nextChoice = UI::UI_MENU_DISMISSED;
    int answer = UI::UI_MENU_DISMISSED;
    for (const kelui::MenuItem& item : items_) {
      if (item.id == choice) {
        answer = choice;
        break;
      }
    }
    if (state.shown.size() == kMaxShownMenus)
      state.shown.pop_front();
    state.shown.push_back({owner, flags, x, y, items_, answer});
    return answer;
  }

 private:
  std::vector<kelui::MenuItem> items_;
};

}  // namespace
}  // namespace uik

UI::IMenu* LoadDefaultMenu(HWND, int) {
  return new uik::Menu;
}

namespace kelui {

void SetNextMenuChoice(int id) {
  uik::MenuState& state = uik::State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.nextChoice = id < 0 ? UI::UI_MENU_DISMISSED : id;
}

std::vector<ShownMenu> TakeShownMenus() {
  uik::MenuState& state = uik::State();
  std::lock_guard<std::mutex> guard(state.lock);
  std::vector<ShownMenu> out(state.shown.begin(), state.shown.end());
  state.shown.clear();
  return out;
}

}  // namespace kelui
