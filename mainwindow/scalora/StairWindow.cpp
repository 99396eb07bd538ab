/*
 * Runs one toast from its layout to its end. Initialize loads the layout and starts the display
 * timer, Fill puts the bag's texts and portrait into the controls, and ShowAnimation slides the
 * toast in. It ends when the countdown runs out and HideAnimation finishes, or at once when a
 * callback's answer asks for it. A click disables the toast and goes to queue 2 with its own
 * references; ApplyAnswer later closes the toast or enables it again. The show and hide
 * storyboards share one pointer, so one is removed before the next is made.
 */
#include "StairWindow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "CScaloraBiz.h"
#include "CScaloraUI.h"
#include "CStairWindowProp.h"
#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "uikernel/UIApplication.h"
#include "widgetry/Button.h"
#include "widgetry/CirclePortraitButton.h"
#include "widgetry/Label.h"
#include "widgetry/RichText.h"
#include "win32/WinModule.h"
#include "win32/WinTime.h"

namespace scalora {

namespace {

// Right margin of a toast inside the work area, and how far it slides.
constexpr LONG kRightMargin = 10;
constexpr LONG kSlide = 24;
// Start delay of the show animation.
constexpr int kShowDelayMs = 150;

// Looks the entry point up in the already loaded kernel library; GetModuleHandleW neither loads it
// nor takes a reference. Answers null when any step fails, so callers must check.
UI::IAnimate* Animate() {
  HMODULE kernel = GetModuleHandleW(L"KelUiKernel.dll");
  auto entry =
      kernel ? reinterpret_cast<PFN_GetUIApplication>(GetProcAddress(kernel, "GetUIApplication"))
             : nullptr;
  UI::IUIApplication* application = entry ? entry() : nullptr;
  return application ? application->GetAnimate() : nullptr;
}

// Walks from the framework down to the portrait cache; null at any step answers null, and Fill
// then leaves the portrait control as it is.
Gdiplus::Bitmap* CachedPortrait(const char* id, const char* crc, int type) {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  IKelFramework* v1 = v2 ? v2->GetFrameworkV1() : nullptr;
  IKelUIComponentManager* ui = v1 ? v1->GetUIComponentManager() : nullptr;
  IKelPortraitManager* portraits = ui ? ui->GetPortraitManager() : nullptr;
  IKelPortraitCache* cache = portraits ? portraits->GetCache() : nullptr;
  IKelPortraitEntry* entry = cache ? cache->Lookup(id, crc, type, 0, 0) : nullptr;
  return entry ? entry->GetBitmap() : nullptr;
}

// A copy of a bag's value, so that nothing read stays pointing into a bag another
// thread may change.
CStairWindowProp::Value CopyOf(Scalora::IWindowProp* properties, const wchar_t* key) {
  // Type and content come from one locked read here; the getters below would take the lock once
  // for each.
  if (auto* bag = dynamic_cast<CStairWindowProp*>(properties))
    return bag->CopyValue(key);
  CStairWindowProp::Value value;
  value.type = properties->GetType(key);
  if (value.type == Scalora::kPropInt) {
    properties->GetInt(key, &value.integer);
  } else if (value.type == Scalora::kPropStringA) {
    const char* text = properties->GetStringA(key);
    value.narrow = text ? text : "";
  } else if (value.type == Scalora::kPropString) {
    const wchar_t* text = properties->GetString(key);
    value.wide = text ? text : L"";
  }
  return value;
}

}  // namespace

StairWindow::~StairWindow() {
  // Off the list first, so that no lookup by serial or key finds a toast that is being torn down.
  CScaloraUI::Instance()->Remove(this);
  properties_ = {};
  data_ = {};
  // The storyboard was created with this object as its target, so it must not outlive it.
  RemoveStoryboard();
}

bool StairWindow::Initialize(Scalora::IWindowData* data) {
  if (!data || !Create(data->GetName(), nullptr, nullptr))
    return false;
  // The tool window style keeps the toast out of the taskbar and the Alt+Tab list.
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  data_ = ScaloraRef<Scalora::IWindowData>::Share(data);
  portrait_ = UI::QueryUIInterface<UI::ICirclePortraitButton>(FindControl(L"portrait"));
  title_ = UI::QueryUIInterface<UI::ILabel>(FindControl(L"title"));
  content_ = UI::QueryUIInterface<UI::ILabel>(FindControl(L"content"));
  description_ = UI::QueryUIInterface<UI::ILabel>(FindControl(L"description"));
  // With a duration of zero or less no timer runs, and the toast stays until an answer or
  // CloseWindow closes it.
  if (data_->GetDuration() > 0) {
    countdownStart_ = GetTickCount();
    SetTimer(hwnd_, kDisplayTimer, kDisplayTimerPeriodMs, nullptr);
  }
  return true;
}

void StairWindow::Fill(Scalora::IWindowProp* properties) {
  // Kept even if no control can be filled, because a click passes the bag on to the callback.
  properties_ = ScaloraRef<Scalora::IWindowProp>::Share(properties);
  if (!properties)
    return;
  const struct {
    UI::ILabel* label;
    const wchar_t* key;
  } labels[] = {{title_, L"title"}, {content_, L"content"}, {description_, L"description"}};
  for (const auto& entry : labels) {
    if (!entry.label)
      continue;
    CStairWindowProp::Value text = CopyOf(properties, entry.key);
    // A missing key or one of another type leaves the text the layout gave the label.
    if (text.type == Scalora::kPropString)
      entry.label->SetText(text.wide.c_str(), false);
  }
  if (!portrait_)
    return;
  CStairWindowProp::Value id = CopyOf(properties, L"portrait.id");
  CStairWindowProp::Value crc = CopyOf(properties, L"portrait.crc");
  // The lookup needs both id and crc. The type may be missing; its Value then holds the default
  // integer 0.
  if (id.type != Scalora::kPropStringA || crc.type != Scalora::kPropStringA)
    return;
  CStairWindowProp::Value type = CopyOf(properties, L"portrait.type");
  if (Gdiplus::Bitmap* bitmap = CachedPortrait(id.narrow.c_str(), crc.narrow.c_str(), type.integer))
    portrait_->SetPortrait(bitmap);
}

void StairWindow::RemoveStoryboard() {
  if (!storyboard_)
    return;
  if (UI::IAnimate* animate = Animate())
    animate->RemoveStoryboard(storyboard_);
  storyboard_ = nullptr;
}

void StairWindow::ShowAnimation() {
  if (!hwnd_ || !root_)
    return;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT rect{};
  GetWindowRect(hwnd_, &rect);
  const LONG w = rect.right - rect.left;
  const LONG h = rect.bottom - rect.top;
  // With a work area ending at 1920 by 1040 and a toast of 300 by 100, x is 1920 - 10 - 300 = 1610
  // and y is 1040 - 100 = 940; the slide starts at 940 + 24 = 964.
  const LONG x = work.right - kRightMargin - w;
  const LONG y = work.bottom - h;

  SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RemoveStoryboard();
  // Made transparent and moved to the start of the slide while still hidden, so it does not flash
  // at its final place.
  root_->SetOpacity(0);
  SetWindowPos(hwnd_, nullptr, x, y + kSlide, w, h, SWP_NOACTIVATE | SWP_NOZORDER);

  UI::IAnimate* animate = Animate();
  storyboard_ = animate ? animate->CreateStoryboard(this, kShowStoryboard) : nullptr;
  if (storyboard_) {
    // Timeline 0 carries the opacity and timeline 1 the top edge, with the fixed left edge as its
    // parameter. OnAnimateFrame reads them by these numbers, so ShowAnimation and HideAnimation
    // must use the same layout.
    storyboard_->SetTimeline(0, 0, 255, 200, UI::UI_EASING_LINEAR, 0);
    storyboard_->SetTimeline(1, y + kSlide, y, 250, UI::UI_EASING_QUAD_OUT, x);
  }
  // Shows the toast without activating it, so the keyboard focus stays where the user is working.
  ShowWindow(hwnd_, SW_SHOWNA);
  if (storyboard_)
    storyboard_->BeginDelay(kShowDelayMs);
}

void StairWindow::HideAnimation() {
  if (!hwnd_)
    return;
  // Disabled first, so no click can start while the toast fades out.
  EnableWindow(hwnd_, FALSE);
  RemoveStoryboard();
  RECT rect{};
  GetWindowRect(hwnd_, &rect);
  UI::IAnimate* animate = Animate();
  storyboard_ = animate ? animate->CreateStoryboard(this, kHideStoryboard) : nullptr;
  if (!storyboard_) {
    Close();  // nothing to animate: the toast goes at once
    return;
  }
  storyboard_->SetTimeline(0, 255, 0, 200, UI::UI_EASING_LINEAR, 0);
  // Starts from where the window is now and slides down: a toast at 940 ends at 964.
  storyboard_->SetTimeline(1, rect.top, rect.top + kSlide, 250, UI::UI_EASING_QUAD_OUT, rect.left);
  storyboard_->Begin();
}

// Halves round away from zero, so 939.5 becomes 940.
long StairWindow::RoundValue(double value) {
  return std::lround(value);
}

bool StairWindow::OnAnimateFrame(UI::IStoryboard* storyboard) {
  const int id = storyboard->GetId();
  if ((id == kShowStoryboard || id == kHideStoryboard) && hwnd_ && root_) {
    // Clamped before the cast to BYTE, where 256 would wrap to 0 and make the toast vanish for a
    // frame.
    const long opacity = std::clamp(RoundValue(storyboard->GetTimelineValue(0)), 0L, 255L);
    const long top = RoundValue(storyboard->GetTimelineValue(1));
    root_->SetOpacity(static_cast<BYTE>(opacity));
    SetWindowPos(hwnd_, nullptr, storyboard->GetTimelineParam(1), static_cast<int>(top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    root_->UpdateObject(true);
  }
  return true;
}

void StairWindow::OnAnimateEnd(UI::IStoryboard* storyboard, bool finished) {
  const bool current = storyboard == storyboard_;
  // Forgotten before Close, so that the destructor does not remove a storyboard that has already
  // ended. An older storyboard's end leaves the current pointer alone.
  if (current)
    storyboard_ = nullptr;
  // A hide that was cut short does not close the toast. Close comes last because the object may be
  // gone after it.
  if (finished && storyboard->GetId() == kHideStoryboard)
    Close();
}

LRESULT StairWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kDisplayTimer)
    OnDisplayTimer();
  return CKelWindow::HandleMessage(message, wParam, lParam);
}

void StairWindow::OnDisplayTimer() {
  if (!hwnd_ || !data_)
    return;
  const uint32_t now = GetTickCount();
  POINT cursor{};
  GetCursorPos(&cursor);
  if (WindowFromPoint(cursor) == hwnd_) {
    countdownStart_ = now;  // the pointer rests on the toast: keep it
    return;
  }
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // gives 512 ms. The check runs only on timer ticks, so the toast can stay up to about one period
  // longer than its duration.
  if (now - countdownStart_ > static_cast<uint32_t>(data_->GetDuration())) {
    // Stopped so that later ticks do not start the hide animation again.
    KillTimer(hwnd_, kDisplayTimer);
    HideAnimation();
  }
}

LRESULT StairWindow::OnUiNotify(WPARAM wParam, LPARAM lParam) {
  auto* msg = reinterpret_cast<UI::UIMSG*>(wParam);
  // Without a callback a click does nothing, and the toast stays enabled.
  if (!callback_ || !msg || !msg->sender)
    return 0;
  auto args = std::make_shared<ClickArgs>();
  if (msg->code == 0) {
    auto* button = UI::QueryUIInterface<UI::IButton>(msg->sender);
    if (!button)
      return 0;
    args->id = kel::KelString(button->GetId());
  } else if (msg->code == UI::UI_RTN_LINK_CLICK) {
    auto* link = reinterpret_cast<UI::IRichTextLinkUnit*>(msg->wParam);
    if (!UI::QueryUIInterface<UI::IRichText>(msg->sender) || !link)
      return 0;
    args->id = kel::KelString(link->GetId());
    args->link = true;
  } else {
    return 0;
  }
  args->window = serial_;
  args->callback = callback_;
  // These copies take references, so data and bag survive even if the toast is deleted before the
  // worker runs.
  args->data = data_;
  args->properties = properties_;
  // Disabled before the click leaves, so the worker never sees the toast enabled; the
  // answer comes back through this thread's queue after this call.
  EnableWindow(hwnd_, FALSE);
  kel::PostMemberCall(2, CScaloraBiz::Instance(), &CScaloraBiz::AnswerClick, std::move(args));
  return 0;
}

void StairWindow::ApplyAnswer(int32_t result) {
  if (result == Scalora::kCloseWindow) {
    // Nothing of this object may be touched after Close, hence the return.
    Close();
    return;
  }
  EnableWindow(hwnd_, TRUE);
  // The countdown keeps running while the answer is awaited. With a duration of 5000 ms and an
  // answer at 4000, keeping the toast leaves about 1000 ms, while restarting gives it the full
  // 5000 again.
  if (result == Scalora::kRestartWindow && data_ && data_->GetDuration() > 0)
    countdownStart_ = GetTickCount();
}

}  // namespace scalora
