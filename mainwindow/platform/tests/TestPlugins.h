// Content plug-ins for the platform's tests: each records what the platform calls on
// it, in order, into a journal the test reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mainwindow/public/IMainPlatformPlugin.h"
#include "uikernel/UIApplication.h"
#include "uikernel/UIObject.h"

namespace sidedock_test {

using Journal = std::vector<std::string>;

// What every test content plug-in does, over the interface of its content type.
template <class Base>
class TestPlugin : public Base {
 public:
  TestPlugin(std::string name, int id, int type, int placement, Journal* journal)
      : contentType(type),
        name_(std::move(name)),
        id_(id),
        placement_(placement),
        journal_(journal) {}

  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }
  int GetPluginKind() override { return 0; }
  intptr_t Notify(int msg, intptr_t, intptr_t) override {
    Note("Notify:" + std::to_string(msg));
    return msg == kel::kNotifyChatPageActivating ? reinterpret_cast<intptr_t>(recentItem) : 0;
  }
  int GetId() override { return id_; }
  void SetId(int id) override { id_ = id; }
  const wchar_t* GetKey() override { return key.c_str(); }
  const wchar_t* GetTitle() override { return L"title"; }
  int GetContentType() override { return contentType; }
  int GetPlacement() override { return placement_; }
  kel::IMainLeftSidePlugin* GetLeftSidePlugin() override { return sidePlugin; }
  void UnInitialize() override { Note("UnInitialize"); }
  void OnActivate() override { Note("OnActivate"); }
  void OnDeactivate() override { Note("OnDeactivate"); }

  int contentType;
  int refs = 0;
  std::wstring key = L"test@key";
  kel::IMainLeftSidePlugin* sidePlugin = nullptr;
  IListItemBase* recentItem = nullptr;

 protected:
  void Note(const std::string& what) {
    if (journal_)
      journal_->push_back(name_ + "." + what);
  }

 private:
  std::string name_;
  int id_;
  int placement_;
  Journal* journal_;
};

// Content type 0 (unless the test sets another): answers `page` under the container given.
class DirectUiPlugin : public TestPlugin<kel::IMainDirectUiContentPlugin> {
 public:
  DirectUiPlugin(std::string name, int id, int placement, Journal* journal)
      : TestPlugin(std::move(name), id, 0, placement, journal) {}
  // With pageLayout set, the page is made from that layout under the container on the
  // first call and answered again afterwards.
  UI::IObject* CreateContent(UI::IObject* parent) override {
    Note("CreateContent");
    createdUnder = parent;
    if (!page && !pageLayout.empty() && parent)
      page = GetUIApplication()->LoadVirtualChildWnd(parent, pageLayout.c_str(), nullptr);
    return page;
  }
  std::wstring pageLayout;
  UI::IObject* page = nullptr;
  UI::IObject* createdUnder = nullptr;
};

// Content type 1: answers `window`.
class ChildWndPlugin : public TestPlugin<kel::IMainChildWndContentPlugin> {
 public:
  ChildWndPlugin(std::string name, int id, int placement, Journal* journal)
      : TestPlugin(std::move(name), id, 1, placement, journal) {}
  HWND CreateContent(HWND parent) override {
    Note("CreateWindow");
    windowParent = parent;
    return window;
  }
  HWND window = nullptr;
  HWND windowParent = nullptr;
};

// A heap plug-in that deletes itself when its last reference goes.
class SelfDeletingPlugin : public DirectUiPlugin {
 public:
  using DirectUiPlugin::DirectUiPlugin;
  int Release() override {
    const int left = --refs;
    if (left == 0)
      delete this;
    return left;
  }
};

// A side-bar plug-in for a content plug-in of placement 1 (static-like: no counting).
class TestSidePlugin : public kel::IMainLeftSidePlugin {
 public:
  // The journal is not used (the fixture's Make hands one to every plug-in).
  TestSidePlugin(kel::IMainContentPlugin* content, Journal*) : content_(content) {}
  int AddRef() override { return 1; }
  int Release() override { return 0; }
  int GetPluginKind() override { return 4; }
  intptr_t Notify(int, intptr_t, intptr_t) override { return 0; }
  kel::IMainContentPlugin* GetContentPlugin() override { return content_; }
  int GetImageType() override { return 1; }
  void* GetImage(int) override { return nullptr; }
  void SetListItem(IListItemBase** item) override { this->item = item ? *item : nullptr; }
  void OnDetached() override { item = nullptr; }
  void QueryVisible(bool*) override {}
  void OnUnregister() override {}

  IListItemBase* item = nullptr;

 private:
  kel::IMainContentPlugin* content_;
};

// Records the events it is given; a hook runs inside each call.
class TestListener : public kel::IMainPlatformUIEventListener {
 public:
  TestListener(std::string name, Journal* journal) : name_(std::move(name)), journal_(journal) {}
  void OnPlatformUIEvent(int event, int wparam, int) override {
    journal_->push_back(name_ + ":" + std::to_string(event) + ":" + std::to_string(wparam));
    if (hook)
      hook();
  }
  std::function<void()> hook;

 private:
  std::string name_;
  Journal* journal_;
};

}  // namespace sidedock_test
