// Property bags and toast data records: values by type, refused nulls, the portrait
// keys, Equals, the display time a record gives, and the counts and locks under
// threads (this program runs under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CStairWindowProp.h"
#include "ScaloraFixture.h"
#include "WindowDataImpl.h"

namespace {

using scalora::CStairWindowProp;
using scalora::ScaloraRef;
using scalora::WindowDataImpl;

// Adopt takes over the reference a new bag starts with instead of adding one, so the bag goes when
// the last ScaloraRef to it does.
ScaloraRef<Scalora::IWindowProp> NewBag() {
  return ScaloraRef<Scalora::IWindowProp>::Adopt(new CStairWindowProp);
}

TEST(PropertyBagTest, KeepsOneTypedValuePerKeyAndRefusesNulls) {
  auto bag = NewBag();
  bag->SetInt(L"n", 7);
  bag->SetStringA(L"a", "narrow");
  bag->SetString(L"w", L"宽");
  bag->SetString(L"replaced", L"first");
  bag->SetInt(L"replaced", -3);  // the whole value goes, text included
  bag->SetInt(nullptr, 1);
  bag->SetString(nullptr, L"x");
  bag->SetStringA(nullptr, "x");
  // A refused null text must not create the key either: the table below expects kPropNone for it,
  // the same as for a key never set.
  bag->SetString(L"nullText", nullptr);
  bag->SetStringA(L"nullText", nullptr);

  const struct {
    const wchar_t* key;
    int32_t type;
  } types[] = {{L"n", Scalora::kPropInt},         {L"a", Scalora::kPropStringA},
               {L"w", Scalora::kPropString},      {L"replaced", Scalora::kPropInt},
               {L"nullText", Scalora::kPropNone}, {L"missing", Scalora::kPropNone},
               {nullptr, Scalora::kPropNone}};
  for (const auto& t : types)
    EXPECT_EQ(bag->GetType(t.key), t.type) << (t.key ? "key" : "null key");

  int32_t value = 99;
  EXPECT_TRUE(bag->GetInt(L"n", &value));
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(bag->GetInt(L"replaced", &value));
  EXPECT_EQ(value, -3);
  EXPECT_EQ(bag->GetString(L"replaced"), nullptr);
  // 99 is a marker: the two failing reads that follow must leave the caller's variable untouched.
  value = 99;
  EXPECT_FALSE(bag->GetInt(L"a", &value));
  EXPECT_FALSE(bag->GetInt(nullptr, &value));
  EXPECT_EQ(value, 99);
  EXPECT_STREQ(bag->GetStringA(L"a"), "narrow");
  EXPECT_EQ(bag->GetStringA(L"w"), nullptr);
  EXPECT_EQ(bag->GetStringA(nullptr), nullptr);
  EXPECT_STREQ(bag->GetString(L"w"), L"宽");
  EXPECT_EQ(bag->GetString(L"a"), nullptr);
  EXPECT_EQ(bag->GetString(nullptr), nullptr);
}

TEST(PropertyBagTest, SetsThePortraitKeysOnlyWithBothTexts) {
  const struct {
    const char* id;
    const char* crc;
    bool set;
  } cases[] = {{"138", "c1", true}, {nullptr, "c1", false}, {"138", nullptr, false}};
  // The three portrait keys are set together or not at all, so a case with one null text must
  // leave even the integer type unset.
  for (const auto& c : cases) {
    auto bag = NewBag();
    bag->SetPortrait(c.id, c.crc, 4);
    int32_t type = 0;
    EXPECT_EQ(bag->GetInt(L"portrait.type", &type), c.set);
    if (!c.set) {
      EXPECT_EQ(bag->GetType(L"portrait.id"), Scalora::kPropNone);
      EXPECT_EQ(bag->GetType(L"portrait.crc"), Scalora::kPropNone);
      continue;
    }
    EXPECT_EQ(type, 4);
    EXPECT_STREQ(bag->GetStringA(L"portrait.id"), "138");
    EXPECT_STREQ(bag->GetStringA(L"portrait.crc"), "c1");
  }
}

TEST(PropertyBagTest, EqualsComparesTypeAndValue) {
  auto one = NewBag();
  auto two = NewBag();
  one->SetInt(L"i", 5);
  two->SetInt(L"i", 5);
  one->SetInt(L"j", 5);
  two->SetInt(L"j", 6);
  one->SetStringA(L"s", "abc");
  two->SetStringA(L"s", "abc");
  one->SetString(L"t", L"abc");
  two->SetStringA(L"t", "abc");  // same characters, another type
  one->SetString(L"w", L"abc");
  two->SetString(L"w", L"abd");
  one->SetInt(L"only", 1);
  const struct {
    const wchar_t* key;
    bool equal;
  } cases[] = {{L"i", true},  {L"j", false},    {L"s", true},     {L"t", false},
               {L"w", false}, {L"only", false}, {L"none", false}, {nullptr, false}};
  // Each pair is compared from both sides, since the answer must not depend on which bag is asked.
  // The key "only" exists in one bag and "none" in neither; both count as unequal, so two missing
  // values are not a match.
  for (const auto& c : cases) {
    EXPECT_EQ(one->Equals(two.get(), c.key), c.equal) << (c.key ? "key" : "null key");
    EXPECT_EQ(two->Equals(one.get(), c.key), c.equal) << (c.key ? "key" : "null key");
  }
  // Bag operations hold the bag's lock, so self-comparison is the case where the two locks to take
  // are one and the same.
  EXPECT_TRUE(one->Equals(one.get(), L"i")) << "a bag equals itself";
  EXPECT_FALSE(one->Equals(nullptr, L"i"));
}

TEST(WindowDataTest, CopiesTheRecordAndGivesItsDisplayTime) {
  const struct {
    int32_t duration;
    uint32_t flags;
    int32_t want;
  } cases[] = {{0, 0, 10000}, {2500, 0, 2500}, {2500, Scalora::kWindowSticky, 0}, {0, 3, 0}};
  // The last case has flags 3, which contains the sticky bit 1 along with another bit: the display
  // time is 0 because the bit is tested, not the whole value compared.
  for (const auto& c : cases) {
    std::wstring name = L"Layout";
    std::string text = "k1";
    Scalora::WindowData record;
    record.name = name.c_str();
    record.order = -4;
    record.flags = c.flags;
    record.duration = c.duration;
    record.key1 = 11;
    record.key2 = 12;
    record.keyText1 = text.c_str();
    record.reserved = 77;
    auto data = ScaloraRef<Scalora::IWindowData>::Adopt(new WindowDataImpl(record));
    // Changing the source strings after construction shows that the data holds its own copies and
    // does not point into the record's texts.
    name = L"changed";
    text = "changed";
    EXPECT_EQ(data->GetDuration(), c.want) << c.duration << "/" << c.flags;
    EXPECT_STREQ(data->GetName(), L"Layout");
    EXPECT_EQ(data->GetOrder(), -4);
    EXPECT_EQ(data->GetFlags(), c.flags);
    EXPECT_EQ(data->GetKey1(), 11);
    EXPECT_EQ(data->GetKey2(), 12);
    EXPECT_STREQ(data->GetKeyText1(), "k1");
    EXPECT_STREQ(data->GetKeyText2(), "") << "null stores empty";
    // The record carried 77 here, yet the getter answers a constant 0.
    EXPECT_EQ(data->GetReserved(), 0);
  }
}

// Two threads compare two bags in opposite directions while others change them and
// pass references around: no deadlock, no race, and each bag is deleted once.
TEST(PropertyBagThreadTest, EqualsBothWaysAndCountsUnderThreads) {
  auto one = NewBag();
  auto two = NewBag();
  one->SetInt(L"k", 1);
  two->SetInt(L"k", 1);
  std::atomic<bool> go{false};
  std::atomic<int> equalSeen{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // The threads spin here until all four exist, so that their loops overlap instead of running
      // one after another.
      while (!go.load())
        std::this_thread::yield();
      // Odd threads compare one with two and even threads two with one, which gives the opposite
      // lock orders that could deadlock.
      Scalora::IWindowProp* mine = t % 2 ? one.get() : two.get();
      Scalora::IWindowProp* other = t % 2 ? two.get() : one.get();
      for (int i = 0; i < 2000; ++i) {
        // Share adds a reference that is dropped at the end of each pass, so the counts change on
        // several threads while the outer one and two keep both bags alive.
        auto held = ScaloraRef<Scalora::IWindowProp>::Share(other);
        if (mine->Equals(held.get(), L"k"))
          ++equalSeen;
        // Threads 2 and 3 also flip "k" between 0 and 1, one in each bag, so the values being
        // compared change during the run.
        if (t >= 2)
          mine->SetInt(L"k", i % 2);
        mine->SetString(L"title", i % 2 ? L"odd" : L"even");
      }
    });
  }
  go = true;
  for (auto& thread : threads)
    thread.join();
  // How often the bags match depends on the interleaving, so no exact count can be expected.
  EXPECT_GT(equalSeen.load(), 0);
}

class ScaloraThreadTest : public scalora_test::ScaloraFixture {};

// Requests from several threads at once, with clicks answered on the worker while the
// requesters drop their bags: each toast is made, listed and answered.
TEST_F(ScaloraThreadTest, RequestsFromManyThreadsAndClicksOnTheWorker) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 3; ++i) {
        Scalora::IWindowProp* bag = nullptr;
        scalora::CScaloraBiz::Instance()->CreateWindowProp(&bag);
        bag->SetString(L"title", L"T");
        // The orders are 0 to 2, 10 to 12 and 20 to 22, all different, which lets the list check
        // below demand strictly rising values.
        Scalora::WindowData record = Record(t * 10 + i, 0, Scalora::kWindowSticky);
        scalora::CScaloraBiz::Instance()->ShowWindow(&record, bag, &callback_);
        // The requester's reference may go before the UI thread makes the toast; the title "T"
        // seen by the callback later proves that the bag was kept.
        bag->Release();
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  // Waiting makes sense only after the joins, when all nine requests have been posted.
  kelhost::WaitIdle();
  auto toasts = Toasts();
  ASSERT_EQ(toasts.size(), 9u);
  // Starts below the smallest order, 0, so the first toast passes the same check as the others.
  int32_t lastOrder = -1;
  for (scalora::StairWindow* toast : toasts) {
    int32_t order = 0;
    // A toast's data is read on queue 1 because StairWindow belongs to the UI thread.
    kelhost::RunOnQueue(1, [&] { order = toast->Data()->GetOrder(); });
    EXPECT_GT(order, lastOrder);
    lastOrder = order;
    // The default answer keeps the toast open and sticky toasts do not time out, so the pointers
    // in the list stay valid while the loop goes on.
    kelui::Click(kelui::FindObject(kelui::WindowRoot(WindowOf(toast)), L"btnOk"));
  }
  kelhost::WaitIdle();
  EXPECT_EQ(callback_.Calls().size(), 9u);
  for (const auto& call : callback_.Calls())
    EXPECT_EQ(call.title, L"T");
}

}  // namespace
