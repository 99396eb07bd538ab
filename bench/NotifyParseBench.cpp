// A mix of server notifications (group information, a member batch, a call invitation
// with its session description, a room invitation, a new e-mail with its instant
// message, a join application, a cloud merge result and a buddy invitation) parsed
// through the content-type table into their records, beside a plain libprotobuf parse
// of the same bytes that reads every field (descriptor pool from the same schema file,
// dynamic messages, reflection over the descriptors).
//
// Each notification is parsed as one item of a host loop on the bench thread, as the
// client parses what arrives on the push SDK's worker: the SDK ends the messages an item
// made when the item ends. The plain reader parses in the same items, so both sides pay
// the same loop. Everything runs on the bench thread: CPU time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include "bench/BenchLoop.h"
#include "messaging/content/public/ContentBufferParserFactory.h"
#include "messaging/content/public/INotifyContentData.h"
#include "relaykit/Relaykit.h"

namespace {

namespace gp = google::protobuf;

// The two names point at string literals and need no owner; the bytes are the record's own copy.
// The content type picks the parser on the project side, while the schema name finds the message
// type on the plain side.
struct Notification {
  const char* contentType;
  const char* schema;
  std::string bytes;
};

// Takes pairs of field name and text. Values pass as C strings, so a text would end at its first
// zero byte.
void PutStrings(rly_proto* message, std::initializer_list<std::pair<const char*, std::string>> f) {
  for (const auto& field : f)
    rly_proto_put_string(message, field.first, field.second.c_str());
}

std::string Serialize(rly_proto* message) {
  char* out = nullptr;
  const int length = rly_proto_serialize(message, &out);
  // A zero or negative length gives an empty string, so out is read only when there is something
  // to copy.
  return length > 0 ? std::string(out, static_cast<size_t>(length)) : std::string();
}

// Builds the notifications on the first call and hands out the same vector afterwards. If the
// schema file does not register, the vector stays empty; callers detect this by checking for 8
// entries.
const std::vector<Notification>& Mix() {
  static const std::vector<Notification> mix = [] {
    std::vector<Notification> out;
    if (rly_proto_register(KEL_RELAY_SCHEMA_FILE) != 0)
      return out;
    const auto add = [&out](const char* type, const char* schema, auto fill) {
      rly_proto* message = rly_proto_new(schema);
      // A schema name that is not known adds nothing, which leaves the mix shorter than 8 and
      // makes both benchmarks skip instead of timing a smaller load.
      if (!message)
        return;
      // The fields must be set before Serialize runs, since the stored bytes are a snapshot of the
      // message at that moment.
      fill(message);
      out.push_back({type, schema, Serialize(message)});
    };
    add("notify/GroupInfoNotify", "GroupInfoNotify", [](rly_proto* m) {
      PutStrings(m, {{"groupUri", "group:1234567@example"},
                     {"subject", "Quarterly planning"},
                     {"referBy", "tel:+8613800000001"},
                     {"referByName", "Ann"},
                     {"epId", "PC-7"}});
      rly_proto_put_integer(m, "currentVersion", 42);
    });
    add("notify/MemberChangeNotifyBatch", "MemberChangeNotifyBatch", [](rly_proto* m) {
      PutStrings(m, {{"groupUri", "group:1234567@example"},
                     {"subject", "Quarterly planning"},
                     {"referBy", "tel:+8613800000001"},
                     {"referByName", "Ann"},
                     {"status", "join"}});
      rly_proto_put_integer(m, "currentVersion", 43);
      rly_proto_put_integer(m, "option", 1);
      for (int i = 0; i < 10; ++i) {
        // Each call adds another element to the field and returns it for filling, so ten calls
        // give ten members. Starting at 10 + i keeps the ending at two digits: i = 3 gives
        // "tel:+8613900000013".
        rly_proto* item = rly_proto_put_proto(m, "items");
        PutStrings(item, {{"changeMember", "tel:+86139000000" + std::to_string(10 + i)},
                          {"changeMemberNickName", "Member " + std::to_string(i)},
                          {"addGroupTime", "2026-12-17 08:00:00"}});
      }
    });
    add("notify/InviteNotify", "InviteNotify", [](rly_proto* m) {
      // The adjacent literals of the description join into one string with CRLF line ends, which
      // makes this the mix's longest single text value.
      PutStrings(m, {{"sessionId", "3f1c2a7e-session"},
                     {"originatorName", "Ann"},
                     {"participantName", "Bo"},
                     {"conferenceAddress", "conf-17@example"},
                     {"sdp",
                      "v=0\r\no=- 20518 0 IN IP4 203.0.113.1\r\ns=-\r\nt=0 0\r\n"
                      "m=audio 54400 RTP/SAVPF 111 0\r\nc=IN IP4 203.0.113.1\r\n"
                      "a=rtpmap:111 opus/48000/2\r\na=ice-ufrag:F7gI\r\n"
                      "a=ice-pwd:x9cml/YzichV2+XlhiMu8g\r\n"
                      "a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                      "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz\r\n"}});
      // These numbers do not fit in 32 bits, hence the long setter and the LL suffix.
      rly_proto_put_long(m, "originatorTel", 8613800000001LL);
      rly_proto_put_long(m, "participantTel", 8613800000002LL);
    });
    add("notify/RoomInviteNotify", "RoomInviteNotify", [](rly_proto* m) {
      PutStrings(m, {{"roomId", "room-77"}, {"initiatorName", "Ann"}});
      rly_proto_put_long(m, "initiatorMobile", 13800000001LL);
      for (int i = 0; i < 5; ++i) {
        rly_proto* member = rly_proto_put_proto(m, "members");
        rly_proto_put_long(member, "mobile", 13900000000LL + i);
        rly_proto_put_string(member, "name", ("Member " + std::to_string(i)).c_str());
      }
    });
    add("email/NewEmailNotify", "NewEmailNotify", [](rly_proto* m) {
      PutStrings(m, {{"address", "me@mail.example"},
                     {"destAddress", "tel:+8613800000001"},
                     {"senderAddress", "boss@mail.example"},
                     {"clientCorrelator", "c-123"},
                     {"resourceUrl", "https://mail.example/m/7?ticket=abc"},
                     {"xmllns", "urn:oma:xml:rest:netapi:messaging:1"}});
      // The instant message is a message inside the message, so the plain reader has to go down
      // one level to reach its texts.
      rly_proto* im = rly_proto_put_proto(m, "outboundIMMessage");
      PutStrings(im, {{"imFormat", "text"},
                      {"contentType", "text/plain"},
                      {"shortMessageSupported", "true"},
                      {"storeSupported", "true"},
                      {"receiptRequest", "false"},
                      {"bodyText", "You have a new e-mail: Quarterly figures"}});
    });
    add("notify/ApplyJoinGroupNotify", "ApplyJoinGroupNotify", [](rly_proto* m) {
      PutStrings(m, {{"groupUri", "group:1234567@example"},
                     {"sponsor", "tel:+8613800000001"},
                     {"SponsorName", "Ann"},
                     {"reason", "project member"},
                     {"groupName", "Quarterly planning"}});
      rly_proto_put_integer(m, "currentVersion", 44);
      rly_proto_put_integer(m, "option", 0);
      for (int i = 0; i < 3; ++i) {
        // Three applicants are nested the same way as the batch's members; i = 2 gives
        // "tel:+8613700000012".
        rly_proto* item = rly_proto_put_proto(m, "joinItems");
        PutStrings(item, {{"applicant", "tel:+86137000000" + std::to_string(10 + i)},
                          {"applicantName", "Applicant " + std::to_string(i)}});
      }
    });
    add("notify/MergeFinishedNotify", "MergeFinishedNotify", [](rly_proto* m) {
      // The only entry made of integers alone, so it shows the cost of a parse with hardly any
      // text in it.
      rly_proto_put_integer(m, "statusCode", 200);
      rly_proto_put_integer(m, "addedCount", 3);
      rly_proto_put_integer(m, "mergedCount", 5);
    });
    add("notify/InviteBuddy", "InviteBuddy", [](rly_proto* m) {
      PutStrings(m, {{"uri", "tel:+8613800000009"},
                     {"desc", "Hello from the project"},
                     {"buddyPhraseId", "p-1"},
                     {"buddyPhrase", "Let us be buddies"}});
      rly_proto_put_long(m, "userId", 5000000001LL);
      rly_proto_put_integer(m, "type", 1);
      rly_proto_put_long(m, "time", 1765958400123LL);
    });
    return out;
  }();
  return mix;
}

// Sums what is read, so that no read can be left out.
struct Sum {
  int64_t value = 0;
  void Add(int64_t v) { value += v; }
  void Add(const std::string& text) {
    // A text counts as its length plus its first byte, so both its size and its content are
    // touched: "Ann" adds 3 + 65 = 68. The unsigned cast keeps bytes above 127 from counting as
    // negative, and an empty text adds 0 without looking at a first byte.
    value += static_cast<int64_t>(text.size()) +
             (text.empty() ? 0 : static_cast<unsigned char>(text[0]));
  }
};

// The plain reader: the schema file's pool, one dynamic message per parse, and every
// set field read through reflection (sub-messages and repeated fields included).
class PlainReader {
 public:
  // Does the one-time work of loading the schema and finding the types, so that Read is left with
  // parsing alone. Each early return leaves ok_ false, and the benchmark then skips.
  PlainReader() {
    std::ifstream in(KEL_RELAY_SCHEMA_FILE, std::ios::binary);
    gp::FileDescriptorSet set;
    if (!set.ParseFromIstream(&in))
      return;
    // A file can be built only after the files it imports, so the set's own order is kept.
    for (const gp::FileDescriptorProto& file : set.file())
      pool_.BuildFile(file);
    // Prototypes are stored in the order of the mix, which lets Read use a notification's index
    // directly. With an empty mix this loop does nothing and ok_ still becomes true, so the caller
    // checks the mix's size as well.
    for (const Notification& n : Mix()) {
      const gp::Descriptor* type = pool_.FindMessageTypeByName(n.schema);
      if (!type)
        return;
      prototypes_.push_back(factory_.GetPrototype(type));
    }
    ok_ = true;
  }
  bool ok() const { return ok_; }

  int64_t Read(size_t index, const std::string& bytes) {
    // New hands over a fresh message that the caller owns; the unique_ptr frees it when Read
    // returns, also on the failure path. The prototype itself stays with the factory.
    std::unique_ptr<gp::Message> message(prototypes_[index]->New());
    if (!message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
      return -1;
    Sum sum;
    ReadAll(*message, &sum);
    return sum.value;
  }

 private:
  // Walks the fields in descriptor order and calls itself for nested messages, adding everything
  // into the one Sum passed down.
  static void ReadAll(const gp::Message& message, Sum* sum) {
    const gp::Descriptor* type = message.GetDescriptor();
    const gp::Reflection* r = message.GetReflection();
    for (int i = 0; i < type->field_count(); ++i) {
      const gp::FieldDescriptor* field = type->field(i);
      // Repeated fields are dealt with first because HasField may be called only on singular ones;
      // FieldSize gives their element count instead.
      if (field->is_repeated()) {
        const int count = r->FieldSize(message, field);
        // The type test sits in the loop condition, so only elements that are messages are
        // visited; for another type the loop ends before its first step.
        for (int e = 0; e < count && field->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE; ++e)
          ReadAll(r->GetRepeatedMessage(message, field, e), sum);
        continue;
      }
      // Fields that are not set add nothing, so the sum covers only what the bytes carried.
      if (!r->HasField(message, field))
        continue;
      switch (field->cpp_type()) {
        case gp::FieldDescriptor::CPPTYPE_INT32:
          sum->Add(r->GetInt32(message, field));
          break;
        case gp::FieldDescriptor::CPPTYPE_INT64:
          sum->Add(r->GetInt64(message, field));
          break;
        case gp::FieldDescriptor::CPPTYPE_STRING:
          sum->Add(r->GetString(message, field));
          break;
        case gp::FieldDescriptor::CPPTYPE_MESSAGE:
          ReadAll(r->GetMessage(message, field), sum);
          break;
        // Field types other than these four, such as bool or enum, leave the sum unchanged.
        default:
          break;
      }
    }
  }

  // The order of these members matters. The factory is given the pool's address and must be
  // destroyed before it, which reverse destruction order ensures; the prototypes are borrowed from
  // the factory and are not deleted here.
  gp::DescriptorPool pool_;
  gp::DynamicMessageFactory factory_{&pool_};
  std::vector<const gp::Message*> prototypes_;
  bool ok_ = false;
};

// Parses the whole mix once, one item per notification; answers how many records came out.
int ParseMix(kelbench::BenchLoop& loop, const std::vector<Notification>& mix) {
  int records = 0;
  for (const Notification& n : mix) {
    // The item works on this function's locals by reference, so it has to finish before Run
    // returns, and records is complete once the loop ends.
    loop.Run([&n, &records] {
      rcs::msg::INotifyContentData* record = rcs::msg::ContentBufferParserFactory::Shared().Parse(
          n.contentType, n.bytes.data(), static_cast<int>(n.bytes.size()));
      // A notification that gives no record is left out of the count, so a result below the mix's
      // size shows that something failed to parse. A record is released inside the item that made
      // it.
      if (record) {
        ++records;
        record->Release();
      }
    });
  }
  return records;
}

void NotifyParseProject(benchmark::State& state) {
  kelbench::BenchLoop loop;
  const std::vector<Notification>& mix = Mix();
  // A full trial pass before timing proves that all 8 notifications give a record. The checks run
  // left to right, so nothing is parsed unless the loop and the mix are ready.
  if (!loop.ok() || mix.size() != 8 || ParseMix(loop, mix) != 8) {
    state.SkipWithError("the notification mix does not parse");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(ParseMix(loop, mix));
  // One round handles the whole mix, so items are rounds times 8 and the reported rate is per
  // notification.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(mix.size()));
}

void NotifyParseBaseline(benchmark::State& state) {
  const std::vector<Notification>& mix = Mix();
  // Being static, the reader loads its schema once, before the timed loop, however often the
  // benchmark function is called. It also lets the lambda below use it without a capture.
  static PlainReader reader;
  kelbench::BenchLoop loop;
  if (!loop.ok() || mix.size() != 8 || !reader.ok()) {
    state.SkipWithError("the notification mix does not parse");
    return;
  }
  for (auto _ : state) {
    // The total starts again each round and takes in the sum of every notification, so the reads
    // feed a value the compiler must keep.
    int64_t total = 0;
    for (size_t i = 0; i < mix.size(); ++i)
      loop.Run([&total, i, &mix] { total += reader.Read(i, mix[i].bytes); });
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(mix.size()));
}

}  // namespace

BENCHMARK(NotifyParseProject)->Name("NotifyParse/project")->Unit(benchmark::kMicrosecond);
BENCHMARK(NotifyParseBaseline)->Name("NotifyParse/baseline")->Unit(benchmark::kMicrosecond);
