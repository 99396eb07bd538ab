#include "pubaccount/ui/CAgorixReportDlg.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "pubaccount/biz/AgorixAccountRequests.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/ui/AgorixUiSupport.h"
#include "widgetry/CheckButton.h"
#include "widgetry/Edit.h"
#include "win32/WinUser.h"

namespace {

// The dialogs alive now; touched on the UI thread only.
std::vector<CAgorixReportDlg*>& LiveDialogs() {
  static std::vector<CAgorixReportDlg*> dialogs;
  return dialogs;
}

bool IsBlank(wchar_t unit) {
  return unit == L' ' || unit == L'\t' || unit == L'\r' || unit == L'\n' || unit == L'\v' ||
         unit == L'\f' || unit == 0x3000;
}

std::wstring Trimmed(const wchar_t* text) {
  std::wstring value = text ? text : L"";
  size_t begin = 0;
  while (begin < value.size() && IsBlank(value[begin]))
    ++begin;
  size_t end = value.size();
  while (end > begin && IsBlank(value[end - 1]))
    --end;
  return value.substr(begin, end - begin);
}

}  // namespace

const CAgorixReportDlg::Reason CAgorixReportDlg::kReasons[5] = {
    {L"CheckButton_Harass_AD", L",骚扰,广告"},
    {L"CheckButton_Porn_Reaction", L",色情,反动"},
    {L"CheckButton_Fraud", L",诈骗"},
    {L"CheckButton_Others", L",其他"},
    {L"CheckButton_MaliciousURL", L",恶意网址"},
};

CAgorixReportDlg::CAgorixReportDlg(const std::wstring& accountId) : accountId_(accountId) {
  LiveDialogs().push_back(this);
}

CAgorixReportDlg::~CAgorixReportDlg() {
  std::vector<CAgorixReportDlg*>& dialogs = LiveDialogs();
  dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
}

std::vector<CAgorixReportDlg*> CAgorixReportDlg::OpenDialogs() {
  return LiveDialogs();
}

CAgorixReportDlg* CAgorixReportDlg::Open(const std::wstring& accountId) {
  auto* dialog = new CAgorixReportDlg(accountId);
  if (!dialog->CreateEx(L"Agorix.Report.Dlg", L"举报", nullptr, WS_POPUP, WS_EX_LEFT)) {
    delete dialog;
    return nullptr;
  }
  dialog->FindControls();
  dialog->CenterOnMonitor();
  ShowWindow(dialog->GetHWND(), SW_SHOW);
  return dialog;
}

void CAgorixReportDlg::FindControls() {
  minButton_ = FindControl(L"btn_min");
  closeButton_ = FindControl(L"btn_close");
  nameLabel_ = FindControl(L"Label_AgorixName");  // looked up, never written
  for (size_t i = 0; i < 5; ++i)
    reasonBoxes_[i] = FindControl(kReasons[i].control);
  description_ = FindControl(L"MultilineEdit_Description");
  okButton_ = FindControl(L"btn_ok");
  cancelButton_ = FindControl(L"btn_cancle");
}

LRESULT CAgorixReportDlg::OnUiNotify(WPARAM wParam, LPARAM lParam) {
  auto* msg = reinterpret_cast<UI::UIMSG*>(wParam);
  if (!msg || msg->message != UI::UI_MSG_NOTIFY || msg->code != 0 || !msg->sender)
    return 0;
  UI::IMessage* sender = msg->sender;
  if ((closeButton_ && sender == closeButton_) || (cancelButton_ && sender == cancelButton_)) {
    Close();
  } else if (okButton_ && sender == okButton_) {
    Submit();
  } else if (minButton_ && sender == minButton_) {
    PostMessageW(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  }
  return 0;
}

agorix::TReportAgorixData CAgorixReportDlg::BuildReport() {
  agorix::TReportAgorixData report;
  report.accountId = accountId_;
  std::wstring reasons;
  for (size_t i = 0; i < 5; ++i) {
    auto* box = UI::QueryUIInterface<UI::ICheckButton>(reasonBoxes_[i]);
    if (box && box->GetCheck())
      reasons += kReasons[i].text;
  }
  if (!reasons.empty())
    reasons.erase(0, 1);
  report.reasons = reasons;
  auto* edit = UI::QueryUIInterface<UI::IEdit>(description_);
  report.description = Trimmed(edit ? edit->GetText() : nullptr);
  return report;
}

void CAgorixReportDlg::Submit() {
  agorix::TReportAgorixData report = BuildReport();
  agorix::PostToBiz([report](AgorixBiz& biz) { biz.AccountRequests().ComplainPublic(report); });
  Close();
}
