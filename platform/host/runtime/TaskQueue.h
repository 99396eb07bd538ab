// One host queue: a thread that runs tasks in posting order.
//
// Guarantees: tasks posted to one queue run one at a time, in posting order,
// each finishing before the next starts. A task dropped unrun (the queue
// stopped first) has its `drop` part called instead, which frees what it owns.
// Post is safe from any thread, including the queue's own.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kelhost {

struct Task {
  std::function<void()> run;
  std::function<void()> drop;  // may be empty
};

class TaskQueue {
 public:
  explicit TaskQueue(std::string name);
  ~TaskQueue();
  void Start();
  // Stops the thread after the running task; pending tasks are dropped.
  void Stop();
  bool Post(Task task);
  std::thread::id ThreadId() const { return threadId_; }
  bool IsCurrent() const { return std::this_thread::get_id() == threadId_; }

 private:
  void Loop();

  std::string name_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
  std::thread::id threadId_;
};

// The idle tracker: counts work handed to any stand-in thread and not yet done.
void IdleAdd();
void IdleDone();
void IdleWait();

}  // namespace kelhost
