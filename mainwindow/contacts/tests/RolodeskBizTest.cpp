// The biz publisher's reaction to the host's first-generation events.
#include <atomic>

#include "CRolodeskBiz.h"
#include "framework/KelCompatibleEvent.h"
#include "platform/testkit/HostFixture.h"

namespace rolodesktest {
namespace {

// Counts releases instead of deleting itself, so the test can keep it on the stack and read the
// count afterwards.
class CountedEvent : public IKelCompatibleEvent {
 public:
  CountedEvent(int kind, int sub) {
    // The parameters hide the inherited fields of the same names, hence this->.
    this->kind = kind;
    this->sub = sub;
  }
  void Release() override { ++releases; }
  std::atomic<int> releases{0};
};

class RolodeskBiz : public kelhost::HostFixture {};

TEST_F(RolodeskBiz, TakesOnlyCompatibleEventsAndReleasesEachOnce) {
  struct Case {
    int id;
    const wchar_t* name;
    int kind;
    int sub;
    bool taken;
  };
  // Only the command id and name decide whether an event is taken: kind 5 is still taken, while id
  // 2 or another name is refused.
  const std::vector<Case> cases = {
      {1, kCompatibleEventCommandName, 4, 8, true}, {1, kCompatibleEventCommandName, 4, 0, true},
      {1, kCompatibleEventCommandName, 4, 3, true},  // released, nothing queued
      {1, kCompatibleEventCommandName, 5, 8, true}, {2, kCompatibleEventCommandName, 4, 8, false},
      {1, L"__CompatibleEvent_2_BIZ", 4, 8, false},
  };
  rolodesk::CRolodeskBiz* biz = rolodesk::CRolodeskBiz::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.kind << "/" << c.sub);
    CountedEvent event(c.kind, c.sub);
    kel::KelCommandObjectV2 command(c.id, c.name, &event);
    EXPECT_EQ(biz->ObjExecute(&command, nullptr), c.taken);
    // Must come before the count is read and before the event leaves scope at the end of the
    // round.
    kelhost::WaitIdle();  // the follow-up on queue 1 has run
    // A refused event is not released, so it stays the caller's.
    EXPECT_EQ(event.releases.load(), c.taken ? 1 : 0);
  }
  // A matching id and name are not enough: without an event the command is refused, as is a null
  // command.
  kel::KelCommandObjectV2 empty(1, kCompatibleEventCommandName, nullptr);
  EXPECT_FALSE(biz->ObjExecute(&empty, nullptr));
  EXPECT_FALSE(biz->ObjExecute(nullptr, nullptr));
}

}  // namespace
}  // namespace rolodesktest
