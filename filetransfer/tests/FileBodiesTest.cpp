// Incoming offline notices with the cloud-file library's answer, and the picture notice's
// preview on the wire.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <string>
#include <vector>

#include "DocferryTestHost.h"
#include "filetransfer/process/FileBodies.h"
#include "platform/skyshelf/SkyshelfControl.h"
#include "toolkit/TextConv.h"

namespace {

// Checks how incoming offline notices are parsed, including the question put to the cloud-file
// library, and how an outgoing picture notice looks on the wire. Incoming tests set the library's
// answer, parse a record and then take the recorded calls; outgoing ones send a notice and take
// the request text from the host. The library's control state is shared by the whole process, so
// it is reset on both sides of every test.
class Bodies : public DocferryHost {
 protected:
  void SetUp() override {
    DocferryHost::SetUp();
    kelskyshelf::Reset();
  }
  void TearDown() override {
    kelskyshelf::Reset();
    DocferryHost::TearDown();
  }

  // Makes a record of kind 0 from a contact in the host settings. Its extra text is a fixed marker
  // that the tests look for in the fourth text of the result.
  static KelOfflineFileReceiveParam Notice(int isFileNotice, const wchar_t* body) {
    KelOfflineFileReceiveParam record;
    record.kind = 0;
    record.peer = L"sip:200@sipc.example.com";
    record.extra = L"the-extra";
    record.isFileNotice = isFileNotice;
    record.body = body;
    return record;
  }
};

TEST_F(Bodies, AnAnnouncedFileIsLookedUpUnderTheSendersUserId) {
  shelfns::TOfflineFileInfo known;
  known.text = L"stored";
  known.value = 77;
  kelskyshelf::SetOfflineFileInfo(L"A1", true, known);
  const KelOfflineFileEventInfo info =
      ParseOfflineNotice(Notice(1, L"<file fileid=\"A1\" filename=\"x.doc\" filesize=\"12\"/>"));
  EXPECT_EQ(info.kind, 1);
  EXPECT_EQ(info.offlineInfoValid, 1);
  EXPECT_EQ(info.offlineInfoValue, 77);
  EXPECT_EQ(info.offlineInfoText.str(), L"stored");
  const auto calls = kelskyshelf::TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operation, "QueryOfflineFileInfo");
  EXPECT_EQ(calls[0].owners, std::vector<std::wstring>{L"u200"});
  EXPECT_EQ(calls[0].fileId, L"A1");
  EXPECT_EQ(calls[0].fileName, L"x.doc");
  // The four references: three empty texts and a copy of the record's third text.
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(info.texts[i], nullptr);
    EXPECT_TRUE(info.texts[i]->IsEmpty());
  }
  ASSERT_NE(info.texts[3], nullptr);
  EXPECT_EQ(info.texts[3]->str(), L"the-extra");
}

TEST_F(Bodies, NoticesOtherThanAnnouncementsAskTheLibraryNothing) {
  struct Case {
    int isFileNotice;
    const wchar_t* body;
    int kind;
    bool references;
  };
  const std::vector<Case> cases = {
      {1, L"<file fileid=\"unknown\"/>", 1, true},  // asked, not found
      {0, L"<action type=\"finish\"><file id=\"B\"/></action>", 3, true},
      {0, L"<action type=\"SendOfflinefile\"><file id=\"C\"/></action>", 1, false},
      {1, L"<action type=\"finish\"/>", 0, true},
      {0, L"not xml", 0, true},
  };
  for (const Case& c : cases) {
    const KelOfflineFileEventInfo info = ParseOfflineNotice(Notice(c.isFileNotice, c.body));
    EXPECT_EQ(info.kind, c.kind) << c.body;
    EXPECT_EQ(info.offlineInfoValid, 0) << c.body;
    EXPECT_EQ(info.texts[3] != nullptr, c.references) << c.body;
    // A question is expected when both conditions hold. The third case also ends with kind 1, but
    // comes with isFileNotice 0, so it must ask nothing.
    const size_t asked = c.isFileNotice && c.kind == 1 ? 1u : 0u;
    // Taking the calls also clears them, so each case is counted from zero.
    EXPECT_EQ(kelskyshelf::TakeCalls().size(), asked) << c.body;
  }
}

TEST_F(Bodies, APictureNoticeCarriesItsThumbnailWhateverTheEventsCase) {
  const std::string path = dataRoot() + "/pic.png";
  // One grey picture of 300 by 200 pixels with 3 bytes each, 180000 bytes in all; a row is 900
  // bytes, the stride passed below.
  std::vector<uint8_t> pixels(300 * 200 * 3, 0x80);
  ASSERT_TRUE(stbi_write_png(path.c_str(), 300, 200, 3, pixels.data(), 300 * 3));
  for (const char* event : {"OfflineMsgPic", "offlinemsgpic"}) {
    EXPECT_EQ(SendOfflineFileNotice(L"sip:200@sipc.example.com", event, "SendOfflinefile", L"F1",
                                    L"pic.png", 1234, L"", Utf8ToWide(path.c_str())),
              0);
    const auto requests = kelhost::TakeSipcRequests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& text = requests[0].text;
    EXPECT_EQ(text.find("XI:"), std::string::npos);  // no message id, no header
    const size_t open = text.find("<preview-image>");
    const size_t close = text.find("</preview-image>");
    ASSERT_NE(open, std::string::npos) << text;
    ASSERT_NE(close, std::string::npos) << text;
    // The distance includes the opening tag of 15 characters, so more than 100 leaves at least 86
    // characters of content.
    EXPECT_GT(close - open, 100u);  // a JPEG's Base64
  }
  // No picture at the path: the element stays, empty; other events carry none.
  SendOfflineFileNotice(L"sip:200@sipc.example.com", "OfflineMsgPic", "SendOfflinefile", L"F1",
                        L"pic.png", 1, L"", L"/nowhere/pic.png");
  // The path leads to a real picture this time, so it is the event that keeps the preview out. The
  // message id is set as well, which brings in the XI header.
  SendOfflineFileNotice(L"sip:200@sipc.example.com", "SendOfflinefile", "SendOfflinefile", L"F1",
                        L"pic.png", 1, L"M-1", Utf8ToWide(path.c_str()));
  const auto requests = kelhost::TakeSipcRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].text.find("<preview-image/>"), std::string::npos) << requests[0].text;
  // Searched without angle brackets, so that neither the filled nor the empty form of the element
  // can slip through.
  EXPECT_EQ(requests[1].text.find("preview-image"), std::string::npos);
  EXPECT_NE(requests[1].text.find("XI: M-1\r\n"), std::string::npos);
}

}  // namespace
