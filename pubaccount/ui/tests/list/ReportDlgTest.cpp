// The report dialog: the reasons in their order, the trimmed description, the request
// it posts, and closing by every way.
#include <string>
#include <vector>

#include "PanelsFixture.h"
#include "pubaccount/ui/CAgorixReportDlg.h"
#include "widgetry/CheckButton.h"
#include "widgetry/Edit.h"

namespace agorixpaneltest {
namespace {

// Opening, listing and writing text run on the UI queue through OnUi, while ticks and button
// presses go through the fixture's Click.
class ReportDlgTest : public PanelsFixture {
 protected:
  bool UsesFrame() const override { return false; }
  // The loop walks the copy that Open() returns, so dialogs leaving the open list while they close
  // do not disturb it. The wait then lets the closing finish before the base fixture resets
  // AgorixUI and takes the host down.
  void TearDown() override {
    // Dialogs a test left open go with their windows.
    for (CAgorixReportDlg* dialog : Open())
      Click(dialog->GetRootObject(), L"btn_close");
    kelhost::WaitIdle();
    PanelsFixture::TearDown();
  }
  CAgorixReportDlg* OpenFor(const std::wstring& id) {
    CAgorixReportDlg* dialog = nullptr;
    OnUi([&] { dialog = CAgorixReportDlg::Open(id); });
    return dialog;
  }
  // The list is read on the UI queue, where dialogs are opened, and handed to the test as a copy.
  // The pointers in it are good only until their dialogs close.
  static std::vector<CAgorixReportDlg*> Open() {
    std::vector<CAgorixReportDlg*> open;
    OnUi([&] { open = CAgorixReportDlg::OpenDialogs(); });
    return open;
  }
  static void Tick(CAgorixReportDlg* dialog, const wchar_t* name) {
    Click(dialog->GetRootObject(), name);
  }
  // Sets the edit's text in one call instead of typing it, so line breaks and tabs reach the
  // control as written.
  static void Describe(CAgorixReportDlg* dialog, const wchar_t* text) {
    OnUi([&] {
      UI::QueryUIInterface<UI::IEdit>(dialog->FindControl(L"MultilineEdit_Description"))
          ->SetText(text);
    });
  }
};

TEST_F(ReportDlgTest, OpensAsACentredPopupTitledForTheAccount) {
  CAgorixReportDlg* dialog = OpenFor(L"bank");
  ASSERT_NE(dialog, nullptr) << kelui::LastLayoutError();
  EXPECT_EQ(Open(), std::vector<CAgorixReportDlg*>{dialog});
  EXPECT_TRUE(IsWindowVisible(dialog->GetHWND()));
  wchar_t title[16] = {};
  GetWindowTextW(dialog->GetHWND(), title, 16);
  EXPECT_EQ(std::wstring(title), L"举报");
  EXPECT_EQ(TextOf(dialog->GetRootObject(), L"Label_AgorixName"), "") << "never written";
}

TEST_F(ReportDlgTest, ReasonsAreJoinedInTheirOrderWithoutTheFirstComma) {
  struct Case {
    std::vector<const wchar_t*> ticked;  // in the order the user ticks them
    const char* reasons;
  };
  // The first case ticks Fraud before Harass_AD and still expects the Harass_AD text first, so the
  // tick order must not matter. One box can stand for two words: in the third case five ticked
  // boxes give seven words, two each from Harass_AD and Porn_Reaction.
  const Case cases[] = {
      {{L"CheckButton_Fraud", L"CheckButton_Harass_AD"}, "骚扰,广告,诈骗"},
      {{L"CheckButton_MaliciousURL"}, "恶意网址"},
      {{L"CheckButton_Others", L"CheckButton_Porn_Reaction", L"CheckButton_MaliciousURL",
        L"CheckButton_Fraud", L"CheckButton_Harass_AD"},
       "骚扰,广告,色情,反动,诈骗,其他,恶意网址"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reasons);
    CAgorixReportDlg* dialog = OpenFor(L"bank");
    ASSERT_NE(dialog, nullptr);
    for (const wchar_t* name : c.ticked)
      Tick(dialog, name);
    agorix::TReportAgorixData report;
    // The report is built while the dialog is still open, since the cancel click below ends the
    // dialog. Being a value, it can be checked on the test's thread afterwards.
    OnUi([&] { report = dialog->BuildReport(); });
    EXPECT_EQ(report.reasons.ToUTF8(), c.reasons);
    EXPECT_EQ(report.accountId.ToUTF8(), "bank");
    EXPECT_TRUE(report.second.IsEmpty());
    Click(dialog->GetRootObject(), L"btn_cancle");
    kelhost::WaitIdle();
  }
  // Requests waits for the queues to go idle before it looks, so a report posted late by one of
  // the cancelled dialogs would be found here.
  EXPECT_TRUE(Requests("complainpublic").empty()) << "cancel sends nothing";
}

TEST_F(ReportDlgTest, TheDescriptionIsTrimmed) {
  struct Case {
    const wchar_t* typed;
    const char* sent;
  };
  // Spaces, tabs and line breaks go from both ends, but a line break inside the text stays: the
  // third case loses its leading tab and trailing space and keeps the break between its two lines.
  const Case cases[] = {
      {L"   ", ""},
      {L"  广告太多 \r\n", "广告太多"},
      {L"\t第一行\n第二行 ", "第一行\n第二行"},
      {L"", ""},
  };
  for (const Case& c : cases) {
    CAgorixReportDlg* dialog = OpenFor(L"bank");
    ASSERT_NE(dialog, nullptr);
    Describe(dialog, c.typed);
    agorix::TReportAgorixData report;
    OnUi([&] { report = dialog->BuildReport(); });
    EXPECT_EQ(report.description.ToUTF8(), c.sent);
    Click(dialog->GetRootObject(), L"btn_close");
    kelhost::WaitIdle();
  }
}

TEST_F(ReportDlgTest, ConfirmingPostsTheReportAndCloses) {
  CAgorixReportDlg* dialog = OpenFor(L"bank");
  ASSERT_NE(dialog, nullptr);
  Tick(dialog, L"CheckButton_Harass_AD");
  Tick(dialog, L"CheckButton_Fraud");
  Describe(dialog, L"  <b>骗钱</b> & 广告  ");
  Click(dialog->GetRootObject(), L"btn_ok");
  // The wait inside Requests covers the closing as well as the post, which is why Open() can be
  // checked below without another wait.
  std::vector<kelstub::PlatformRecordedRequest> requests = Requests("complainpublic");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Field("pa_uuid"), "bank");
  EXPECT_EQ(requests[0].Field("reason"), "骚扰,广告,诈骗");
  // Only the outer spaces are gone: the angle brackets and the ampersand must reach the platform
  // as they were typed.
  EXPECT_EQ(requests[0].Field("data"), "<b>骗钱</b> & 广告");
  EXPECT_TRUE(Open().empty()) << "the dialog closed itself";

  // Nothing ticked and no description: still posted.
  dialog = OpenFor(L"post");
  ASSERT_NE(dialog, nullptr);
  Click(dialog->GetRootObject(), L"btn_ok");
  requests = Requests("complainpublic");
  // The platform's record grows over the test, so the second report is counted together with the
  // first and stands at index 1.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Field("pa_uuid"), "post");
  EXPECT_EQ(requests[1].Field("reason"), "");
}

TEST_F(ReportDlgTest, EveryWayOfClosingDeletesTheDialog) {
  struct Case {
    const char* name;
    std::function<void(CAgorixReportDlg*)> close;
  };
  // Two cases press buttons and two post window messages. A posted message is handled after the
  // call returns, so the result is checked only once WaitIdle has run.
  const std::vector<Case> cases = {
      {"close", [](CAgorixReportDlg* d) { Click(d->GetRootObject(), L"btn_close"); }},
      {"cancel", [](CAgorixReportDlg* d) { Click(d->GetRootObject(), L"btn_cancle"); }},
      {"escape", [](CAgorixReportDlg* d) { PostMessageW(d->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"system close", [](CAgorixReportDlg* d) { PostMessageW(d->GetHWND(), WM_CLOSE, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAgorixReportDlg* dialog = OpenFor(L"bank");
    ASSERT_NE(dialog, nullptr);
    // Taken before closing, because the dialog object may not be used afterwards; the bare handle
    // can still be given to IsWindow.
    const HWND window = dialog->GetHWND();
    c.close(dialog);
    kelhost::WaitIdle();
    EXPECT_TRUE(Open().empty());
    EXPECT_FALSE(IsWindow(window));
  }
  EXPECT_TRUE(Requests("complainpublic").empty());
}

TEST_F(ReportDlgTest, MinimisingKeepsTheDialog) {
  CAgorixReportDlg* dialog = OpenFor(L"bank");
  ASSERT_NE(dialog, nullptr);
  Click(dialog->GetRootObject(), L"btn_min");
  kelhost::WaitIdle();
  std::vector<WPARAM> commands;
  // ClassProc appends to this list on the UI thread, so the copy is made there too. SetUp emptied
  // the list, so the one SC_MINIMIZE expected below comes from this click.
  OnUi([&] { commands = SystemCommands(); });
  EXPECT_EQ(commands, std::vector<WPARAM>{SC_MINIMIZE});
  EXPECT_EQ(Open().size(), 1u);
}

TEST_F(ReportDlgTest, ADialogWhoseWindowCannotBeMadeLeavesNothing) {
  // The layout text breaks off inside a tag, so it cannot be parsed and the dialog gets no window.
  // The text is replaced again before the checks, whatever their outcome.
  kelui::SetLayoutText(L"Agorix.Report.Dlg", "<layout><Window id=\"x\"><Broken");
  CAgorixReportDlg* dialog = OpenFor(L"bank");
  kelui::SetLayoutText(L"Agorix.Report.Dlg", "");
  EXPECT_EQ(dialog, nullptr);
  EXPECT_TRUE(Open().empty());
}

}  // namespace
}  // namespace agorixpaneltest
