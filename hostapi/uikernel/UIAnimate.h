// The UI kernel's animation service (IUIApplication::GetAnimate): storyboards, each with
// an id and a callback, holding indexed timelines that move a value from one number to
// another over a time with an easing. A running storyboard's timelines take their values
// for the host clock's current time at each frame, then the callback is told; after the
// last timeline reached its end the callback gets one last frame with the end values and
// then the end.
//
// Threads: UI thread (queue 1) only. Frames and ends are called there, stepped by a timer
// of queue 1's message loop on the host's one clock (every 10 ms while a storyboard runs;
// with the manual clock they come as the clock is advanced).
// Ownership: the kernel owns every storyboard; the caller borrows it from
// CreateStoryboard until RemoveStoryboard, or until its End callback returns (the kernel
// deletes it then). The callback is borrowed: its owner removes its storyboards before it
// goes away. Storyboards still alive when the host stops are deleted without callbacks.
#pragma once

#include "kel_export.h"

namespace UI {

// Easing kinds of a timeline: linear, and quadratic ease-out (fast first, slowing to the
// end). Any other kind runs linear.
constexpr int UI_EASING_LINEAR = 1;
constexpr int UI_EASING_QUAD_OUT = 3;
// Timelines a storyboard holds: indexes 0 .. UI_MAX_TIMELINES - 1.
constexpr int UI_MAX_TIMELINES = 8;

class IStoryboard;

class KEL_IFACE IAnimateCallback {
 public:
  virtual ~IAnimateCallback();
  // A frame: the timelines hold their values for now. False stops the storyboard; its
  // End follows with finished false.
  virtual bool OnAnimateFrame(IStoryboard* storyboard) = 0;
  // The storyboard ended: finished after its last frame, or stopped by a frame that
  // answered false. The storyboard may not be used once this returns. Not called for
  // RemoveStoryboard.
  virtual void OnAnimateEnd(IStoryboard* storyboard, bool finished) = 0;
  // Reserved; the kernel never calls it.
  virtual void OnAnimateReserved(IStoryboard* storyboard) {}
};

class KEL_IFACE IStoryboard {
 public:
  virtual int GetId() = 0;
  virtual IAnimateCallback* GetCallback() = 0;
  // Sets timeline `index` to run from `from` to `to` over durationMs (0: at once) with an
  // easing kind, carrying `param` for the callback. Its value is `from` until the
  // storyboard starts. False for an index out of range, a negative duration, or a
  // storyboard already started.
  virtual bool SetTimeline(int index,
                           double from,
                           double to,
                           int durationMs,
                           int easing,
                           int param) = 0;
  // A timeline's current value and parameter; 0 for a timeline not set.
  virtual double GetTimelineValue(int index) = 0;
  virtual int GetTimelineParam(int index) = 0;
  // Starts the storyboard now: the timelines' time runs from this moment.
  virtual void Begin() = 0;
  // Starts it after delayMs (negative counts as 0); until then no frame comes.
  virtual void BeginDelay(int delayMs) = 0;
  // Started and not yet ended.
  virtual bool IsRunning() = 0;

 protected:
  virtual ~IStoryboard();
};

class KEL_IFACE IAnimate {
 public:
  virtual ~IAnimate();
  // A new storyboard (not started) for the callback; null for a null callback.
  virtual IStoryboard* CreateStoryboard(IAnimateCallback* callback, int id) = 0;
  // Stops and deletes a storyboard without calling its callback (also from inside one of
  // its own callbacks, which then ends it after the call). False for one the kernel does
  // not hold.
  virtual bool RemoveStoryboard(IStoryboard* storyboard) = 0;
};

}  // namespace UI
