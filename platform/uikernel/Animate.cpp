// The animation service: storyboards of indexed timelines, stepped by one timer of
// queue 1's message loop on the host clock while any storyboard runs.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "basekit/KelRunnable.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/uikernel/Kernel.h"
#include "uikernel/UIAnimate.h"

namespace uik {

namespace {

// Sets how often values are refreshed, not how fast they move: Step computes them from the clock,
// so a late tick skips ahead instead of slowing the animation.
constexpr unsigned kFramePeriodMs = 10;

struct Timeline {
  bool set = false;
  double from = 0;
  double to = 0;
  int durationMs = 0;
  int easing = UI::UI_EASING_LINEAR;
  int param = 0;
  double value = 0;
};

// Quad-out runs fast first and slows towards the end: progress 0.5 gives 0.75. Any other easing is
// treated as linear.
double Eased(int easing, double progress) {
  if (easing == UI::UI_EASING_QUAD_OUT)
    return 1 - (1 - progress) * (1 - progress);
  return progress;
}

class Animate;

// Goes from created to started to ended, and is deleted by its Animate once ended or removed.
// Callers hold a bare pointer that is invalid from then on.
class Storyboard : public UI::IStoryboard {
 public:
  Storyboard(Animate* owner, UI::IAnimateCallback* callback, int id)
      : owner_(owner), callback_(callback), id_(id) {}
  ~Storyboard() override = default;

  int GetId() override { return id_; }
  UI::IAnimateCallback* GetCallback() override { return callback_; }
  bool SetTimeline(int index, double from, double to, int durationMs, int easing, int param)
      override {
    // Timelines are fixed once the storyboard has begun. Refusing negative durations matters to
    // Move, which casts the duration to unsigned.
    if (index < 0 || index >= UI::UI_MAX_TIMELINES || durationMs < 0 || started_)
      return false;
    Timeline& line = lines_[index];
    line.set = true;
    line.from = from;
    line.to = to;
    line.durationMs = durationMs;
    line.easing = easing;
    line.param = param;
    line.value = from;
    return true;
  }
  double GetTimelineValue(int index) override {
    return index >= 0 && index < UI::UI_MAX_TIMELINES ? lines_[index].value : 0;
  }
  int GetTimelineParam(int index) override {
    return index >= 0 && index < UI::UI_MAX_TIMELINES ? lines_[index].param : 0;
  }
  void Begin() override { BeginDelay(0); }
  void BeginDelay(int delayMs) override;
  bool IsRunning() override { return started_ && !ended_; }

  // Moves every timeline to its value `elapsedMs` after the start; true when all are
  // at their ends.
  bool Move(uint32_t elapsedMs) {
    // Stays true when no timeline is set, so an empty storyboard ends at its first frame.
    bool done = true;
    for (Timeline& line : lines_) {
      if (!line.set)
        continue;
      // A duration of 0 is caught here at once, which keeps the division below from dividing by
      // zero. The end value is assigned exactly, free of rounding.
      if (elapsedMs >= static_cast<uint32_t>(line.durationMs)) {
        line.value = line.to;
        continue;
      }
      done = false;
      // From 100 to 200 over 200 ms, 50 ms in: progress is 0.25, which gives 125 linear and 143.75
      // with quad-out.
      const double progress = static_cast<double>(elapsedMs) / line.durationMs;
      line.value = line.from + (line.to - line.from) * Eased(line.easing, progress);
    }
    return done;
  }

  void Describe(kelui::StoryboardInfo* info) {
    info->storyboard = this;
    info->id = id_;
    info->callback = callback_;
    info->started = started_;
    info->running = IsRunning();
    info->delayMs = delayMs_;
    for (int i = 0; i < UI::UI_MAX_TIMELINES; ++i) {
      const Timeline& line = lines_[i];
      if (!line.set)
        continue;
      kelui::TimelineInfo t;
      t.index = i;
      t.from = line.from;
      t.to = line.to;
      t.durationMs = line.durationMs;
      t.easing = line.easing;
      t.param = line.param;
      t.value = line.value;
      info->timelines.push_back(t);
    }
  }

  Animate* owner_;
  // Not null, as CreateStoryboard refuses that, and not deleted here: it must stay valid while the
  // storyboard can still be stepped.
  UI::IAnimateCallback* callback_;
  int id_;
  Timeline lines_[UI::UI_MAX_TIMELINES];
  bool started_ = false;
  bool ended_ = false;
  // True while Step is inside this storyboard's callbacks. A removal then only sets removed_,
  // because Step still uses the object afterwards.
  bool inCallback_ = false;
  bool removed_ = false;
  uint32_t beginTick_ = 0;
  int delayMs_ = 0;
};

// The frame timer's runnable; owned by queue 1's loop from SetTimer on.
class FrameTimer : public kel::KelRunnable {
 public:
  explicit FrameTimer(Animate* owner) : owner_(owner) {}
  ~FrameTimer() override;
  void OnRunning() override;

 private:
  Animate* owner_;
};

// Owns the storyboards and keeps one timer for them. There is no lock: frames and the drop at host
// stop run on queue 1, so calls that change the list or start a storyboard belong there too.
class Animate : public UI::IAnimate {
 public:
  UI::IStoryboard* CreateStoryboard(UI::IAnimateCallback* callback, int id) override {
    if (!callback)
      return nullptr;
    boards_.push_back(std::make_unique<Storyboard>(this, callback, id));
    return boards_.back().get();
  }

  bool RemoveStoryboard(UI::IStoryboard* storyboard) override {
    auto found = Find(storyboard);
    if (found == boards_.end())
      return false;
    Storyboard* board = found->get();
    if (board->inCallback_) {
      board->removed_ = true;  // the stepper deletes it when the callback returns
      return true;
    }
    boards_.erase(found);
    StopTimerWhenIdle();
    return true;
  }

  void Started() {
    if (timer_)
      return;
    kelhost::MessageLoop* loop = kelhost::HostQueueLoop(1);
    if (!loop)
      return;  // no host: nothing steps the storyboard
    // Armed once per host run; DropAll disarms it, so a storyboard begun after a restart arms it
    // again.
    if (!stopHookArmed_) {
      stopHookArmed_ = true;
      kelhost::AtHostStop([this] { kelhost::RunOnQueue(1, [this] { DropAll(); }); });
    }
    auto* timer = new FrameTimer(this);
    if (loop->SetTimer(timer, kFramePeriodMs)) {
      timer_ = timer;
      timerLoop_ = loop;
    }
  }

  void TimerGone(FrameTimer* timer) {
    // A timer that was already replaced may be deleted late; it must not clear its successor's
    // pointer.
    if (timer_ == timer) {
      timer_ = nullptr;
      timerLoop_ = nullptr;
    }
  }

  // One frame of every running storyboard at the clock's time now.
  void Step() {
    const uint32_t now = kelhost::TickCount();
    // Callbacks may create or remove storyboards, which would invalidate iterators into boards_,
    // so the pass goes over a snapshot. One begun during the pass waits for the next frame.
    std::vector<Storyboard*> running;
    for (auto& board : boards_) {
      if (board->IsRunning())
        running.push_back(board.get());
    }
    for (Storyboard* board : running) {
      // A callback before may have removed it.
      if (Find(board) == boards_.end() || !board->IsRunning())
        continue;
      // Unsigned subtraction stays right when the tick count wraps: begun at 0xFFFFFFF0, a now of
      // 0x10 gives 32 ms.
      const uint32_t sinceBegin = now - board->beginTick_;
      if (sinceBegin < static_cast<uint32_t>(board->delayMs_))
        continue;
      const bool done = board->Move(sinceBegin - board->delayMs_);
      board->inCallback_ = true;
      const bool goOn = board->callback_->OnAnimateFrame(board);
      // Ends at the last frame or when the callback returns false; OnAnimateEnd gets that result,
      // so it can tell a finished run from a stopped one. A storyboard removed in OnAnimateFrame
      // gets no end call.
      if (!board->removed_ && (done || !goOn)) {
        board->ended_ = true;
        board->callback_->OnAnimateEnd(board, goOn);
      }
      board->inCallback_ = false;
      // Looked up afresh, since the callbacks may have shifted the list's elements.
      if (board->removed_ || board->ended_)
        boards_.erase(Find(board));
    }
    StopTimerWhenIdle();
  }

  void Describe(std::vector<kelui::StoryboardInfo>* out) {
    for (auto& board : boards_) {
      kelui::StoryboardInfo info;
      board->Describe(&info);
      out->push_back(std::move(info));
    }
  }

  // The host stops: storyboards go without callbacks, the timer is killed.
  void DropAll() {
    stopHookArmed_ = false;
    boards_.clear();
    StopTimerWhenIdle();
  }

 private:
  std::vector<std::unique_ptr<Storyboard>>::iterator Find(const UI::IStoryboard* storyboard) {
    return std::find_if(
        boards_.begin(), boards_.end(),
        [storyboard](const std::unique_ptr<Storyboard>& b) { return b.get() == storyboard; });
  }

  void StopTimerWhenIdle() {
    if (!timer_)
      return;
    // Storyboards that were created but not begun do not keep the timer alive.
    for (auto& board : boards_) {
      if (board->IsRunning())
        return;
    }
    kelhost::MessageLoop* loop = timerLoop_;
    FrameTimer* timer = timer_;
    // Cleared before KillTimer: the timer's destructor calls TimerGone, which then finds nothing
    // to do, and a later Begin sets a new timer.
    timer_ = nullptr;
    timerLoop_ = nullptr;
    loop->KillTimer(timer);  // deletes it (after this run when called from it)
  }

  std::vector<std::unique_ptr<Storyboard>> boards_;
  FrameTimer* timer_ = nullptr;
  kelhost::MessageLoop* timerLoop_ = nullptr;
  bool stopHookArmed_ = false;
};

// A negative delay counts as 0. With a delay of 100 begun at tick 1000, frames before 1100 are
// skipped and the timelines start from there. Calling it again while running restarts the clock.
void Storyboard::BeginDelay(int delayMs) {
  started_ = true;
  beginTick_ = kelhost::TickCount();
  delayMs_ = std::max(delayMs, 0);
  owner_->Started();
}

// Covers the loop deleting the timer on its own: the owner forgets it and can set another.
FrameTimer::~FrameTimer() {
  owner_->TimerGone(this);
}

void FrameTimer::OnRunning() {
  owner_->Step();
}

Animate& TheAnimate() {
  // Never deleted, so storyboard calls made during process exit still find it.
  static Animate* animate = new Animate;
  return *animate;
}

}  // namespace

UI::IAnimate* AnimateService() {
  return &TheAnimate();
}

void DescribeStoryboards(std::vector<kelui::StoryboardInfo>* out) {
  TheAnimate().Describe(out);
}

}  // namespace uik
