// The host's organisation tree as the address book uses it: ownership, notices, lock.
#include <gtest/gtest.h>

#include "data/KelData.h"
#include "platform/host/control/OrgTreeControl.h"
#include "platform/testkit/HostFixture.h"

namespace {

class OrgTreeTest : public kelhost::HostFixture {};

TEST_F(OrgTreeTest, StartsEmpty) {
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 0);
}

}  // namespace
