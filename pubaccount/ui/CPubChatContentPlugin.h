// The main platform's content plug-in of one public account's chat: one per recent-
// contact item that stands for a public account (and one for the subscription item
// while a subscription chat is open). Its page is a CAgorixRecentChatPanel, made on
// the first CreateContent. AgorixUI makes it for an item (CreateChatPage), registers
// it with the content manager, stores it as the item's data, adds a reference and
// installs it as the item's destroy callback; OpenChatPage gives it the account and
// activates it.
//
// Threads: UI thread (queue 1) only.
// Ownership: the plug-in is on the heap and counts references: the content manager
// holds one while it is registered and AgorixUI adds one; Release to 0 deletes it.
// When its item is destroyed it closes itself and is deleted whatever its count
// (OnListItemDestroy). It borrows its item and owns its panel.
#pragma once

#include <memory>
#include <string>

#include "mainwindow/public/IMainPlatformPlugin.h"
#include "widgetry/RecentContactList.h"

class CAgorixRecentChatPanel;

class CPubChatContentPlugin : public kel::IMainDirectUiContentPlugin,
                              public UI::IListitemDestroyCallback {
 public:
  explicit CPubChatContentPlugin(IListItemBase* item);
  ~CPubChatContentPlugin() override;
  CPubChatContentPlugin(const CPubChatContentPlugin&) = delete;
  CPubChatContentPlugin& operator=(const CPubChatContentPlugin&) = delete;

  // kel::IMainPlatformPluginBase.
  int AddRef() override;
  // Deletes the plug-in when the count reaches 0 (then answers 0).
  int Release() override;
  int GetPluginKind() override;
  // kel::kNotifyChatPageActivating answers the bound item; anything else null.
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override;
  // kel::IMainContentPlugin: no id, key or title of its own.
  int GetId() override;
  void SetId(int id) override;
  const wchar_t* GetKey() override;
  const wchar_t* GetTitle() override;
  int GetContentType() override;
  int GetPlacement() override;
  kel::IMainLeftSidePlugin* GetLeftSidePlugin() override;
  // Closes the chat and deletes the page (when there is one).
  void UnInitialize() override;
  void OnActivate() override;
  void OnDeactivate() override;
  // kel::IMainDirectUiContentPlugin: the page's root, made (and bound to the item and
  // account) on the first call; null for a null parent or a page that did not load.
  UI::IObject* CreateContent(UI::IObject* parent) override;

  // UI::IListitemDestroyCallback: the item is going: Close, UnInitialize, then the
  // plug-in deletes itself.
  void OnListItemDestroy(IListItemBase* item) override;

  // Activates the plug-in on the "MainPlatform" content manager and embeds the page's
  // chat view again when the page exists.
  void Activate();
  // Closes the page on the content manager and takes the plug-in out of its
  // registered list (no Release).
  void Close();
  // Copies of the account id and type (UTF-8) the page binds to.
  void SetAccount(const std::string& accountId, const std::string& accountType);

  CAgorixRecentChatPanel* Panel() { return panel_.get(); }
  IListItemBase* Item() { return item_; }
  const std::string& AccountId() const { return accountId_; }
  const std::string& AccountType() const { return accountType_; }

 private:
  IListItemBase* item_;  // borrowed
  std::unique_ptr<CAgorixRecentChatPanel> panel_;
  int refCount_ = 0;
  std::string accountId_;
  std::string accountType_;
};
