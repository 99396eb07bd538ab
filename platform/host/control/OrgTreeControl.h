// Controls of the host's organisation tree and of the views that receive the enterprise
// address book's UI messages, for tests and the host program. Not part of the host
// interface: system code never includes this header.
//
// Threads: any thread.
#pragma once

#include <string>
#include <vector>

#include "kel_export.h"

namespace kelhost {

// One change notice the tree's notifier received.
struct OrgNoticeRecord {
  std::string what;  // "enterprise", "department" or "member"
  int op = 0;        // 0 added, 1 updated, 2 removed
  std::string id;
  std::string key;
  std::string name;
  std::string mobile;     // members only
  bool attached = false;  // whether the node had a parent when the notice came
};

// The notices since the last call (empty when no host runs).
KEL_HOST_API std::vector<OrgNoticeRecord> TakeOrgNotices();

// The organisation tree as text, one node a line, indented by two blanks a level:
//   enterprise <id> "<name>" key=<key>
//   department <id> "<name>" parent=<parent id>
//   member <id> "<name>" mobile=<mobile> key=<key> dept=<department id>
// Empty when no host runs or the user has no tree.
KEL_HOST_API std::string OrgTreeText();

// Removes every node of the tree (no notices). False when no host runs.
KEL_HOST_API bool ClearOrgTree();

// How many enterprise, department and member nodes exist in the process now, attached
// or not (a leak check).
KEL_HOST_API long LiveOrgNodeCount();

}  // namespace kelhost
