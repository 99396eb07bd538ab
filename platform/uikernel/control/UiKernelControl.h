// Control of the headless UI kernel and Widgetry lists (libKelUiKernel.so) for the host
// program and tests: layouts, objects and list items read as they are now, and the
// user's actions (clicks, selection, hovering, drags and drops, splitter drags) raised
// as the controls would raise them. Not part of the host interface.
//
// Threads: every call may come from any thread. While the host runs, the call is
// carried out on queue 1 (the UI thread) and waited for (kelhost::RunOnQueue);
// otherwise on the calling thread, which is then the kernel's UI thread. Notifications
// reach their targets synchronously inside the call, on that thread.
// Ownership: pointers answered here are the kernel's (borrowed, like those of the
// interfaces); readers answer copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kel_export.h"
#include "uikernel/UIAnimate.h"
#include "uikernel/UIApplication.h"
#include "uikernel/UIObject.h"
#include "widgetry/ListCtrl.h"
#include "widgetry/Menu.h"
#include "widgetry/RolodeskList.h"

namespace Gdiplus {
class Image;  // win32/GdiPlus.h
}

namespace kelui {

// Layouts. A text set here replaces the file of that name (for tests); an empty text
// removes the replacement.
KEL_HOST_API void SetLayoutText(const std::wstring& name, const std::string& xml);
// The folder the layout files and the image list ("images.xml") are read from: the
// folder "uikernel" beside the library.
KEL_HOST_API std::string LayoutDirectory();
// Why the last layout load failed (empty after a success).
KEL_HOST_API std::string LastLayoutError();
// The DPI answered by GetDpi (96 at start); values outside 24..960 are refused (false).
KEL_HOST_API bool SetDpi(int dpi);

// The windowing calls the kernel makes: subclassing a window that gets a layout (so
// that message 2308 answers its root), sending notifications to windows, and showing or
// hiding the window a window-host control holds. By default
// the kernel uses the window stand-in's functions when the process has them; a test
// may put its own (null restores the default). Without a window stand-in, windows are
// not subclassed (WindowRoot answers the root) and notifications to windows are only
// recorded (TakeWindowNotices).
struct WindowingCalls {
  intptr_t (*setWindowProc)(HWND window, intptr_t procedure) = nullptr;  // answers the previous one
  LRESULT (*callWindowProc)(intptr_t procedure, HWND, UINT, WPARAM, LPARAM) = nullptr;
  LRESULT (*sendMessage)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  int (*showWindow)(HWND window, int command) = nullptr;  // SW_HIDE 0, SW_SHOW 5
  // Gives a window the size of the layout it now holds (place and z-order kept).
  int (*sizeWindow)(HWND window, int width, int height) = nullptr;
};
KEL_HOST_API void SetWindowingCalls(const WindowingCalls* calls);
// The kernel's window procedure for windows holding a layout (for a test's own
// windowing calls to dispatch to).
KEL_HOST_API LRESULT KernelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The root of the layout loaded into a window; null when none.
KEL_HOST_API UI::IObject* WindowRoot(HWND window);
// Forgets a window's layout and deletes its objects (what the window's destruction does
// when the window stand-in drives it). False when the window holds none.
KEL_HOST_API bool UnloadWindowLayout(HWND window);

// A notification that went to a window (the sender had no notify target).
struct WindowNotice {
  HWND window = nullptr;
  UI::IMessage* sender = nullptr;
  UINT code = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
// The notices since the last call, oldest first; the last 256 are kept.
KEL_HOST_API std::vector<WindowNotice> TakeWindowNotices();

// A window message handed to an object.
struct ObjectMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Objects.
struct ObjectInfo {
  std::wstring id;
  std::string kind;  // the layout element's name
  bool selfVisible = false;
  bool visible = false;  // itself and every ancestor
  RECT rect{};           // window coordinates
  int zorder = 0;
  int configFlags = 0;
  UI::IObject* parent = nullptr;
  int childCount = 0;
  UI::IMessage* notify = nullptr;
  int mapId = 0;
  bool forcePress = false;
  BYTE opacity = 255;
  int arrangeCount = 0;  // IContainer::ArrageChild calls
  int updateCount = 0;   // UpdateObject and SetVisibleAndRedraw calls
  bool showBkgColor = false;
  COLORREF bkgColor = 0;
  BYTE textureAlpha = 255;
  // Splitter.
  UI::IObject* leftControl = nullptr;
  bool draggable = false;
  int leftOffset = 0;
  // Window host.
  HWND hostWindow = nullptr;  // held window
  bool hostShown = false;
  // Window layout root.
  bool droppable = false;
  UI::IObject* pressObject = nullptr;
  UI::IObject* focusObject = nullptr;
  // Round portrait button: the portrait it shows.
  Gdiplus::Bitmap* portrait = nullptr;
  // Label: its text.
  std::wstring text;
  // Rich text: the ids of its links in order.
  std::vector<std::wstring> links;
  // Check box: its state.
  bool checked = false;
  // Text field: multi-line switch and tooltip.
  bool multiLine = false;
  std::wstring toolTip;
  // Picture control: the image it shows and whether it is stretched.
  Gdiplus::Image* image = nullptr;
  bool stretched = false;
};
// The window messages an object was handed (UI::UISendMessage), oldest first; the
// last 64 are kept.
KEL_HOST_API std::vector<ObjectMessage> TakeObjectMessages(UI::IObject* object);
// False for a null object or one that is not the kernel's.
KEL_HOST_API bool ReadObject(UI::IObject* object, ObjectInfo* info);
// The first descendant of `under` with that name (as FindDecendantUIObject).
KEL_HOST_API UI::IObject* FindObject(UI::IObject* under, const std::wstring& name);
// Children in child order, and in drawing order (by z-order, stable).
KEL_HOST_API std::vector<UI::IObject*> Children(UI::IObject* object);
KEL_HOST_API std::vector<UI::IObject*> DrawOrder(UI::IObject* object);

// List items.
struct ItemInfo {
  int64_t id = 0;
  int sortValue = 0;
  int flag = 0;
  bool visible = false;
  bool selected = false;
  bool redDot = false;
  bool forcePress = false;
  // Images by state: what SetImage or the item record gave, and whether it is an
  // HBITMAP (else an IDUIImageBase*).
  const void* images[4] = {};
  bool imageIsBitmap[4] = {};
  std::wstring key;
  std::wstring title;
  RECT rect{};  // list coordinates; empty for a hidden item
  int invalidateCount = 0;
  // Contacts list.
  int unreadCount = 0;
  std::string bizId;
  std::string mobile;
  std::string crc;
  std::wstring name;
  int groupId = 0;
  int vip = 0;
  Gdiplus::Bitmap* portrait = nullptr;
  // New-friend list (bizId, name and portrait above hold its id, name and image).
  std::wstring phrase;
  int32_t requestTime = 0;
  int actionType = 0;
  // Public-account list (bizId, name and portrait above hold its id, name and image).
  std::wstring intro;
  // Subscription list (bizId, title, portrait, sortValue and unreadCount above hold its
  // id, name, portrait, sort key and unread count): the time and last-message texts.
  std::wstring time;
  std::wstring lastMsg;
};
KEL_HOST_API bool ReadItem(UI::IListItemBase* item, ItemInfo* info);
// Items in list order.
KEL_HOST_API std::vector<UI::IListItemBase*> Items(UI::IListCtrlBase* list);
KEL_HOST_API int SortCount(UI::IListCtrlBase* list);
KEL_HOST_API int RefreshCount(UI::IListCtrlBase* list);
KEL_HOST_API int UpdateItemRectCount(UI::IListCtrlBase* list);

// Popup menus (widgetry/Menu.h). These two calls run on the calling thread (any
// thread; the menu state has its own lock).
// What the user picks in the next menu shown: an item id, or UI::UI_MENU_DISMISSED
// (also for any negative value). Used up by that menu; the menus after it are
// dismissed until the next call. An id the menu does not hold dismisses it.
KEL_HOST_API void SetNextMenuChoice(int id);
struct MenuItem {
  std::wstring text;
  int id = 0;
};
// A menu shown with TrackPopupMenu: its owner, flags, place (screen coordinates), items
// in order and what it answered.
struct ShownMenu {
  HWND owner = nullptr;
  UINT flags = 0;
  int x = 0;
  int y = 0;
  std::vector<MenuItem> items;
  int answer = 0;
};
// The menus shown since the last call, oldest first; the last 256 are kept.
KEL_HOST_API std::vector<ShownMenu> TakeShownMenus();

// Animations (uikernel/UIAnimate.h): every storyboard the kernel holds, in creation
// order, with its timelines as they are now.
struct TimelineInfo {
  int index = 0;
  double from = 0;
  double to = 0;
  int durationMs = 0;
  int easing = 0;
  int param = 0;
  double value = 0;
};
struct StoryboardInfo {
  UI::IStoryboard* storyboard = nullptr;
  int id = 0;
  UI::IAnimateCallback* callback = nullptr;
  bool started = false;
  bool running = false;
  int delayMs = 0;
  std::vector<TimelineInfo> timelines;  // the timelines set, by index
};
KEL_HOST_API std::vector<StoryboardInfo> Storyboards();

// The user's actions. Each answers what the notify target answered (0 when none).
// A notification with any code from an object.
KEL_HOST_API LRESULT RaiseNotify(UI::IObject* sender, UINT code, WPARAM wParam, LPARAM lParam);
// A click on a button-like object: code 0.
KEL_HOST_API LRESULT Click(UI::IObject* object);
// A click on a rich-text control's link: UI_RTN_LINK_CLICK with the link's unit in
// wParam. Nothing (0) when the object is no rich text or has no such link.
KEL_HOST_API LRESULT ClickLink(UI::IObject* richText, const std::wstring& linkId);
// The user selects an item: it becomes the selection and UI_LCN_SELCHANGED goes out
// with (old selection, new selection). False when the item is not the list's.
KEL_HOST_API bool SelectByUser(UI::IListCtrlBase* list, UI::IListItemBase* item);
// A click on an item: UI_LCN_CLICK with the item.
KEL_HOST_API bool ClickItem(UI::IListCtrlBase* list, UI::IListItemBase* item);
// The pointer over an item: UI_LCN_HOVERITEMCHANGED with the item.
KEL_HOST_API bool HoverItem(UI::IListCtrlBase* list, UI::IListItemBase* item);
// A drag starting on an item: UI_LCN_DRAGSTART; answers whether the target let it go on.
KEL_HOST_API bool StartDrag(UI::IListCtrlBase* list, UI::IListItemBase* item);
// A drop on `receiver`: UI_LCN_DROP from the receiving list with the record; answers
// the result word (1 unless the target refused).
KEL_HOST_API int Drop(UI::IListCtrlBase* receiver,
                      int action,
                      UI::IListItemBase* target,
                      bool after,
                      int64_t draggedId);
// The end of a drag: UI_LCN_DRAGEND with the dragged item.
KEL_HOST_API bool EndDrag(UI::IListCtrlBase* list, UI::IListItemBase* item);
// The user drags a splitter so that its left control becomes `leftWidth` wide: the
// left control and the bar move, then UI_NM_SPLITTER_MOVED goes out. False when the
// object is no splitter, has no left control or is not draggable.
KEL_HOST_API bool DragSplitter(UI::IObject* splitter, int leftWidth);

}  // namespace kelui
