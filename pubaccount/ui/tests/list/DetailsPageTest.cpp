// The account-details page: the cached details, filling the controls, the portrait
// from bytes that are or are not a whole JPEG, and showing an account in both panels.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "PanelsFixture.h"
#include "platform/host/control/HostControl.h"
#include "platform/winuser/testing/TestPictures.h"
#include "pubaccount/ui/AgorixDetailsPage.h"
#include "toolkit/FileUtil.h"
#include "uikernel/UIApplication.h"
#include "widgetry/PictureCtrl.h"

namespace agorixpaneltest {
namespace {

// A small red picture encoded as JPEG or PNG (2 x 2).
std::vector<uint8_t> Encode(bool jpeg) {
  // Four pixels of three bytes each, all pure red, so a decoded picture can be recognised by its
  // size and by one sampled colour.
  const uint8_t pixels[2 * 2 * 3] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  std::vector<uint8_t> out;
  // The lambda captures nothing, since stb takes a plain function pointer; the output vector
  // travels through the context argument. It appends rather than assigns because the encoder may
  // hand over its output in several pieces.
  auto sink = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  // The last arguments differ in meaning: 90 is the JPEG quality, while 6 is the PNG row stride in
  // bytes, two pixels of three bytes.
  if (jpeg)
    stbi_write_jpg_to_func(sink, &out, 2, 2, 3, pixels, 90);
  else
    stbi_write_png_to_func(sink, &out, 2, 2, 3, pixels, 6);
  return out;
}

// The path must contain a forward slash, because all before the last one is created as the folder
// first; an ofstream makes no folders. A failed assertion leaves just this helper, so the calling
// test runs on and is reported as failed.
void WriteFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(CreateDirectoryRecursive(path.substr(0, path.find_last_of(L'/')).c_str()));
  std::ofstream file(WideToUtf8(path.c_str()), std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The inner text is inserted unescaped, so callers pass finished markup: a literal "<b>" has to be
// written as "&lt;b&gt;".
std::string Body(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body><publicaccount>" + inner +
         "</publicaccount></body>";
}

TEST(DetailsParse, CachedDetailsFillOnlyThePresentFields) {
  struct Case {
    const char* name;
    std::string xml;
    const char* company;  // expected
    const char* paUuid;
    const char* intro;
    int activeStatus;
    bool parsed;
  };
  // Each expectation is read against the record filled in below, so "旧公司", "old", "old intro" and
  // 5 mean the field was left alone. The idtype decides what a company element does: 0 takes its
  // text, 1 puts "个人" in its place, 2 keeps the old value. Without a company element, idtype 1
  // changes nothing. A status that is no number becomes 0 instead of keeping 5, and a document cut
  // off inside publicaccount still counts as parsed.
  const Case cases[] = {
      {"company by idtype 0", Body("<company>银行股份</company><idtype>0</idtype>"), "银行股份",
       "old", "old intro", 5, true},
      {"personal by idtype 1", Body("<company>银行股份</company><idtype>1</idtype>"), "个人", "old",
       "old intro", 5, true},
      {"other idtype keeps it", Body("<company>银行股份</company><idtype>2</idtype>"), "旧公司",
       "old", "old intro", 5, true},
      {"no company element", Body("<idtype>1</idtype>"), "旧公司", "old", "old intro", 5, true},
      {"id normalised", Body("<pa_uuid>SIP:12590Bank@pa.ombrel.example</pa_uuid>"), "旧公司",
       "bank", "old intro", 5, true},
      {"texts and status",
       Body("<intro>a &lt;b&gt; c</intro><activestatus>1</activestatus><tel>95599</tel>"), "旧公司",
       "old", "a <b> c", 1, true},
      {"status that is no number", Body("<activestatus>x</activestatus>"), "旧公司", "old",
       "old intro", 0, true},
      {"no publicaccount", "<body><other/></body>", "旧公司", "old", "old intro", 5, false},
      {"not XML", "garbage <<", "旧公司", "old", "old intro", 5, false},
      {"cut short", "<body><publicaccount><name>银", "旧公司", "old", "old intro", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agorix::IKelBizPubDetailInfo record;
    // Every checked field starts with a value that no row supplies, which tells a field left alone
    // from one that was overwritten or cleared.
    record.company = L"旧公司";
    record.paUuid = L"old";
    record.intro = L"old intro";
    record.activeStatus = 5;
    record.acceptStatus = 9;
    EXPECT_EQ(AgorixDetailsPage::ParseCachedDetails(c.xml, "12590", &record), c.parsed);
    EXPECT_EQ(record.company.ToUTF8(), c.company);
    EXPECT_EQ(record.paUuid.ToUTF8(), c.paUuid);
    EXPECT_EQ(record.intro.ToUTF8(), c.intro);
    EXPECT_EQ(record.activeStatus, c.activeStatus);
    EXPECT_EQ(record.acceptStatus, 9) << "never read from the file";
  }
}

// Bytes that are, or are not, a whole JPEG; none of them may crash the decoder.
TEST(DetailsPicture, OnlyWholeJpegsAreTakenAsTheLogo) {
  const std::vector<uint8_t> jpeg = Encode(true);
  const std::vector<uint8_t> png = Encode(false);
  // The cuts below rely on a reasonable length: one row keeps the first 30 bytes, another the
  // first half, and the header search reads up to eight bytes ahead.
  ASSERT_GT(jpeg.size(), 100u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool jpegOnly;
    bool decodes;
  };
  // With jpegOnly set, a PNG is refused although it is intact; the same bytes decode once the flag
  // is off. The truncated rows keep a valid start, so checking the first bytes alone would not be
  // enough to pass them.
  std::vector<Case> cases = {
      {"whole jpeg", jpeg, true, true},
      {"png as logo", png, true, false},
      {"png as default picture", png, false, true},
      {"text", {'h', 'e', 'l', 'l', 'o'}, false, false},
      {"empty", {}, false, false},
      {"jpeg start only", {0xFF, 0xD8, 0xFF}, true, false},
      {"jpeg without its end", std::vector<uint8_t>(jpeg.begin(), jpeg.end() - 2), true, false},
      {"jpeg cut in the middle", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
       true, false},
      {"jpeg cut in its headers", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 30), true,
       false},
  };
  // A header that claims a picture far larger than images may be.
  std::vector<uint8_t> huge = jpeg;
  // The search starts at 2 to skip the start-of-image marker. FF C0 opens the baseline frame
  // header: two marker bytes, two of length, one of precision, then height and width with two
  // bytes each. Hence i + 5 to i + 8 hold both dimensions, and FF in all four claims 65535 by
  // 65535. If no such header were found, the picture would stay intact and its row would fail by
  // decoding.
  for (size_t i = 2; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0xFF;
      huge[i + 6] = 0xFF;
      huge[i + 7] = 0xFF;
      huge[i + 8] = 0xFF;
      break;
    }
  }
  cases.push_back({"jpeg of 65535 x 65535", huge, true, false});
  // Whole by their markers, but damaged inside: no logo of made-up pixels.
  const std::string text(jpeg.begin(), jpeg.end());
  // Removing the 0xDB segments leaves the start and end markers in place, so this row is refused
  // only if the decoder notices that the tables are absent.
  const std::string noTables = kel::win32::testing::WithoutJpegSegments(text, 0xDB);
  cases.push_back({"jpeg without quantisation tables",
                   std::vector<uint8_t>(noTables.begin(), noTables.end()), true, false});
  std::vector<uint8_t> marked = jpeg;
  // A scan header for three components takes 14 bytes with its marker, so offsets 14 and 15 from
  // that marker are the first two bytes of compressed data. FF D9 there ends the image before any
  // pixel data, while the real end marker still closes the file. The assertion before the writes
  // keeps them inside the vector.
  const size_t scan = kel::win32::testing::JpegSegmentAt(text, 0xDA);
  ASSERT_LT(scan + 16, marked.size());
  marked[scan + 14] = 0xFF;
  marked[scan + 15] = 0xD9;
  cases.push_back({"jpeg scan broken by an end marker", marked, true, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "empty" row passes a size of 0 with a data pointer that may be null, so the decoder has
    // to look at the size before it reads.
    std::unique_ptr<Gdiplus::Bitmap> bitmap =
        AgorixDetailsPage::DecodePicture(c.bytes.data(), c.bytes.size(), c.jpegOnly);
    EXPECT_EQ(bitmap != nullptr, c.decodes);
    if (bitmap) {
      EXPECT_EQ(bitmap->GetWidth(), 2u);
      EXPECT_EQ(bitmap->GetHeight(), 2u);
      Gdiplus::Color color;
      // JPEG is lossy, so the colour is held to a range rather than to exactly 255, 0, 0. The same
      // range suits the PNG row.
      ASSERT_EQ(bitmap->GetPixel(0, 0, &color), Gdiplus::Ok);
      EXPECT_GT(color.GetR(), 200);
      EXPECT_LT(color.GetG(), 60);
    }
  }
}

// A logo decodes to the same pixels whatever was decoded before it.
TEST(DetailsPicture, LogoPixelsDoNotDependOnThePictureBefore) {
  const std::vector<uint8_t> red = Encode(true);
  // The gradient gives each of the 256 pixels its own colour before encoding, so a wrongly decoded
  // block shows in the comparison, which a flat colour might hide.
  kel::win32::testing::TestPicture blue(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      blue.Set(x, y, uint8_t(x * 8), uint8_t(y * 8), 220);
  const std::string whole = kel::win32::testing::EncodeJpeg(blue, 90);
  // Without its tables of codes: the standard ones it was written with are used.
  const std::string logo = kel::win32::testing::WithoutJpegSegments(whole, 0xC4);
  // A shorter result proves that a table segment was really removed; otherwise the test would
  // compare a picture with itself.
  ASSERT_LT(logo.size(), whole.size());
  // A picture that does not decode yields an empty vector, because the loop condition tests the
  // bitmap before asking for its height.
  auto pixels = [](const std::string& bytes) {
    std::vector<uint32_t> out;
    std::unique_ptr<Gdiplus::Bitmap> bitmap = AgorixDetailsPage::DecodePicture(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
    for (UINT y = 0; bitmap && y < bitmap->GetHeight(); ++y)
      for (UINT x = 0; x < bitmap->GetWidth(); ++x) {
        Gdiplus::Color c;
        bitmap->GetPixel(int(x), int(y), &c);
        out.push_back(c.GetValue());
      }
    return out;
  };
  const std::vector<uint32_t> expected = pixels(whole);
  // 16 x 16 pixels make 256 values. Without this check, two failed decodes would both give empty
  // vectors and compare as equal.
  ASSERT_EQ(expected.size(), 256u);
  EXPECT_EQ(pixels(logo), expected);
  // A picture of another size is decoded between the two logo decodes, so state it might leave in
  // the decoder has a chance to spoil the second one.
  EXPECT_FALSE(pixels(std::string(red.begin(), red.end())).empty());
  EXPECT_EQ(pixels(logo), expected);
}

// Both flavours of the page exist in each test, but they share one loaded layout and only one may
// drive it at a time. SetUp attaches the list flavour; tests of the chat flavour call UseChat
// first. Pages and layout are created, used and destroyed through OnUi.
class DetailsPageTest : public PanelsFixture {
 protected:
  void SetUp() override {
    PanelsFixture::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it must be asked for
    // here before the container is used.
    if (HasFatalFailure())
      return;
    OnUi([this] {
      root_ = GetUIApplication()->LoadVirtualChildWnd(container_, L"AgorixDlg", nullptr);
      list_ = std::make_unique<AgorixDetailsPage>(AgorixDetailsPage::Flavour::kListPanel);
      chat_ = std::make_unique<AgorixDetailsPage>(AgorixDetailsPage::Flavour::kChatPanel);
      list_->SetRoot(root_);
    });
    // The check stands outside the lambda because a fatal assertion inside would leave the lambda
    // alone and let SetUp go on.
    ASSERT_NE(root_, nullptr) << kelui::LastLayoutError();
  }
  void TearDown() override {
    // The pages go first, while the root they were attached to still exists; then the layout is
    // unloaded and the base fixture closes. The root is tested because TearDown also runs after a
    // SetUp that failed.
    OnUi([this] {
      list_.reset();
      chat_.reset();
      if (root_)
        GetUIApplication()->UnloadVirtualChildWnd(root_);
    });
    PanelsFixture::TearDown();
  }
  // Uses the chat flavour on the same layout.
  void UseChat() {
    // The list flavour lets go of the controls before the chat flavour takes them, so two pages
    // never hold the same root.
    OnUi([this] {
      list_->Detach();
      chat_->SetRoot(root_);
    });
  }
  // Returns the control's own pointer, so tests can check that it is the very bitmap of the page
  // and not merely one that looks alike.
  Gdiplus::Image* ShownImage() { return InfoOf(root_, L"image_agorix_portrait").image; }
  // The name carries markup characters and quotes, and the introduction a line break, so a fill
  // that interprets or flattens text is caught by the exact comparisons.
  static agorix::IKelBizPubDetailInfo Record(const wchar_t* paUuid) {
    agorix::IKelBizPubDetailInfo record;
    record.name = L"<银行> & \"co\"";
    record.paUuid = paUuid;
    record.intro = L"存取款\n理财";
    record.company = L"银行股份";
    return record;
  }

  UI::IObject* root_ = nullptr;
  std::unique_ptr<AgorixDetailsPage> list_;
  std::unique_ptr<AgorixDetailsPage> chat_;
};

TEST_F(DetailsPageTest, FillingShowsTheFieldsAndTheIdWithoutItsDomain) {
  agorix::IKelBizPubDetailInfo record = Record(L"bank@pa.ombrel.example");
  record.tel = L"95599";
  OnUi([&] { list_->Fill(record); });
  EXPECT_EQ(TextOf(root_, L"edit_agorix_name"), "<银行> & \"co\"");
  EXPECT_EQ(TextOf(root_, L"edit_agorix_id"), "公众号：bank");
  EXPECT_EQ(list_->Record().paUuid.ToUTF8(), "bank") << "the cut id is kept";
  kelui::ObjectInfo service = InfoOf(root_, L"edit_agorix_service");
  EXPECT_EQ(WideToUtf8(service.text.c_str()), "存取款\n理财");
  EXPECT_TRUE(service.multiLine);
  EXPECT_TRUE(service.toolTip.empty()) << "no tooltip in the list panel";
  EXPECT_EQ(TextOf(root_, L"edit_company"), "银行股份");
  EXPECT_EQ(TextOf(root_, L"edit_phone"), "") << "the phone is not shown";
  EXPECT_TRUE(SelfVisible(root_, L"PanelInfo")) << "the list panel shows the page";
}

TEST_F(DetailsPageTest, TheChatPanelsPageHasATooltipAndLeavesThePageAlone) {
  UseChat();
  OnUi([&] {
    // The page is hidden beforehand because Fill in the list flavour would show it; still being
    // hidden afterwards proves that the chat flavour's Fill leaves visibility alone.
    kelui::FindObject(root_, L"PanelInfo")->SetVisible(false, false);
    chat_->Fill(Record(L"bank"));
  });
  EXPECT_EQ(WideToUtf8(InfoOf(root_, L"edit_agorix_service").toolTip.c_str()), "存取款\n理财");
  EXPECT_FALSE(SelfVisible(root_, L"PanelInfo"));
}

TEST_F(DetailsPageTest, ActiveAndAcceptStatesChooseTheButtonsAndTheSwitch) {
  struct Case {
    int active;
    int accept;
    bool attention;
    bool gotochat;
    bool ticked;
  };
  // Active status 0 offers the chat button and the receive switch; any other value tried, -3
  // included, offers the follow button instead. Accept status 1 alone clears the tick, while 0 and
  // 2 set it. The active state alternates from row to row on one page, so each Fill must also undo
  // what the row before had shown.
  const Case cases[] = {
      {0, 0, false, true, true},
      {1, 0, true, false, true},
      {0, 1, false, true, false},
      {-3, 2, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.active) + "/" + std::to_string(c.accept));
    agorix::IKelBizPubDetailInfo record = Record(L"bank");
    record.activeStatus = c.active;
    record.acceptStatus = c.accept;
    OnUi([&] { list_->Fill(record); });
    EXPECT_EQ(SelfVisible(root_, L"btn_Attention"), c.attention);
    EXPECT_EQ(SelfVisible(root_, L"btn_gotochat"), c.gotochat);
    EXPECT_EQ(SelfVisible(root_, L"SetRecvMsgPanel"), c.gotochat);
    EXPECT_EQ(InfoOf(root_, L"NotRecvPubMsgCheckBox").checked, c.ticked);
  }
}

// The portrait: the account's logo when it is a whole JPEG, else the default picture.
TEST_F(DetailsPageTest, ThePortraitIsTheLogoOnlyWhenItIsAWholeJpeg) {
  const std::vector<uint8_t> jpeg = Encode(true);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no logo file
    bool folder;                 // the logo's name is a folder
    bool logo;                   // the logo is shown (else the default picture)
  };
  const std::vector<Case> cases = {
      {"jpeg", jpeg, false, true},
      {"png", Encode(false), false, false},
      {"not a picture", {'<', 'h', 't', 'm', 'l', '>'}, false, false},
      {"cut jpeg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() - 10), false,
       false},
      {"missing", {}, false, false},
      {"a folder", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring folder = AccountFolder("bank");
    ASSERT_FALSE(folder.empty());
    // Each row starts from a deleted folder; otherwise the "missing" row would find the file
    // written by the row before it. The names are joined without a separator, so the folder string
    // has to end in one.
    DeletePath(folder.c_str());
    if (!c.bytes.empty()) {
      WriteFile(folder + L"bank.jpg", c.bytes);
    }
    if (c.folder) {
      ASSERT_TRUE(CreateDirectoryRecursive((folder + L"bank.jpg").c_str()));
    }
    // The record holds the full address while the file is named after the short id, so the logo is
    // found only if the id is cut before the lookup.
    OnUi([&] { list_->Fill(Record(L"bank@pa.ombrel.example")); });
    Gdiplus::Bitmap* portrait = list_->Portrait();
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(ShownImage(), portrait);
    EXPECT_FALSE(InfoOf(root_, L"image_agorix_portrait").stretched);
    // The width tells which picture was chosen: the encoded logo is 2 pixels wide, the default
    // picture 32.
    EXPECT_EQ(portrait->GetWidth(), c.logo ? 2u : 32u) << "the default picture is 32 x 32";
  }
}

TEST_F(DetailsPageTest, WithoutAnyReadablePictureThePortraitStaysAsItWas) {
  OnUi([&] { list_->Fill(Record(L"bank")); });
  Gdiplus::Bitmap* before = list_->Portrait();
  ASSERT_NE(before, nullptr);
  // No logo was written for this account, so the first Fill took the default picture. Moving the
  // program's path to a folder that does not exist puts that out of reach as well, and the second
  // Fill has nothing to load.
  kelhost::SetExecutablePath(dataRoot() + "/nowhere/program");
  OnUi([&] { list_->Fill(Record(L"bank")); });
  kelhost::SetExecutablePath("");
  EXPECT_EQ(list_->Portrait(), before);
  EXPECT_EQ(ShownImage(), before);
}

TEST_F(DetailsPageTest, DetachingTakesThePortraitOffTheControl) {
  OnUi([&] { list_->Fill(Record(L"bank")); });
  ASSERT_NE(ShownImage(), nullptr);
  // The control shows the page's own bitmap by pointer, so detaching must clear it; otherwise the
  // control could keep pointing at a picture whose page is gone.
  OnUi([&] { list_->Detach(); });
  EXPECT_EQ(ShownImage(), nullptr);
}

TEST_F(DetailsPageTest, ShowingReadsTheHostContactAndTheCachedDetails) {
  // The two sources are kept apart: the host contact supplies the name, introduction and account
  // type "6", and the cached file the company and status. Each check below therefore shows which
  // source was read.
  ListedEntry("bank", "银行", "存取款", "6");
  ASSERT_TRUE(agorix::SaveCompressedTextFile(
      AccountFolder("bank"), L"Info",
      Utf8ToWide(Body("<company>银行股份</company><idtype>0</idtype><activestatus>1</activestatus>")
                     .c_str())));
  OnUi([&] { list_->Show("bank"); });
  EXPECT_EQ(TextOf(root_, L"edit_agorix_name"), "银行");
  EXPECT_EQ(TextOf(root_, L"edit_agorix_service"), "存取款");
  EXPECT_EQ(TextOf(root_, L"edit_company"), "银行股份");
  EXPECT_EQ(list_->Record().accountType.ToUTF8(), "6");
  EXPECT_TRUE(SelfVisible(root_, L"btn_Attention"));
  EXPECT_TRUE(Requests("getpublicdetail").empty()) << "the cached details are enough";
  EXPECT_TRUE(kelhost::TakeMetricboxEvents().empty()) << "the list panel sends no statistics";

  // The cached file is found by the normalised id of an address too.
  OnUi([&] { list_->Show("sip:12590BANK@pa.ombrel.example"); });
  EXPECT_EQ(TextOf(root_, L"edit_company"), "银行股份");
  // The company text was already on screen from the first call, so the absence of a request is the
  // real sign that the cached file was found again.
  EXPECT_TRUE(Requests("getpublicdetail").empty());
}

TEST_F(DetailsPageTest, WithoutCacheOrContactTheDetailsAreRequested) {
  OnUi([&] { list_->Show("post"); });
  std::vector<kelstub::PlatformRecordedRequest> requests = Requests("getpublicdetail");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Field("pa_uuid"), "post");
  EXPECT_EQ(TextOf(root_, L"edit_agorix_name"), "") << "the fields stay empty";
  EXPECT_FALSE(SelfVisible(root_, L"PanelInfo"));

  // An empty id asks nothing.
  OnUi([&] { list_->Show(""); });
  // The recorded requests accumulate, so a count still at 1 means the second call sent nothing.
  EXPECT_EQ(Requests("getpublicdetail").size(), 1u);
}

TEST_F(DetailsPageTest, ShowingFromAChatPageShowsThePageAndCountsIt) {
  UseChat();
  OnUi([&] {
    // Unlike Fill, Show in the chat flavour must make the page visible, even for an account with
    // no cached details, so it is hidden first.
    kelui::FindObject(root_, L"PanelInfo")->SetVisible(false, false);
    chat_->Show("post");
  });
  EXPECT_TRUE(SelfVisible(root_, L"PanelInfo"));
  std::vector<kelhost::MetricboxEvent> events = kelhost::TakeMetricboxEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 0x0A020007);
  EXPECT_EQ(events[0].text, "\"公众号ID\":\"post\"");
}

}  // namespace
}  // namespace agorixpaneltest
