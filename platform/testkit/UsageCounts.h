// The usage counts the plug-ins posted to the host (message 101 to module 149 on
// queue 2), read by the tests that check what a feature reports.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/control/HostControl.h"
#include "platform/host/runtime/MessageLoop.h"

namespace kelhost {

// The names counted since the last call, in order. Every message on queue 2 must be a
// usage count of the host's layout: module 149, message 101, payload {char name[64],
// zero-filled after the name; int32 count = 1}, no extra block. Call it from the test's
// thread (it waits for what was posted to queue 2 before the call).
inline std::vector<std::string> TakeUsageCounts() {
  RunOnQueue(2, [] {});
  std::vector<std::string> names;
  for (const RecordedMessage& m : HostQueueLoop(2)->TakeRecordedMessages()) {
    EXPECT_EQ(m.targetModule, 149);
    EXPECT_EQ(m.messageId, 101);
    EXPECT_TRUE(m.extra.empty());
    if (m.payload.size() != 68) {
      ADD_FAILURE() << "payload of " << m.payload.size() << " bytes";
      continue;
    }
    const size_t end = m.payload.find('\0');
    EXPECT_LT(end, 64u) << "the name ends inside its 64 bytes";
    EXPECT_EQ(m.payload.find_first_not_of('\0', end), 64u) << "zeros after the name";
    int32_t count = 0;
    std::memcpy(&count, m.payload.data() + 64, sizeof(count));
    EXPECT_EQ(count, 1);
    names.push_back(m.payload.substr(0, std::min<size_t>(end, 64)));
  }
  return names;
}

}  // namespace kelhost
