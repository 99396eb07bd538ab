// Key functions of the kernel's interfaces, so that their type information lives in
// this library only (see kel_export.h).
#include "uikernel/UIAnimate.h"
#include "uikernel/UIApplication.h"
#include "uikernel/UIObject.h"
#include "widgetry/Button.h"
#include "widgetry/CheckButton.h"
#include "widgetry/CirclePortraitButton.h"
#include "widgetry/Edit.h"
#include "widgetry/Label.h"
#include "widgetry/ListCtrl.h"
#include "widgetry/Menu.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "widgetry/PictureCtrl.h"
#include "widgetry/RcsAddressBookList.h"
#include "widgetry/RcsAgorixList.h"
#include "widgetry/RcsBuddyinList.h"
#include "widgetry/RcsSubscriptionsMsgList.h"
#include "widgetry/RecentContactList.h"
#include "widgetry/RichText.h"
#include "widgetry/RolodeskList.h"

namespace UI {

// A class's type information and virtual table are emitted where its key function, the first
// virtual one that is neither inline nor pure, is defined. Moving one of these bodies into a
// header would emit them in each library that uses it. An interface added with a destructor
// declared this way needs its definition here, or linking fails.
IMessage::~IMessage() = default;
// The default for a class that handles no messages: 0, with the message left as it was.
LRESULT IMessage::ProcessUIMessage(UIMSG*, int) {
  return 0;
}
// Null means the interface is not offered. ObjectT overrides this to answer its container facet,
// and its panel facet for the kinds Panel and Window.
void* IMessage::QueryInterface(const GUID&) {
  return nullptr;
}
// Defaulting outside the class keeps the destructor non-inline; defaulted within the class it
// would be inline and could not be the key function.
IObject::~IObject() = default;
// ObjectT inherits this facet and IPanel, so both destructors run whenever a kernel object goes.
IContainer::~IContainer() = default;
IPanel::~IPanel() = default;
ISplitterBar::~ISplitterBar() = default;
IWindowHost::~IWindowHost() = default;
IWindowBase::~IWindowBase() = default;
IDUIImageBase::~IDUIImageBase() = default;
IDUIRes::~IDUIRes() = default;
IUIApplication::~IUIApplication() = default;
IListItemBase::~IListItemBase() = default;
IListCtrlBase::~IListCtrlBase() = default;
IOfficeMainLeftSideAppPluginList::~IOfficeMainLeftSideAppPluginList() = default;
IRolodeskFunctionItem::~IRolodeskFunctionItem() = default;
IRolodeskContactItem::~IRolodeskContactItem() = default;
IRolodeskList::~IRolodeskList() = default;
IRcsBuddyinListItem::~IRcsBuddyinListItem() = default;
IRcsBuddyinList::~IRcsBuddyinList() = default;
IMenu::~IMenu() = default;
ICirclePortraitButton::~ICirclePortraitButton() = default;
IAnimateCallback::~IAnimateCallback() = default;
IStoryboard::~IStoryboard() = default;
IAnimate::~IAnimate() = default;
ILabel::~ILabel() = default;
IButton::~IButton() = default;
IEdit::~IEdit() = default;
IRcsAddressListItem::~IRcsAddressListItem() = default;
IRcsAddressBookList::~IRcsAddressBookList() = default;
IRichTextLinkUnit::~IRichTextLinkUnit() = default;
IRichText::~IRichText() = default;
IListitemDestroyCallback::~IListitemDestroyCallback() = default;
IUnreadMessageCountCallback::~IUnreadMessageCountCallback() = default;
IRecentContactItem::~IRecentContactItem() = default;
IRecentContactList::~IRecentContactList() = default;
IRcsAgorixListItem::~IRcsAgorixListItem() = default;
IRcsAgorixList::~IRcsAgorixList() = default;
ICheckButton::~ICheckButton() = default;
IPictureCtrl::~IPictureCtrl() = default;
IRcsSubscriptionsMsgListItem::~IRcsSubscriptionsMsgListItem() = default;
IRcsSubscriptionsMsgList::~IRcsSubscriptionsMsgList() = default;

}  // namespace UI
