// The browser's events as the control hands them on: notifications with their payloads,
// events missing what they need, redraws, the page's size request and reload, and the
// zoom level of an off-screen page.
#include <cmath>
#include <string>
#include <vector>

#include "webpage/browserctl/tests/CefCtrlFixture.h"

namespace cefctrl_test {
namespace {

using kelweb::EventArg;

// Shorthands for the tables below. An argument written as {} is one the browser did not give.
EventArg T(const wchar_t* text) {
  return EventArg::Text(text);
}
EventArg I(intptr_t value) {
  return EventArg::Int(value);
}

// Every case runs against the same loaded page, raises one event and must yield exactly one
// notification. Changes therefore carry over from case to case: the address case alters the URL
// that the end of the test reads back.
TEST_F(CefCtrlTest, EventsBecomeNotificationsWithTheirPayloads) {
  struct Case {
    const char* name;
    UINT event;
    std::vector<EventArg> args;
    UINT code;
    std::function<void(const Seen&)> check;
  };
  // Argument positions matter: title, address and page request carry their text in argument 2. The
  // ajax id is parsed from text like a leading decimal number: " -17x" skips the space and stops
  // at x, giving -17, a missing id gives 0, and a twenty-digit number is held at the largest int,
  // 2147483647.
  const std::vector<Case> cases = {
      {"title",
       UI::CEF_EVT_TITLE,
       {{}, {}, T(L"标题")},
       UI::CEFCTRL_NOTIFY_TITLE,
       [](const Seen& s) { EXPECT_EQ(s.text, L"标题"); }},
      {"address",
       UI::CEF_EVT_ADDRESS,
       {{}, {}, T(L"https://pages.example/next")},
       UI::CEFCTRL_NOTIFY_ADDRESS,
       [](const Seen& s) { EXPECT_EQ(s.text, L"https://pages.example/next"); }},
      {"page exec",
       UI::CEF_EVT_PAGE_EXEC,
       {T(L"Orgdesk"), T(L"OpenRCSBrowser"), {}, T(L"{}")},
       UI::CEFCTRL_NOTIFY_PAGE_EXEC,
       [](const Seen& s) {
         EXPECT_EQ(s.texts, (std::vector<std::wstring>{L"Orgdesk", L"OpenRCSBrowser", L"", L"{}"}));
         // The texts list shows the missing third argument as an empty string, so this list is
         // what proves it reached the owner as null.
         EXPECT_EQ(s.present, (std::vector<bool>{true, true, false, true}));
       }},
      {"page ajax",
       UI::CEF_EVT_PAGE_AJAX,
       {T(L"42"), T(L"Orgdesk"), T(L"feature"), T(L"t"), T(L"{\"a\":1}")},
       UI::CEFCTRL_NOTIFY_PAGE_AJAX,
       [](const Seen& s) {
         EXPECT_EQ(s.ajaxId, 42);
         EXPECT_EQ(s.texts,
                   (std::vector<std::wstring>{L"Orgdesk", L"feature", L"t", L"{\"a\":1}"}));
       }},
      {"page ajax without id",
       UI::CEF_EVT_PAGE_AJAX,
       {{}, T(L"m"), T(L"c")},
       UI::CEFCTRL_NOTIFY_PAGE_AJAX,
       [](const Seen& s) { EXPECT_EQ(s.ajaxId, 0); }},
      {"page ajax id read as a number",
       UI::CEF_EVT_PAGE_AJAX,
       {T(L" -17x"), T(L"m"), T(L"c")},
       UI::CEFCTRL_NOTIFY_PAGE_AJAX,
       [](const Seen& s) { EXPECT_EQ(s.ajaxId, -17); }},
      {"page ajax id beyond int",
       UI::CEF_EVT_PAGE_AJAX,
       {T(L"99999999999999999999"), T(L"m"), T(L"c")},
       UI::CEFCTRL_NOTIFY_PAGE_AJAX,
       [](const Seen& s) { EXPECT_EQ(s.ajaxId, 2147483647); }},
      {"page request",
       UI::CEF_EVT_PAGE_REQUEST,
       {{}, {}, T(L"{\"action\":\"win_getUserInfo\"}")},
       UI::CEFCTRL_NOTIFY_PAGE_REQUEST,
       [](const Seen& s) { EXPECT_EQ(s.text, L"{\"action\":\"win_getUserInfo\"}"); }},
      {"forward3 as bytes",
       UI::CEF_EVT_FORWARD3,
       {I(1), I(0x100), I(0x2FF)},
       UI::CEFCTRL_NOTIFY_FORWARD3,
       [](const Seen& s) {
         // Only the low byte of each argument counts, and any nonzero byte becomes 1: 0x100 has
         // low byte 0 and gives 0, while 0x2FF has low byte 0xFF and gives 1.
         EXPECT_EQ(s.flags, (std::vector<int>{1, 0, 1}));
       }},
      {"file drop",
       UI::CEF_EVT_FILE_DROP,
       {T(L"/a.txt\n/b.txt"), I(2)},
       UI::CEFCTRL_NOTIFY_FILE_DROP,
       [](const Seen& s) {
         EXPECT_EQ(s.files, L"/a.txt\n/b.txt");
         EXPECT_EQ(s.fileCount, 2);
       }},
      {"context menu",
       UI::CEF_EVT_CONTEXT_MENU,
       {},
       UI::CEFCTRL_NOTIFY_CONTEXT_MENU,
       [](const Seen& s) { EXPECT_EQ(s.lParam, 0); }},
      {"load failed",
       UI::CEF_EVT_LOAD_FAILED,
       {I(-105)},
       UI::CEFCTRL_NOTIFY_LOAD_FAILED,
       [](const Seen& s) { EXPECT_EQ(s.lParam, 0); }},
  };
  MakePage({"", true});
  LoadUrl(L"https://pages.example/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the load-start notice of LoadUrl on the first pass and the previous case's notice on
    // later ones, so the exact comparison below sees one event's result.
    owner_.notices.clear();
    Raise(c.event, c.args);
    // This must be an assertion that ends the test, because the lines below index notices[0].
    ASSERT_EQ(owner_.Codes(), std::vector<UINT>{c.code});
    EXPECT_EQ(owner_.notices[0].sender, page_);
    EXPECT_EQ(owner_.notices[0].wParam, reinterpret_cast<WPARAM>(page_));
    // No calling document was given: none is named.
    EXPECT_EQ(owner_.notices[0].callerUrl, L"");
    c.check(owner_.notices[0]);
  }
  // The address the browser reported is the control's URL now.
  Ui([&] { EXPECT_EQ(page_->GetUrl(), L"https://pages.example/next"); });
}

// The address of the document that made a page request or exec, as the browser gave it,
// reaches the owner with the call, whatever address the control names; afterwards the
// control names no calling document.
TEST_F(CefCtrlTest, CallsNameTheDocumentThatMadeThem) {
  // The host differs from that of the loaded page, so an implementation that answered with the
  // control's own URL would fail here.
  const wchar_t* other = L"https://other.example/x?y=1";
  MakePage({"", true});
  LoadUrl(L"https://pages.example/");
  owner_.notices.clear();
  // Argument 4 carries the calling document's address for both events.
  Raise(UI::CEF_EVT_PAGE_EXEC, {T(L"Orgdesk"), T(L"startMultiAV"), T(L""), T(L""), T(other)});
  Raise(UI::CEF_EVT_PAGE_REQUEST, {{}, {}, T(L"{\"action\":\"win_getSSOToken\"}"), {}, T(other)});
  ASSERT_EQ(owner_.Codes(),
            (std::vector<UINT>{UI::CEFCTRL_NOTIFY_PAGE_EXEC, UI::CEFCTRL_NOTIFY_PAGE_REQUEST}));
  // An exec delivers the address twice, in its record and through GetCallerUrl. A page request's
  // payload is plain text with no room for it, so GetCallerUrl is the one way to learn it.
  EXPECT_EQ(owner_.notices[0].execUrl, other);
  EXPECT_EQ(owner_.notices[0].callerUrl, other);
  EXPECT_EQ(owner_.notices[1].callerUrl, other);
  Ui([&] {
    EXPECT_EQ(page_->GetUrl(), L"https://pages.example/");
    EXPECT_EQ(page_->GetCallerUrl(), L"");
  });
}

// Each case lacks a required argument, gives it the wrong type or in the wrong position, or uses
// an unknown event code. The notices are cleared once, before the loop, since no case may add any.
TEST_F(CefCtrlTest, EventsMissingWhatTheyNeedAreDropped) {
  struct Case {
    const char* name;
    UINT event;
    std::vector<EventArg> args;
  };
  const std::vector<Case> cases = {
      {"title without text", UI::CEF_EVT_TITLE, {}},
      {"title as a number", UI::CEF_EVT_TITLE, {{}, {}, I(5)}},
      {"address without text", UI::CEF_EVT_ADDRESS, {T(L"x")}},
      {"page exec without command", UI::CEF_EVT_PAGE_EXEC, {T(L"Orgdesk")}},
      {"page exec without module", UI::CEF_EVT_PAGE_EXEC, {{}, T(L"cmd")}},
      {"page ajax without module", UI::CEF_EVT_PAGE_AJAX, {T(L"1"), {}, T(L"cmd")}},
      {"page ajax without anything", UI::CEF_EVT_PAGE_AJAX, {}},
      {"page request without text", UI::CEF_EVT_PAGE_REQUEST, {}},
      {"file drop without files", UI::CEF_EVT_FILE_DROP, {{}, I(3)}},
      {"unknown event", 0x1234567, {T(L"x"), T(L"y"), T(L"z")}},
  };
  MakePage({"", true});
  LoadUrl(L"https://pages.example/start");
  owner_.notices.clear();
  // Taken after the load, whose own redraws must not count. The comparison after the loop then
  // covers the dropped events as well as the redraw without rectangles.
  const int updates = UpdateCount(page_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raise(c.event, c.args);
    EXPECT_TRUE(owner_.notices.empty());
  }
  // A redraw count without rectangles redraws nothing.
  Raise(UI::CEF_EVT_INVALIDATE, {I(0), I(4)});
  EXPECT_EQ(UpdateCount(page_), updates);
  // The address event with its text in argument 0 must not have replaced the stored URL.
  Ui([&] { EXPECT_EQ(page_->GetUrl(), L"https://pages.example/start"); });
}

// For a redraw event, argument 0 asks for the whole control, argument 1 is the number of
// rectangles and argument 3 holds them. The test compares update counts, not the areas redrawn.
TEST_F(CefCtrlTest, InvalidateRedrawsTheWholeControlOrItsRectangles) {
  MakePage({"cef.osr='1'", true});
  LoadUrl(L"https://pages.example/");
  const int before = UpdateCount(page_);
  Raise(UI::CEF_EVT_INVALIDATE, {I(1)});
  EXPECT_EQ(UpdateCount(page_), before + 1);
  Raise(UI::CEF_EVT_INVALIDATE, {I(0), I(2), {}, EventArg::Rects({{0, 0, 5, 5}, {5, 5, 9, 9}})});
  // Two rectangles in one event raise the count by one, not two.
  EXPECT_EQ(UpdateCount(page_), before + 2);
  // Byte 0 of argument 1 decides; a count of 0 redraws nothing.
  Raise(UI::CEF_EVT_INVALIDATE, {I(0x100), I(0), {}, EventArg::Rects({{0, 0, 5, 5}})});
  EXPECT_EQ(UpdateCount(page_), before + 2);
  // More rectangles claimed than given: only those given are redrawn.
  Raise(UI::CEF_EVT_INVALIDATE, {I(0), I(50), {}, EventArg::Rects({{0, 0, 5, 5}})});
  EXPECT_EQ(UpdateCount(page_), before + 3);
}

TEST_F(CefCtrlTest, SizeRequestIsNotifiedAndResizesTheHostWindowTwice) {
  MakePage({"", true});
  LoadUrl(L"https://pages.example/");
  // Creating and loading the page may already have sent messages to the host window; the
  // comparison below needs a list that starts empty.
  Ui([] { HostMessages().clear(); });
  Raise(UI::CEF_EVT_NOTIFY_SIZE, {I(321)});
  ASSERT_EQ(owner_.Codes().back(), UI::CEFCTRL_NOTIFY_SIZE_EVENT);
  // The page's number reaches the owner unchanged and plays no part in the resize, which uses the
  // window's own size.
  EXPECT_EQ(owner_.notices.back().lParam, 321);
  // The size messages need not have arrived when Raise returns, so the list is read once the queue
  // has run dry.
  kelhost::WaitIdle();
  // WM_SIZE packs the height into the high word and the width into the low word, here 640 by 480.
  // Subtracting 1 lowers the width alone, to 639, so the window is told 639 by 480 and then its
  // real size; the order matters because the last message must leave the true size in force.
  static constexpr LPARAM kSize = (480 << 16) + 640;
  Ui([] {
    const std::vector<std::pair<UINT, LPARAM>> expected = {{WM_SIZE, kSize - 1}, {WM_SIZE, kSize}};
    EXPECT_EQ(HostMessages(), expected);
  });
}

// A reload event with text in argument 2 loads that URL without storing it, which is why the two
// events after it, one with empty text and one with no arguments, go back to the URL given to
// LoadUrl.
TEST_F(CefCtrlTest, ReloadRequestLoadsTheGivenOrTheStoredUrl) {
  MakePage({"", true});
  LoadUrl(L"https://pages.example/stored");
  owner_.notices.clear();
  Raise(UI::CEF_EVT_RELOAD_URL, {{}, {}, T(L"https://pages.example/other")});
  Raise(UI::CEF_EVT_RELOAD_URL, {{}, {}, T(L"")});
  Raise(UI::CEF_EVT_RELOAD_URL, {});
  // The first entry is the LoadUrl call itself; the other three belong to the events in order.
  EXPECT_EQ(Record().loadedUrls,
            (std::vector<std::wstring>{
                L"https://pages.example/stored", L"https://pages.example/other",
                L"https://pages.example/stored", L"https://pages.example/stored"}));
  Ui([&] { EXPECT_EQ(page_->GetUrl(), L"https://pages.example/stored"); });
  // A reload the page asks for is not announced with CEFCTRL_NOTIFY_LOAD_START, unlike a load
  // started through the control.
  EXPECT_TRUE(owner_.notices.empty());
}

// A Chromium zoom level is an exponent of 1.2, so scaling by dpi/96 needs the level
// log(dpi/96)/log(1.2). At 144 dpi the scale is 1.5 and the level about 2.224, at 192 dpi it is 2
// and about 3.802, and at 96 dpi it is 1 and 0. A windowed browser is expected to stay at 0
// whatever the dpi.
TEST_F(CefCtrlTest, ShownPageIsZoomedToTheScreenDpiOnlyOffScreen) {
  struct Case {
    const char* name;
    int dpi;
    const char* attributes;
    double zoom;
  };
  const std::vector<Case> cases = {
      {"off screen at 144 dpi", 144, "cef.osr='1'", std::log(1.5) / std::log(1.2)},
      {"off screen at 96 dpi", 96, "cef.osr='1'", 0},
      {"off screen at 192 dpi", 192, "cef.osr='1'", std::log(2.0) / std::log(1.2)},
      {"windowed at 144 dpi", 144, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dpi is set before the page is made, so the whole pass runs at one value.
    ASSERT_TRUE(kelui::SetDpi(c.dpi));
    MakePage({c.attributes, true});
    LoadUrl(L"https://pages.example/");
    // Hidden first, so that finding the page visible below proves the event showed it.
    Ui([&] { page_->SetVisible(false, false); });
    Raise(UI::CEF_EVT_SHOW_PAGE);
    EXPECT_NEAR(Record().placement.zoom, c.zoom, 1e-12);
    EXPECT_TRUE(Visible(L"page"));
    // Each pass makes its own window, so this one is destroyed before the next MakePage, and the
    // handle is cleared because it no longer names a window.
    Ui([&] {
      DestroyWindow(window_);
      window_ = nullptr;
    });
  }
  // Checks the table's formula against a plain number, since the cases compute their expected
  // values with that same formula.
  EXPECT_NEAR(std::log(1.5) / std::log(1.2), 2.224, 1e-3);
}

}  // namespace
}  // namespace cefctrl_test
