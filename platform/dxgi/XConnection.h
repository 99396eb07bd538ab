// One connection to an X server, shared by the objects of one Direct3D device (and
// used alone by the test kit's drawing client).
//
// Xlib's default error handlers end the process: a protocol error prints and exits,
// and a lost server (an I/O error) exits. Every connection made here replaces both:
// protocol errors are counted per thread (LastErrorCode), and a lost server marks the
// connection dead and leaves the process running; every later call on it fails.
//
// Threads: the connection's calls are serialized by lock(); hold it around every Xlib
// call on display(). Events are read under the lock into the connection's tables
// (damage per Damage object, screen sizes per root), so several duplications on one
// connection each find their own.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kel_export.h"

struct _XDisplay;

namespace kel::dxgi {

class KEL_HOST_API XConnection {
 public:
  // Opens `name` (empty: the DISPLAY variable); null when it cannot be reached.
  static std::shared_ptr<XConnection> Open(const std::string& name);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  std::mutex& lock() { return lock_; }
  _XDisplay* display() const { return display_; }
  const std::string& name() const { return name_; }
  // The server went away (an I/O error on the connection).
  bool dead() const { return dead_.load(); }

  // Extensions; queried at open.
  bool hasShm() const { return hasShm_; }
  bool hasDamage() const { return hasDamage_; }
  bool hasRandr() const { return hasRandr_; }

  // --- Event tables (lock held) -------------------------------------------------------
  // Reads every event the server sent so far into the tables; false when the server
  // went away.
  bool DrainEvents();
  // Starts watching `damage` (an XDamage object on a root) and `root` for size changes.
  void Watch(unsigned long damage, unsigned long root);
  void Unwatch(unsigned long damage);
  // Changes reported for `damage` since the last call (0: none), cleared by the call.
  unsigned TakeDamage(unsigned long damage);
  // Size changes seen for `root` so far.
  unsigned SizeChanges(unsigned long root);

  // The protocol error code the handler last saw on the calling thread (0: none);
  // ClearErrors sets it to 0.
  static int LastErrorCode();
  static void ClearErrors();

 private:
  explicit XConnection(_XDisplay* display, std::string name);
  static void OnServerLost(_XDisplay* display, void* self);

  std::mutex lock_;
  _XDisplay* display_;
  std::string name_;
  std::atomic<bool> dead_{false};
  bool hasShm_ = false;
  bool hasDamage_ = false;
  bool hasRandr_ = false;
  int damageEventBase_ = 0;
  int randrEventBase_ = 0;
  std::map<unsigned long, unsigned> damage_;
  std::map<unsigned long, unsigned> sizeChanges_;
};

}  // namespace kel::dxgi
