// The step in which one user's messages reach a second user: the owner (user 10001)
// sends a text, a picture and a card through the messaging client, and a second user
// (20002), connected on a push SDK session of its own, receives them and reads each
// through the content parsers. It starts and stops its own push service on loopback
// and passes when every message was accepted (200) and reached the second user as it
// was sent.
#include <stb_image_write.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "Session.h"
#include "framework/IKelFramework.h"
#include "messaging/content/public/ContentBufferParserFactory.h"
#include "messaging/content/public/IChatMsgContentData.h"
#include "messaging/content/public/IRcsChatMsgImageData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "platform/host/control/HostControl.h"
#include "platform/pushservice/PushService.h"
#include "platform/testkit/MessagingFixture.h"
#include "relaykit/Relaykit.h"
#include "toolkit/IKelMqttCallback.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace hostmain {
namespace {

constexpr char kSecondUserId[] = "20002";
constexpr char kSecondUserUri[] = "uid:20002";

using Received = kelhost::SecondUserMessage;

// The send answers the step waits for (written on queue 2). The client's callbacks carry
// no context of their own, so this lives for the process.
struct Mailbox {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<rcs::msg::SendMessageAck> acks;

  void Clear() {
    std::lock_guard<std::mutex> guard(lock);
    acks.clear();
  }
  // Waits up to ten seconds until `done` (asked under the lock) holds.
  bool Wait(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), done);
  }
};
Mailbox g_box;

// The answer of one sent message: called once on queue 2, then deleted by the client.
class AnswerToMailbox : public IKelMqttCallback {
 public:
  bool OnResult(rcs::msg::SendMessageAck* ack) override {
    std::lock_guard<std::mutex> guard(g_box.lock);
    g_box.acks.push_back(*ack);
    g_box.changed.notify_all();
    return true;
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A JPEG of `width` x `height` with a colour gradient, written to `path`.
bool WriteJpeg(const std::string& path, int width, int height) {
  std::vector<unsigned char> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back(static_cast<unsigned char>(x * 255 / width));
      pixels.push_back(static_cast<unsigned char>(y * 255 / height));
      pixels.push_back(0x90);
    }
  }
  return stbi_write_jpg(path.c_str(), width, height, 3, pixels.data(), 85) != 0;
}

// The picture the owner sends: a compressed copy in the user's temporary folder (its
// size and dimensions come from the file) and the thumbnail cached under the full-size
// file's hash, which travels inline with the message.
constexpr char kPictureHash[] = "3f2a9c1e5b7d4e60";
constexpr char kCompressedHash[] = "9b1c0d2e4f6a8b3c";
constexpr int kPictureWidth = 32;
constexpr int kPictureHeight = 24;

struct Picture {
  std::string markup;  // the display body, UTF-8
  std::string thumb;   // the thumbnail's bytes
};

// The user's temporary folder (ends in "/"); empty without a data folder.
std::string TempFolder() {
  const std::string data = WideToUtf8(GetUserDataPath().c_str());
  return data.empty() ? data : data + "temp/";
}

bool PreparePicture(Picture* picture) {
  const std::string temp = TempFolder();
  if (temp.empty()) {
    printf("  no user data folder\n");
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(temp, ec);
  const std::string compressed = temp + kCompressedHash + ".jpg";
  const std::string thumb = temp + kPictureHash + ".thumb";
  // The receiving side keeps the thumbnail under the compressed copy's hash only when
  // no such file exists: one left by an earlier run goes first.
  std::filesystem::remove(temp + kCompressedHash + ".thumb", ec);
  if (!WriteJpeg(compressed, kPictureWidth, kPictureHeight) || !WriteJpeg(thumb, 8, 6)) {
    printf("  cannot write the picture files in %s\n", temp.c_str());
    return false;
  }
  picture->thumb = ReadFile(thumb);
  const size_t compressedSize = ReadFile(compressed).size();
  printf("  picture files in %s: %s.jpg (%zu bytes, %d x %d), %s.thumb (%zu bytes)\n", temp.c_str(),
         kCompressedHash, compressedSize, kPictureWidth, kPictureHeight, kPictureHash,
         picture->thumb.size());
  picture->markup = std::string(
                        "<OBJECT TYPE=\"IMG\" url=\"https://files.example.org/f/photo.png\" "
                        "compressUrl=\"https://files.example.org/f/") +
                    kCompressedHash + ".jpg\" compressMd5=\"" + kCompressedHash +
                    "\" compressSize=\"" + std::to_string(compressedSize) +
                    "\" name=\"photo.png\" size=\"48213\" ID=\"" + kPictureHash + "\" WIDTH=\"" +
                    std::to_string(kPictureWidth) + "\" HEIGHT=\"" +
                    std::to_string(kPictureHeight) + "\">[图片]</OBJECT>";
  return !picture->thumb.empty() && compressedSize > 0;
}

// A message the owner sends, and what the second user must see of it.
struct Outgoing {
  const char* what;
  std::string uuid;
  std::string contentType;
  std::string body;    // UTF-8: the text, or the display markup
  std::string markup;  // the display markup the second user's record writes
  std::string thumb;   // the thumbnail bytes the record must carry (pictures)
};

// Hands one message to the client on queue 2; true when it was accepted.
bool Send(IKelMqttClient* client, const Outgoing& m) {
  bool refused = true;
  kelhost::RunOnQueue(2, [&] {
    KelSendMessageArgs args;
    args.uuid = m.uuid;
    args.peer = kSecondUserUri;
    auto* info = new rcs::msg::SendMessageInfo();
    info->messageType = 1;
    info->topic = "SF";
    info->receivers = {kSecondUserUri};
    info->content.uuid = m.uuid;
    info->content.contentType = m.contentType;
    info->content.body.Assign(m.body.data(), m.body.size());
    args.info = info;
    // Answers false when the client took the message.
    refused = client->SendMessageW(&args, new AnswerToMailbox());
  });
  return !refused;
}

// Reads a received message as the second user's chat window would and tells whether
// it is the message sent.
bool SeenAsSent(const Received& r, const Outgoing& sent) {
  rcs::msg::INotifyContentData* record = rcs::msg::ContentBufferParserFactory::Shared().Parse(
      r.contentType.c_str(), r.contentBuffer.data(), static_cast<int>(r.contentBuffer.size()));
  auto* chat = dynamic_cast<rcs::msg::IChatMsgContentData*>(record);
  const std::string markup = chat ? chat->ToXml().ToUTF8() : std::string();
  printf("  second user got %s: msgId %lld, from %s, %s, uuid %s, %zu bytes\n", sent.what,
         static_cast<long long>(r.msgId), r.peerUri.c_str(), r.contentType.c_str(), r.uuid.c_str(),
         r.contentBuffer.size());
  printf("    shown as: %s\n", chat ? markup.c_str() : "(no record)");
  bool ok = chat && r.contentType == sent.contentType && markup == sent.markup &&
            r.peerUri.rfind("uid:10001", 0) == 0;
  if (!sent.thumb.empty()) {
    // The thumbnail travels inline; reading the picture keeps it in the temporary
    // folder under the picture's id (the compressed copy's hash), where the chat
    // window shows it from.
    auto* image = dynamic_cast<rcs::msg::IRcsChatMsgImageData*>(record);
    rly_proto* wire = rly_proto_deserialize("Image", r.contentBuffer.data(),
                                            static_cast<int>(r.contentBuffer.size()));
    int length = 0;
    const char* bytes = wire ? rly_proto_get_bytes(wire, "thumb", 0, &length) : nullptr;
    const std::string thumb = bytes ? std::string(bytes, static_cast<size_t>(length)) : "";
    const std::string kept = ReadFile(TempFolder() + kCompressedHash + ".thumb");
    printf("    picture %s, %d x %d; thumbnail: %zu bytes on the wire, %zu kept as %s.thumb, %s\n",
           image ? image->GetFile() : "-", image ? image->GetWidth() : 0,
           image ? image->GetHeight() : 0, thumb.size(), kept.size(), kCompressedHash,
           thumb == sent.thumb && kept == sent.thumb ? "both the sender's" : "NOT the sender's");
    ok = ok && image && thumb == sent.thumb && kept == sent.thumb;
  }
  rcs::msg::ReleaseContent(record);
  return ok;
}

}  // namespace

bool MessagingSend(Session& s) {
  IKelMqttClient* client = MessagingClient(s);
  if (!client)
    return false;
  Picture picture;
  if (!PreparePicture(&picture))
    return false;
  const std::string text = "你好，这是第一位用户发来的消息 hello";
  const std::string card =
      "<object type=\"OUT_CARD\" title=\"季度报告\" author=\"演示用户\" "
      "thumbLink=\"https://news.example.org/a/1/t.jpg\" "
      "originalLink=\"https://news.example.org/a/1\" "
      "bodyLink=\"https://news.example.org/a/1/body\" sourceLink=\"https://news.example.org\" "
      "mainText=\"本季度 &amp; 下季度的要点\" mediaUuid=\"media-1\"></object>";
  const std::vector<Outgoing> messages = {
      {"a text", "hostmain-send-text", "text/plain", text, text, ""},
      {"a picture", "hostmain-send-picture", "image/jpeg", picture.markup, picture.markup,
       picture.thumb},
      {"a card", "hostmain-send-card", "application/card", card, card, ""},
  };

  kelhost::MessagingFixture messaging;
  kelpush::PushService& service = messaging.service();
  if (!StartPushService(messaging))
    return false;
  g_box.Clear();

  // The owner logs on through the messaging client, the second user on a session of
  // its own.
  bool ok = messaging.LogOn(client, "10001", "session-token") == 200;
  printf("  user 10001 logged on through the messaging client: %s\n", ok ? "yes" : "no");
  const int otherCode = ok ? messaging.ConnectSecondUser(std::stoll(kSecondUserId)) : -1;
  if (ok)
    printf("  second user %s on a session of its own: connect answer %d\n", kSecondUserId,
           otherCode);
  const bool other = otherCode == 200;
  ok = ok && other;

  for (size_t i = 0; ok && i < messages.size(); ++i) {
    ok = Send(client, messages[i]);
    printf("  user 10001 sends %s (%s, uuid %s): %s\n", messages[i].what,
           messages[i].contentType.c_str(), messages[i].uuid.c_str(), ok ? "accepted" : "refused");
  }
  const size_t n = messages.size();
  ok = ok && g_box.Wait([n] { return g_box.acks.size() >= n; }) &&
       messaging.WaitSecondUserMessages(n);
  std::vector<rcs::msg::SendMessageAck> acks;
  {
    std::lock_guard<std::mutex> guard(g_box.lock);
    acks = g_box.acks;
  }
  const std::vector<Received> received = messaging.SecondUserMessages();
  for (const rcs::msg::SendMessageAck& ack : acks)
    printf("  answer to user 10001: code %d, uuid %s, msgId %lld\n", ack.code, ack.uuid.c_str(),
           static_cast<long long>(ack.msgId));
  ok = ok && acks.size() == n && received.size() == n;
  for (size_t i = 0; i < acks.size() && i < n; ++i)
    ok = ok && acks[i].code == 200 && acks[i].uuid == messages[i].uuid;
  for (const Outgoing& sent : messages) {
    const Received* match = nullptr;
    for (const Received& r : received) {
      if (r.uuid == sent.uuid)
        match = &r;
    }
    if (!match) {
      printf("  second user did not get %s (uuid %s)\n", sent.what, sent.uuid.c_str());
      ok = false;
      continue;
    }
    ok = SeenAsSent(*match, sent) && ok;
  }

  // Both users leave: the client logs out, the second session closes.
  kelhost::RunOnQueue(2, [&] { client->Logout(); });
  messaging.CloseSecondUser();
  kelhost::WaitIdle();
  const int leaving = other ? 2 : 1;
  const bool left = service.WaitFor([&] { return service.Goodbyes() >= leaving; });
  printf("  both users logged out: %s\n", left ? "yes" : "no");
  messaging.StopService();
  return ok && left;
}

}  // namespace hostmain
