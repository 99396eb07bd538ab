// Notifications parsed on several threads at once (as the push SDK's thread, the offline
// fetch and the cache load may do) each give their own whole record.
#include <atomic>
#include <thread>

#include "NotifyTestKit.h"
#include "messaging/content/public/IRcsBuddyNotifyData.h"
#include "messaging/content/public/IRcsCallNotifyData.h"
#include "messaging/content/public/IRcsEndpointNotifyData.h"
#include "messaging/content/public/IRcsGroupNotifyData.h"

namespace {

using namespace notifytest;
using namespace rcs::msg;

// Checks that parsing on one thread does not disturb parsing on another. The main thread first
// encodes four bodies for each worker, with the worker's number inside their values, then starts
// the workers, which parse their own bodies again and again through the one shared factory. A
// missing record, a record of another class or a value that belongs to another worker raises a
// shared atomic counter. That counter is read after the join and has to be zero.
class NotifyParseThreadsTest : public NotifyTest {};

TEST_F(NotifyParseThreadsTest, ParsersServeSeveralThreadsAtOnce) {
  const int kThreads = 4;
  const int kRounds = 50;
  std::vector<std::string> batches, rooms, emails, joins;
  for (int t = 0; t < kThreads; ++t) {
    const std::string id = std::to_string(t);
    batches.push_back(
        Body("MemberChangeNotifyBatch", {S("groupUri", "group:" + id)}, [&](rly_proto* message) {
          Put(rly_proto_put_proto(message, "items"),
              {S("changeMember", "tel:" + id), S("changeMemberNickName", "n"),
               S("addGroupTime", "t")});
        }));
    rooms.push_back(Body("RoomInviteNotify", {S("roomId", "room-" + id)}, [&](rly_proto* m) {
      Put(rly_proto_put_proto(m, "members"), {L("mobile", 100 + t)});
    }));
    emails.push_back(Body("NewEmailNotify", {S("address", "a" + id)}, [&](rly_proto* m) {
      Put(rly_proto_put_proto(m, "outboundIMMessage"), {S("bodyText", "body " + id)});
    }));
    joins.push_back(Body("ApplyJoinGroupNotify", {S("groupUri", "g" + id)}, [&](rly_proto* m) {
      Put(rly_proto_put_proto(m, "joinItems"),
          {S("applicant", "tel:" + id), S("applicantName", "N" + id)});
    }));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The number is captured by value because the loop goes on changing t while the worker runs.
    // The bodies and the counter are captured by reference, which holds because they outlive the
    // join below and the workers only read the bodies.
    threads.emplace_back([&, t] {
      const std::string id = std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        Owned batch = ParseContent("notify/MemberChangeNotifyBatch", batches[t]);
        auto* b = dynamic_cast<IRcsMemberChangeNotifyBatchData*>(batch.get());
        // The order of the tests matters: a failed cast stops before the getters, and a count
        // other than 1 stops before GetItem(0).
        if (!b || b->GetGroupUri() != "group:" + id || b->GetCount() != 1 ||
            b->GetItem(0)->GetChangeMember() != "tel:" + id)
          ++wrong;
        Owned room = ParseContent("notify/RoomInviteNotify", rooms[t]);
        auto* r = dynamic_cast<IRcsRoomInviteData*>(room.get());
        std::vector<RoomMember> members;
        if (r)
          r->GetMembers(members);
        if (!r || members.size() != 1 || members[0].mobile != 100 + t)
          ++wrong;
        Owned email = ParseContent("email/NewEmailNotify", emails[t]);
        auto* e = dynamic_cast<IRcsPostrelMsgNotifyData*>(email.get());
        if (!e || !e->GetOutboundIMMessage() ||
            e->GetOutboundIMMessage()->GetBodyText() != "body " + id)
          ++wrong;
        Owned join = ParseContent("notify/ApplyJoinGroupNotify", joins[t]);
        auto* j = dynamic_cast<IRcsApplyJoinGroupNotifyData*>(join.get());
        if (!j || j->GetJoinItems() != JoinItems{{"tel:" + id, "N" + id}})
          ++wrong;
      }
    });
  }
  // Joining comes before the counter is read, so all 50 rounds of each worker are counted;
  // destroying a thread that is still joinable would end the process.
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
