/*
 * Runs posted tasks on one thread per queue and keeps a process-wide count of unfinished work.
 * Post raises the count under the queue's lock before the loop can take the task; the loop lowers
 * it after the task has run and been destroyed, and Stop lowers it for a task it drops. IdleWait
 * therefore returns once the count is zero across all queues and whatever else calls WorkStarted
 * and WorkFinished. Start must come before Post, which otherwise refuses the task and calls its
 * drop.
 */
#include "platform/host/runtime/TaskQueue.h"

#include <pthread.h>

#include <exception>

#include "platform/host/runtime/LogSink.h"
#include "platform/host/testing/HostControl.h"
#include "win32/WinText.h"

namespace kelhost {
namespace {

struct IdleTracker {
  std::mutex lock;
  std::condition_variable changed;
  long busy = 0;
};

IdleTracker& Tracker() {
  // Allocated and never deleted, so threads that still run during static destruction find a live
  // mutex and counter.
  static IdleTracker* tracker = new IdleTracker;
  return *tracker;
}

}  // namespace

void IdleAdd() {
  IdleTracker& t = Tracker();
  std::lock_guard<std::mutex> guard(t.lock);
  ++t.busy;
}

void IdleDone() {
  IdleTracker& t = Tracker();
  std::lock_guard<std::mutex> guard(t.lock);
  if (--t.busy <= 0) {
    t.busy = 0;
    t.changed.notify_all();
  }
}

void IdleWait() {
  IdleTracker& t = Tracker();
  std::unique_lock<std::mutex> guard(t.lock);
  t.changed.wait(guard, [&] { return t.busy == 0; });
}

void WorkStarted() {
  IdleAdd();
}
void WorkFinished() {
  IdleDone();
}

TaskQueue::TaskQueue(std::string name) : name_(std::move(name)) {}

TaskQueue::~TaskQueue() {
  Stop();
}

void TaskQueue::Start() {
  std::lock_guard<std::mutex> guard(lock_);
  if (running_)
    return;
  running_ = true;
  stopping_ = false;
  thread_ = std::thread([this] { Loop(); });
  threadId_ = thread_.get_id();
}

void TaskQueue::Stop() {
  std::deque<Task> dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_)
      return;
    stopping_ = true;
    wake_.notify_all();
  }
  if (thread_.joinable()) {
    if (IsCurrent()) {
      thread_.detach();  // stopping from inside a task: the loop ends after it
    } else {
      thread_.join();
    }
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    dropped.swap(tasks_);
    running_ = false;
  }
  // Runs outside lock_, so a drop that posts to this queue is refused instead of deadlocking.
  for (Task& task : dropped) {
    if (task.drop)
      task.drop();
    IdleDone();
  }
}

bool TaskQueue::Post(Task task) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (running_ && !stopping_) {
      IdleAdd();
      tasks_.push_back(std::move(task));
      wake_.notify_one();
      return true;
    }
  }
  if (task.drop)
    task.drop();
  return false;
}

void TaskQueue::Loop() {
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> guard(lock_);
      wake_.wait(guard, [&] { return stopping_ || !tasks_.empty(); });
      if (stopping_)
        return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task.run();
    } catch (const std::exception& e) {
      WriteLogLine(3, "TaskQueue::Loop", __FILE__, __LINE__,
                   L"[host] a task ended with an exception: " + kel::win32::Utf8ToUtf16(e.what()));
    } catch (...) {
      WriteLogLine(3, "TaskQueue::Loop", __FILE__, __LINE__,
                   L"[host] a task ended with an exception");
    }
    // Destroys the task's captures before the count falls, so a caller returning from IdleWait
    // does not find them still alive.
    task = Task();
    IdleDone();
  }
}

}  // namespace kelhost
