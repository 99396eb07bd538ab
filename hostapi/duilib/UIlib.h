// The window toolkit of the call window (DuiLib): windows whose content is a tree of
// controls built from layout XML, a paint manager per window that finds controls, sends
// notifications and filters messages, and the window base that loads its layout from a
// zip archive compiled into the program. Headless: controls hold their state (visible,
// enabled, text, sizes, colours, insets, attributes) and tests read and drive it; nothing
// is painted.
//
// Threads: every window, control and paint-manager call runs on the UI thread (the host's
// queue 1, see win32/WinUser.h), which also runs the toolkit's message loop. The program's
// main thread names its instance (CPaintManagerUI::SetInstance), creates and shows windows
// through CWindowWnd::Create and CWindowWnd::ShowWindow (handed to the UI thread, which they
// wait for; the UI thread starts with the first window when the host runtime does not run
// yet), waits in CPaintManagerUI::MessageLoop until the UI thread asks to quit
// (PostQuitMessage there), and ends the toolkit with CPaintManagerUI::Term.
//
// Ownership: a container owns its children (deleted with it); the paint manager owns the
// root it was given by AttachDialog; a window object (CWindowWnd) is its creator's, and
// OnFinalMessage is its last call, after which the toolkit no longer touches it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kel_export.h"
#include "win32/WinUser.h"

#ifndef IDOK
#define IDOK 1
#endif

namespace DuiLib {

typedef std::wstring CDuiString;

class CControlUI;
class CPaintManagerUI;

// A notification of a control (type "click" for a button click, ...).
struct TNotifyUI {
  CDuiString sType;
  CControlUI* pSender = nullptr;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Receives the notifications of a paint manager's controls (UI thread).
class KEL_IFACE INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  ~INotifyUI() = default;
};

// Sees every message of the window and its child windows before anything else (UI thread).
// Setting `handled` consumes the message; the answer is then the message's result.
class KEL_IFACE IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;

 protected:
  ~IMessageFilterUI() = default;
};

// Asked by the layout builder for an element whose name is no built-in control; answers
// a new control (owned by the builder's tree from then on) or null to skip the element.
class KEL_IFACE IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(const wchar_t* pstrClass) = 0;

 protected:
  ~IDialogBuilderCallback() = default;
};

// A control event: subscribers are called in order with the control; UI thread.
class KEL_HOST_API CEventSource {
 public:
  void operator+=(std::function<bool(void*)> subscriber);
  // Calls every subscriber; false when one answered false (the rest are still called).
  bool operator()(void* param) const;
  bool IsEmpty() const { return subscribers_.empty(); }

 private:
  std::vector<std::function<bool(void*)>> subscribers_;
};

// One control. Attributes set by layout XML or SetAttribute are kept as given and
// answered by GetAttribute; the known ones also change the control's state.
class KEL_HOST_API CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  virtual CDuiString GetClass() const;  // "Control"
  virtual CDuiString GetName() const;
  virtual void SetName(const CDuiString& name);

  CPaintManagerUI* GetManager() const { return manager_; }
  // Attaches the control (and, for a container, its children) to a manager.
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);
  CControlUI* GetParent() const { return parent_; }

  virtual bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  virtual bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  virtual CDuiString GetText() const { return text_; }
  virtual void SetText(const CDuiString& text);
  int GetFixedWidth() const { return fixedWidth_; }
  void SetFixedWidth(int width);
  int GetFixedHeight() const { return fixedHeight_; }
  void SetFixedHeight(int height);
  DWORD GetBkColor() const { return bkColor_; }
  void SetBkColor(DWORD color);
  bool IsFloat() const { return float_; }
  // Position in the window's client area; setting it raises OnSize.
  const RECT& GetPos() const { return pos_; }
  virtual void SetPos(RECT rc);

  // Sets one attribute by its layout name (name, text, visible, enabled, width, height,
  // bkcolor, pos, float, inset ...; others only kept).
  virtual void SetAttribute(const wchar_t* name, const wchar_t* value);
  // The attribute as last set, empty when never set.
  CDuiString GetAttribute(const wchar_t* name) const;

  // Clicks the control as the user would (a button then notifies "click"). UI thread.
  virtual bool Activate();

  // Raised after every position change with the control as parameter.
  CEventSource OnSize;

  // Stand-in: how many times the control asked to be repainted.
  int InvalidateCount() const { return invalidations_; }
  void Invalidate() { ++invalidations_; }

 protected:
  CPaintManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;

 private:
  CDuiString name_;
  CDuiString text_;
  bool visible_ = true;
  bool enabled_ = true;
  bool float_ = false;
  int fixedWidth_ = 0;
  int fixedHeight_ = 0;
  DWORD bkColor_ = 0;
  RECT pos_{0, 0, 0, 0};
  int invalidations_ = 0;
  std::map<CDuiString, CDuiString> attributes_;
};

// A control holding children (owned).
class KEL_HOST_API CContainerUI : public CControlUI {
 public:
  ~CContainerUI() override;
  CDuiString GetClass() const override;  // "Container"
  void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

  // Takes ownership of `control`; false for null.
  bool Add(CControlUI* control);
  int GetCount() const { return static_cast<int>(items_.size()); }
  CControlUI* GetItemAt(int index) const;
  RECT GetInset() const { return inset_; }
  void SetInset(RECT inset);

 private:
  std::vector<CControlUI*> items_;
  RECT inset_{0, 0, 0, 0};
};

class KEL_HOST_API CVerticalLayoutUI : public CContainerUI {
 public:
  CDuiString GetClass() const override;  // "VerticalLayout"
};

class KEL_HOST_API CHorizontalLayoutUI : public CContainerUI {
 public:
  CDuiString GetClass() const override;  // "HorizontalLayout"
};

class KEL_HOST_API CLabelUI : public CControlUI {
 public:
  CDuiString GetClass() const override;  // "Label"
};

class KEL_HOST_API CTextUI : public CLabelUI {
 public:
  CDuiString GetClass() const override;  // "Text"
};

// A button: Activate notifies "click" to the manager's notifiers when enabled and visible.
class KEL_HOST_API CButtonUI : public CLabelUI {
 public:
  CDuiString GetClass() const override;  // "Button"
  bool Activate() override;
};

// The paint manager of one window: its control tree, notifiers, filters, caption area,
// round corner and size box. UI thread.
class KEL_HOST_API CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // The program's instance. Main thread, before any window.
  static void SetInstance(HINSTANCE instance);
  // Runs `fn` on the UI thread and waits for it, starting the UI thread when the host
  // runtime does not run yet; false when it cannot start. Any thread.
  static bool RunOnUiThread(const std::function<void()>& fn);
  // Ends the UI thread when the toolkit started it. Main thread, after the last window.
  static void Term();
  static HINSTANCE GetInstance();
  // Waits on the calling thread (not the UI thread) until PostQuitMessage was called on the
  // UI thread. Answers the quit's exit code.
  static int MessageLoop();

  void Init(HWND window);
  HWND GetPaintWindow() const { return window_; }
  // Takes ownership of the root and attaches it.
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return root_; }
  // The first control of the tree with this name (depth first, document order); null if
  // none.
  CControlUI* FindControl(const wchar_t* name) const;

  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  void SendNotify(CControlUI* control, const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0);
  bool AddPreMessageFilter(IMessageFilterUI* filter);
  bool RemovePreMessageFilter(IMessageFilterUI* filter);
  // Asks the filters about a message; true when one consumed it (*result its answer).
  bool PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  RECT GetCaptionRect() const { return caption_; }
  void SetCaptionRect(RECT rc) { caption_ = rc; }
  SIZE GetRoundCorner() const { return roundCorner_; }
  void SetRoundCorner(int cx, int cy) { roundCorner_ = SIZE{cx, cy}; }
  RECT GetSizeBox() const { return sizeBox_; }
  void SetSizeBox(RECT rc) { sizeBox_ = rc; }
  SIZE GetInitSize() const { return initSize_; }
  void SetInitSize(int cx, int cy) { initSize_ = SIZE{cx, cy}; }
  // The window's default font (index 0): face, size and text colour as the layout gave.
  struct Font {
    CDuiString face;
    int size = 0;
    DWORD textColor = 0;
  };
  const std::vector<Font>& Fonts() const { return fonts_; }
  void AddFont(Font font) { fonts_.push_back(std::move(font)); }

 private:
  HWND window_ = nullptr;
  CControlUI* root_ = nullptr;
  std::vector<INotifyUI*> notifiers_;
  std::vector<IMessageFilterUI*> filters_;
  RECT caption_{0, 0, 0, 0};
  SIZE roundCorner_{0, 0};
  RECT sizeBox_{0, 0, 0, 0};
  SIZE initSize_{0, 0};
  std::vector<Font> fonts_;
};

// Builds a control tree from layout XML (UTF-8) into a paint manager: the window element's
// size, caption, sizebox, roundcorner and Font elements go to the manager; every other
// element becomes a control of its name (VerticalLayout, HorizontalLayout, Control, Text,
// Label, Button, Container) with its attributes, or the callback's control for any other
// name. Answers the root, owned by the caller (AttachDialog), or null for XML that does not
// parse or has no control.
class KEL_HOST_API CDialogBuilder {
 public:
  CControlUI* Create(const std::string& xml,
                     IDialogBuilderCallback* callback,
                     CPaintManagerUI* manager);
};

// A window of the window stand-in with a C++ object behind it. UI thread, except Create,
// which may be called from the main thread (it then runs on the UI thread and waits).
class KEL_HOST_API CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return window_; }
  operator HWND() const { return window_; }

  // Registers the class (once) and creates the window; null on failure.
  HWND Create(HWND parent,
              const wchar_t* name,
              DWORD style,
              DWORD exStyle,
              int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT,
              int cx = CW_USEDEFAULT,
              int cy = CW_USEDEFAULT,
              HMENU menu = nullptr);
  // Shows (with the focus when `takeFocus`) or hides; from the main thread it runs on the
  // UI thread.
  void ShowWindow(bool show = true, bool takeFocus = true);
  void Close(UINT ret = IDOK);
  // Centres the window over its owner, or within the work area of the nearest monitor when
  // it has none, kept inside that work area.
  void CenterWindow();
  // Sets the client area to cx by cy (a window of the stand-in has no frame).
  void ResizeClient(int cx = -1, int cy = -1);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

 protected:
  virtual const wchar_t* GetWindowClassName() const = 0;
  virtual const wchar_t* GetSuperClassName() const { return nullptr; }
  virtual UINT GetClassStyle() const { return 0; }
  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  // The window is gone; the toolkit no longer touches this object.
  virtual void OnFinalMessage(HWND window) { (void)window; }

  HWND window_ = nullptr;

 private:
  static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

enum UILIB_RESOURCETYPE { UILIB_FILE = 1, UILIB_ZIP, UILIB_RESOURCE, UILIB_ZIPRESOURCE };

// The window base of a layout window: on WM_CREATE it loads the skin file from the skin
// source (for UILIB_ZIPRESOURCE: the program's resource of type "ZIPRES" with
// GetResourceID, a zip archive read under GetZIPFileName; the file is the skin folder's
// GetSkinFile, else the archive's GetSkinFile), builds the tree, attaches it, registers
// the window as notifier and pre-filter, and answers 0; -1 when the skin cannot be read.
// Messages go through the pre-filters first (HandleMessage), then to the handlers below,
// then to the default procedure.
class KEL_HOST_API WindowImplBase : public CWindowWnd,
                                    public INotifyUI,
                                    public IMessageFilterUI,
                                    public IDialogBuilderCallback {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  CPaintManagerUI& PaintManager() { return m_PaintManager; }

  void Notify(TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  CControlUI* CreateControl(const wchar_t* pstrClass) override;

 protected:
  virtual CDuiString GetSkinFolder() = 0;
  virtual CDuiString GetSkinFile() = 0;
  virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }
  virtual CDuiString GetZIPFileName() const { return CDuiString(); }
  virtual const wchar_t* GetResourceID() const { return nullptr; }

  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // The toolkit's own key handling: Escape closes the window (WM_CLOSE, wParam 1) and is
  // consumed; Return is not.
  virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);

  CPaintManagerUI m_PaintManager;
};

// The layout XML of `file` in the zip archive `zip` (bytes), under `folder` when the
// archive has it there; empty when the archive or the file cannot be read.
KEL_HOST_API std::string ReadZipEntry(const std::vector<uint8_t>& zip,
                                      const std::wstring& folder,
                                      const std::wstring& file);

}  // namespace DuiLib

// Whether a window of the toolkit is maximised (by WM_SYSCOMMAND SC_MAXIMIZE through
// WindowImplBase's default handling, until SC_RESTORE). The window stand-in keeps no
// maximised state of its own, so the toolkit answers it. UI thread.
KEL_HOST_API BOOL IsZoomed(HWND window);
