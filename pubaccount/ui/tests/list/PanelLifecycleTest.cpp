// Opening and closing each panel many times: nothing stays behind (LeakSanitizer checks
// the heap at exit in the sanitizer build), and the resident size is reported.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "PanelsFixture.h"
#include "pubaccount/ui/CAgorixListPanel.h"
#include "pubaccount/ui/CAgorixReportDlg.h"

namespace agorixpaneltest {
namespace {

constexpr int kRounds = 1000;

// Resident size in kB (from /proc/self/statm).
long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  // The second field of statm counts pages, so it is multiplied by the page size in kB: 2500 pages
  // of 4096 bytes give 2500 * 4 = 10000 kB. If the file cannot be read, the result is 0.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class ListPanelLifecycle : public PanelsFixture {};

TEST_F(ListPanelLifecycle, TheListPanelOpensAndClosesWithoutLeftovers) {
  // Made once, outside the loop: the host keeps its entries, so a new pair in each round would
  // itself make the resident size grow.
  std::vector<IKelFriendInfo*> entries = {Entry("bank", "银行"), Entry("post", "邮局")};
  ASSERT_TRUE(
      agorix::SaveCompressedTextFile(AccountFolder("bank"), L"Info",
                                     L"<body><publicaccount><name>银行</name><activestatus>1</"
                                     L"activestatus></publicaccount></body>"));
  OnUi([] { AgorixUI::Instance().SetCurrentAccount("bank"); });
  const long before = ResidentKb();
  // A failed ASSERT_NE inside the lambda returns from the lambda alone, so the loop would go on
  // with its next round.
  for (int i = 0; i < kRounds; ++i) {
    OnUi([&] {
      auto panel = std::make_unique<CAgorixListPanel>();
      panel->OnSavePubListsByVector(entries);
      UI::IObject* root = panel->Load(container_);
      ASSERT_NE(root, nullptr);
      kelui::Click(kelui::FindObject(root, L"Link_ShowPubInfo"));
      // Unloading comes before the unique_ptr deletes the panel at the end of the lambda, and both
      // happen on the UI queue.
      panel->UnloadWindow();
    });
    kelhost::TakeLogLines();  // the host keeps its log lines until they are taken
  }
  kelhost::WaitIdle();
  std::printf("list panel: resident %ld kB before, %ld kB after %d rounds\n", before, ResidentKb(),
              kRounds);
  EXPECT_EQ(kelui::Children(container_).size(), 0u) << "every layout was unloaded";
}

class ReportDlgLifecycle : public PanelsFixture {
 protected:
  bool UsesFrame() const override { return false; }
};

TEST_F(ReportDlgLifecycle, TheReportDialogOpensAndClosesWithoutLeftovers) {
  const long before = ResidentKb();
  for (int i = 0; i < kRounds; ++i) {
    CAgorixReportDlg* dialog = nullptr;
    OnUi([&] { dialog = CAgorixReportDlg::Open(L"bank"); });
    ASSERT_NE(dialog, nullptr);
    // Even rounds cancel and odd rounds close, so each button ends 500 of the 1000 dialogs.
    kelui::Click(kelui::FindObject(dialog->GetRootObject(), i % 2 ? L"btn_close" : L"btn_cancle"));
    // Lets the closing finish before the next round opens its dialog.
    kelhost::WaitIdle();
  }
  std::vector<CAgorixReportDlg*> open;
  OnUi([&] { open = CAgorixReportDlg::OpenDialogs(); });
  EXPECT_TRUE(open.empty());
  std::printf("report dialog: resident %ld kB before, %ld kB after %d rounds\n", before,
              ResidentKb(), kRounds);
}

}  // namespace
}  // namespace agorixpaneltest
