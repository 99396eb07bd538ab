/*
 * Loads each panel lazily and keeps its pointer, so later calls answer the same panel and ignore
 * their parent argument.
 */
#include "RolodeskSubPlugins.h"

#include "RolodeskModule.h"
#include "uikernel/UIApplication.h"

namespace rolodesk {

UI::IObject* LayoutPanelPlugin::CreatePanel(UI::IObject* parent) {
  if (!panel_) {
    UI::IUIApplication* app = UiApplication();
    panel_ = app ? app->LoadVirtualChildWnd(parent, layout_, nullptr) : nullptr;
  }
  return panel_;
}

const wchar_t* ContactTagPlugin::GetName() {
  return EditionFlag() ? L"Ombrel好友" : L"标签";
}

}  // namespace rolodesk
