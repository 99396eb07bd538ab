// Control of the host's mass-message view (component type 248, key "bulk:send";
// hostapi/views/BulksendView.h) for tests and the host program. Not part of the host
// interface: system code never includes this header.
//
// The view is made by IKelUIComponentManager::CreateComponent (248, a key named
// "bulk:send"; the key's other fields are not compared) and deleted by
// ReleaseComponent; FindComponent finds it only while it lives. Every command it
// executes is recorded with a copy of its payload made during the call; the view then
// frees the payloads it takes over (hostapi/views/BulksendView.h says which).
//
// Threads: the view runs on the UI thread (queue 1); the readers may run on any thread
// and answer copies made under a lock. At most the last 1024 commands are kept; the
// records are dropped when the host's UI side starts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kel_export.h"
#include "win32/WinTypes.h"

namespace kelhost {

// One entry of the receiver search result (556), texts as bytes up to their first zero.
struct BulksendReceiverRecord {
  std::string name;
  std::string userId;
  std::string number;
  std::string extra;
};

// One command the view executed. Texts are UTF-8; fixed char fields are read up to their
// first zero and never past their size. By command:
//   551: id = mass id, value = context
//   552, 572: id = uuid, code, value = flag, text
//   553: code, value = the two ints, text = list JSON
//   554: code, value = the two ints
//   556: id = keyword, code = count, receivers
//   561: lists
//   562: texts = peer URI, display text, two reserved texts, content type, uuid, media id
//   563: texts = the four texts, value = the word
//   566: id = mass id, code = kind, texts = names
//   567: id = mass id
//   570: id = message uuid, states (receiver -> JSON text, in map order)
//   573: id = message uuid, texts = schedule id, sender URI, peer URI; statuses
//   574: id = uuid, code
// `bytes` holds the payload's bytes for the fixed-size records (551, 552, 554, 556's
// block up to its last written entry, 567, 572, 574). `payload` tells whether args[0]
// was not null; args are the four words as they came; answer is what Execute answered
// (the view object for 547).
struct BulksendViewRecord {
  int command = 0;
  intptr_t args[4] = {};
  intptr_t answer = 0;
  bool payload = false;
  std::string bytes;
  std::string id;
  int code = 0;
  intptr_t value = 0;
  std::string text;
  std::vector<std::string> texts;
  std::vector<BulksendReceiverRecord> receivers;
  std::map<std::string, bool> lists;
  std::vector<std::pair<std::string, std::string>> states;
  std::vector<std::pair<std::string, int>> statuses;
};

// The commands executed since the last call, in order.
KEL_HOST_API std::vector<BulksendViewRecord> TakeBulksendViewRecords();
// Whether the view lives (made and not released; false when the UI side does not run).
KEL_HOST_API bool BulksendViewExists();
// The view's window once the view object was asked for it (null otherwise).
KEL_HOST_API HWND BulksendViewWindow();

}  // namespace kelhost
