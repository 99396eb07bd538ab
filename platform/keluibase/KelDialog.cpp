// KelUiBase's dialog classes (hostapi/keluibase/KelDialog.h).
#include "keluibase/KelDialog.h"

#include <unordered_map>

#include "uikernel/UIApplication.h"
#include "win32/WinModule.h"

namespace {

// Gives dialog classes a popup window and routes its messages to the object. CreateDlgWindow
// registers the class, creates the window, enters it in the table and lets OnInitSkin load the
// layout; DialogProc looks the object up there for UI notifications and close requests. Destroying
// clears the object's state and its entry before the window itself goes, so late messages find no
// object. CKelDialogV2 adds dialogs that delete themselves when closed.
constexpr wchar_t kDialogClass[] = L"KelDuiDialog";

// Live dialogs by window. UI thread only. The table goes with the library: a plug-in that
// showed a dialog and is unloaded leaves nothing behind (no dialog outlives its code).
std::unordered_map<HWND, CDuiDlgBase*>& Dialogs() {
  static std::unordered_map<HWND, CDuiDlgBase*> dialogs;
  return dialogs;
}

UI::IUIApplication* UiApplication() {
  // Looks only for a kernel that is loaded already and does not load it; without one there is no
  // application and LoadDlgSkin fails.
  HMODULE kernel = GetModuleHandleW(L"KelUiKernel.dll");
  if (!kernel)
    return nullptr;
  auto entry = reinterpret_cast<PFN_GetUIApplication>(GetProcAddress(kernel, "GetUIApplication"));
  return entry ? entry() : nullptr;
}

}  // namespace

CEffSoulDlg::~CEffSoulDlg() = default;

CDuiDlgBase::CDuiDlgBase() = default;

CDuiDlgBase::~CDuiDlgBase() {
  DestroyDlgWindow();
}

LRESULT CDuiDlgBase::OnUINotify(UI::UIMSG* msg) {
  return 1;
}

bool CDuiDlgBase::OnInitSkin() {
  return false;
}

void CDuiDlgBase::OnFirstShow() {}

int CDuiDlgBase::IsTopMostOfOwner() {
  return 0;
}

void CDuiDlgBase::OnSystemClose() {
  // The two kinds end differently: a CKelDialogV2 deletes itself, any other dialog loses its
  // window and stays with its owner.
  if (auto* dialog = dynamic_cast<CKelDialogV2*>(this))
    dialog->DestroyDialog();
  else
    DestroyDlgWindow();
}

bool CDuiDlgBase::LoadDlgSkin(const wchar_t* skin) {
  UI::IUIApplication* application = UiApplication();
  UI::IDUIRes* resources = application ? application->GetDUIRes() : nullptr;
  // The layout is loaded into an existing window, so this works only after the window was created,
  // as in OnInitSkin.
  if (!skin || !hwnd_ || !resources)
    return false;
  UI::IObject* root = nullptr;
  if (!resources->LoadWindowLayout(skin, hwnd_, &root) || !root)
    return false;
  root_ = root;
  return true;
}

UI::IObject* CDuiDlgBase::GetUICtrl(UI::IObject* parent, const wchar_t* name) {
  // A null parent searches from the root of the loaded layout; before a layout is loaded that is
  // null too, and so is the answer.
  UI::IObject* under = parent ? parent : root_;
  return under && name ? under->FindDecendantUIObject(name) : nullptr;
}

bool CDuiDlgBase::CreateDlgWindow(const wchar_t* title, HWND parent) {
  if (hwnd_)
    return false;
  // Registered at each creation: a host that started again has forgotten the class
  // (registering it again while it is known fails harmlessly).
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &CDuiDlgBase::DialogProc;
  wc.lpszClassName = kDialogClass;
  RegisterClassExW(&wc);
  hwnd_ = CreateWindowExW(0, kDialogClass, title ? title : L"", WS_POPUP, 0, 0, 20, 20, parent,
                          nullptr, nullptr, nullptr);
  if (!hwnd_)
    return false;
  // Entered before OnInitSkin so that notifications during the skin's loading reach the object.
  // Messages sent while CreateWindowExW runs find no entry and get the default handling.
  Dialogs()[hwnd_] = this;
  // The base OnInitSkin answers false, so a class that does not override it never keeps a window.
  if (!OnInitSkin()) {
    DestroyDlgWindow();
    return false;
  }
  return true;
}

void CDuiDlgBase::ShowDlgWindow(int command) {
  if (!hwnd_)
    return;
  ShowWindow(hwnd_, command);
  if (!shown_ && command != SW_HIDE) {
    // Set before the hook runs, so a show from inside OnFirstShow does not call it again. Hiding
    // does not count as the first show.
    shown_ = true;
    OnFirstShow();
  }
}

void CDuiDlgBase::DestroyDlgWindow() {
  HWND window = hwnd_;
  if (!window)
    return;
  // Cleared before DestroyWindow, whose messages may lead back here: a nested call finds no window
  // and returns.
  hwnd_ = nullptr;
  root_ = nullptr;
  Dialogs().erase(window);
  DestroyWindow(window);
}

LRESULT CDuiDlgBase::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto found = Dialogs().find(window);
  CDuiDlgBase* dialog = found == Dialogs().end() ? nullptr : found->second;
  if (dialog && message == UI::UI_MSG_NOTIFY && wParam)
    return dialog->OnUINotify(reinterpret_cast<UI::UIMSG*>(wParam));
  if (dialog && (message == WM_CLOSE || (message == WM_KEYDOWN && wParam == VK_ESCAPE))) {
    dialog->OnSystemClose();
    // The dialog may have deleted itself in OnSystemClose, so nothing here touches it afterwards.
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

CKelDialogV2::CKelDialogV2() = default;

CKelDialogV2::~CKelDialogV2() = default;

bool CKelDialogV2::InitializeDialog(const wchar_t* title, HWND parent) {
  return CreateDlgWindow(title, parent);
}

void CKelDialogV2::ShowDialog(int command) {
  ShowDlgWindow(command);
}

void CKelDialogV2::SetTitle(const wchar_t* title) {
  if (GetHWND())
    SetWindowTextW(GetHWND(), title ? title : L"");
}

// Deletes the object, so it must have been created with new, and the caller may not use it after
// this call.
void CKelDialogV2::DestroyDialog() {
  DestroyDlgWindow();
  delete this;
}
