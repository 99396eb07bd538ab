// The step of the new-friend plug-in Buddyin: two friend requests stored through its biz
// publisher on queue 2, the user's "RCS_Buddyin.dat" decoded, and the unread count on
// the contacts tab's "新的好友" item.
#include <cstdio>
#include <string>

#include "Session.h"
#include "data/KelData.h"
#include "mainwindow/public/IBuddyinBiz.h"
#include "mainwindow/public/IBuddyinUI.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "mainwindow/public/IRolodeskPlugin.h"
#include "mainwindow/public/IRolodeskUI.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "widgetry/RolodeskList.h"

namespace hostmain {

// Passes when the decoded file names both users and the contacts tab shows two unread requests.
// The two interface calls on queue 1 and the storing on queue 2 depend on this order: set up,
// store, wait, read, tear down.
bool NewFriendsOfBuddyin(Session& s) {
  auto* biz = FindBizPublisher<IBuddyinBiz>("Buddyin");
  auto* ui = FindUIPublisher<IBuddyinUI>("Buddyin");
  auto* platform = dynamic_cast<kel::IMainPlatformUI*>(s.framework->GetUIPublisher("MainPlatform"));
  auto* rolodesk = dynamic_cast<IRolodeskUI*>(s.framework->GetUIPublisher("Rolodesk"));
  if (!biz || !ui || !platform || !rolodesk) {
    printf("  the new friends (\"Buddyin\"), the platform or the contacts tab is not loaded\n");
    return false;
  }
  // Lives until the function returns, so the pointer handed to Initialize stays valid past
  // UnInitialize.
  const kel::MainPlatformUIInfo info = kelhost::HostMainPlatformInfo();
  kelhost::RunOnQueue(1, [&] {
    platform->Initialize(&info);
    rolodesk->Initialize();
  });

  kelhost::RunOnQueue(2, [biz] {
    BuddyinData first;
    first.userID = "30001";
    first.mobileNo = "13900000001";
    first.name = "张三";
    first.phrase = "我是张三 &amp; 想加你为好友";
    first.actionType = "3";
    first.requestTime = 1700000000;
    // Copying keeps actionType "3"; the other five fields are overwritten, so the two requests
    // differ in user id.
    BuddyinData second = first;
    second.userID = "30002";
    second.mobileNo = "13900000002";
    second.name = "李四";
    second.phrase = "你好";
    second.requestTime = 1700000100;
    // Both records are locals of this lambda, so their addresses hold just for the length of these
    // calls.
    biz->UpdateBuddyin(&first);
    biz->UpdateBuddyin(&second);
  });
  // The file and the count are read after the queues have settled, so work that the updates passed
  // on is not missed.
  kelhost::WaitIdle();

  IKelContactInfo* owner = OwnerInfo(s);
  const std::string userId = owner ? OrEmpty(owner->GetUserId()) : std::string();
  const std::wstring path = GetAccountDataPath(userId.c_str()) + L"RCS_Buddyin.dat";
  const std::wstring text = LoadCompressedTextFile(path);
  printf("  RCS_Buddyin.dat of user %s, decoded:\n", userId.c_str());
  PrintLines(WideToUtf8(text.c_str()));

  // Stays -1 when the list or its item is not found, which the output keeps apart from a real
  // count of 0.
  int unread = -1;
  std::wstring itemName;
  kelhost::RunOnQueue(1, [&] {
    UI::IObject* pages = platform->GetContentPluginManager()->GetDirectUiContainer();
    UI::IObject* listObject = pages ? pages->FindDecendantUIObject(L"RolodeskList") : nullptr;
    auto* list = UI::QueryUIInterface<UI::IRolodeskList>(listObject);
    UI::IRolodeskFunctionItem* item = list ? list->FindFunctionItem(kRolodeskIdBuddyin) : nullptr;
    if (item)
      unread = item->GetUnreadCount();
    IRolodeskPlugin* plugin = ui->GetContactPlugin();
    // Copied into a wstring while still on queue 1, so the printing below does not touch the
    // plug-in.
    itemName = plugin && plugin->GetName() ? plugin->GetName() : L"";
  });
  printf("  contacts tab item \"%s\": unread count %d\n", WideToUtf8(itemName.c_str()).c_str(),
         unread);

  // Taken down in the reverse order of the set-up; the text and the count are already held in
  // locals.
  kelhost::RunOnQueue(1, [&] {
    rolodesk->UnInitialize();
    platform->UnInitialize();
  });
  kelhost::WaitIdle();
  // The closing quote is part of the search, so an id such as "300012" would not pass for "30001".
  return text.find(L"userID=\"30001\"") != std::wstring::npos &&
         text.find(L"userID=\"30002\"") != std::wstring::npos && unread == 2;
}

}  // namespace hostmain
