// Widgetry's popup menu (widgetry/Menu.h).
#include "widgetry/Menu.h"

namespace uik {
namespace {

class Menu : public UI::IMenu {
 public:
  bool AppendString(const wchar_t* text, int id) override { return text && id >= 0; }
  int TrackPopupMenu(UINT, int, int, HWND) override { return UI::UI_MENU_DISMISSED; }
};

}  // namespace
}  // namespace uik

UI::IMenu* LoadDefaultMenu(HWND, int) {
  return new uik::Menu;
}
