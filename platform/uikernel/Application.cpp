#include "uikernel/UIApplication.h"

KEL_PLUGIN_EXPORT UI::IUIApplication* GetUIApplication() {
  return nullptr;
}
