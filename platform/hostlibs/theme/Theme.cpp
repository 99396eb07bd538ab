// The theme library stand-in: the two UI-configuration plug-ins "ombrel@imagetheme" and
// "ombrel@colortheme" (hostlibs/MainUiConfigPlugin.h), each with a page made from its own
// layout of the UI kernel, hidden when another page replaces it. They do what
// control/ThemeControl.h sets and record what they were asked. UI thread only.
#include <cstdio>
#include <cwchar>

#include "hostlibs/MainUiConfigPlugin.h"
#include "kel_export.h"
#include "platform/hostlibs/theme/control/ThemeControl.h"
#include "uikernel/UIApplication.h"

namespace {

kelthemes::ThemeControl& Control() {
  static kelthemes::ThemeControl control;
  return control;
}

const char* const kNames[kelthemes::kPluginCount] = {"image", "color"};
const wchar_t* const kTitles[kelthemes::kPluginCount] = {L"图片主题", L"颜色主题"};

class ThemePlugin : public kel::IMainUiConfigPlugin {
 public:
  explicit ThemePlugin(int index) : index_(index) {}
  virtual ~ThemePlugin() = default;

  int AddRef() override {
    Record("AddRef");
    return ++Control().references[index_];
  }
  int Release() override {
    Record("Release");
    return --Control().references[index_];
  }
  void ReservedSlot2() override {}
  int Notify(int msg, int, int) override {
    char text[32];
    std::snprintf(text, sizeof(text), "Notify %x", static_cast<unsigned>(msg));
    Record(text);
    return msg == kel::kUiConfigNotifyQueryClose ? Control().queryCloseAnswer[index_] : 0;
  }
  int GetId() override { return kelthemes::kPluginIds[index_]; }
  void ReservedSlot5() override {}
  const wchar_t* GetTitle() override { return kTitles[index_]; }
  void SetPluginList(void* entryList) override {
    Record("SetPluginList");
    Control().pluginList[index_] = entryList;
  }
  HBITMAP GetImage(int state) override {
    // Distinct handles per plug-in and state; nothing draws them.
    return reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(0x7E000 + index_ * 16 + (state & 3)));
  }
  UI::IObject* CreatePage(UI::IObject* container) override {
    Record("CreatePage");
    if (Control().failCreatePage[index_] || !container)
      return nullptr;
    UI::IUIApplication* application = GetUIApplication();
    UI::IObject* page = application ? application->LoadVirtualChildWnd(
                                          container, kelthemes::kPageLayouts[index_], nullptr)
                                    : nullptr;
    if (page) {
      ++Control().livePages[index_];
      page_ = page;
    }
    return page;
  }
  void DestroyPage(UI::IObject* page) override {
    Record("DestroyPage");
    UI::IUIApplication* application = GetUIApplication();
    if (page && application && application->UnloadVirtualChildWnd(page))
      --Control().livePages[index_];
    if (page == page_)
      page_ = nullptr;
  }
  void OnActivate() override { Record("OnActivate"); }
  // The platform shows the page it activates; the page it replaces is hidden here.
  void OnDeactivate() override {
    Record("OnDeactivate");
    if (page_)
      page_->SetVisible(false, true);
  }

 private:
  void Record(const char* operation) {
    Control().calls.push_back(std::string(kNames[index_]) + "." + operation);
  }

  int index_;
  UI::IObject* page_ = nullptr;  // its page while the window lives
};

ThemePlugin& Plugin(int index) {
  static ThemePlugin plugins[kelthemes::kPluginCount] = {ThemePlugin(0), ThemePlugin(1)};
  return plugins[index];
}

}  // namespace

KEL_PLUGIN_EXPORT kel::IMainUiConfigPlugin* LoadMainUiConfigPlugin(const wchar_t* key) {
  if (!key)
    return nullptr;
  if (std::wcscmp(key, kel::kImageThemeKey) == 0)
    return &Plugin(0);
  if (std::wcscmp(key, kel::kColorThemeKey) == 0)
    return &Plugin(1);
  return nullptr;
}

KEL_PLUGIN_EXPORT kelthemes::ThemeControl* ThemeStandInControl() {
  return &Control();
}
