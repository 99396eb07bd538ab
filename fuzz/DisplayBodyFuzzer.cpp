// Display markup through every chat record: FromXml, then Serialize and ToXml; markup a
// record wrote reads back into a record that writes the same markup again.
//
// The push SDK is a recording stand-in here: every put reads the whole value it is
// given (so a buffer shorter than its length field shows), and nothing is kept between
// inputs. The host runs on a private data folder with a thumbnail, a GIF marker and a
// picture in its temporary folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "messaging/content/msg_parsers/ChatMsgRecords.h"
#include "platform/host/control/HostControl.h"
#include "platform/win32/control/Win32Control.h"
#include "relaykit/Relaykit.h"
#include "win32/WinReg.h"

namespace {

struct Recorder {
  std::string bytes;
} g_message;

void Record(const char* field, const void* data, size_t length) {
  if (!field)
    __builtin_trap();
  g_message.bytes.append(field);
  g_message.bytes.append(static_cast<const char*>(data), length);
}

std::string g_root;

void RemoveRoot() {
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

}  // namespace

extern "C" {

rly_proto* rly_proto_new(const char* schema) {
  if (!schema)
    __builtin_trap();
  g_message.bytes.assign(schema);
  return reinterpret_cast<rly_proto*>(&g_message);
}
int rly_proto_put_string(rly_proto*, const char* field, const char* value) {
  Record(field, value, std::strlen(value));
  return 0;
}
int rly_proto_put_integer(rly_proto*, const char* field, int32_t value) {
  Record(field, &value, sizeof value);
  return 0;
}
int rly_proto_put_long(rly_proto*, const char* field, int64_t value) {
  Record(field, &value, sizeof value);
  return 0;
}
int rly_proto_put_double(rly_proto*, const char* field, double value) {
  Record(field, &value, sizeof value);
  return 0;
}
int rly_proto_put_bytes(rly_proto*, const char* field, const void* data, int length) {
  if (length < 0 || (length > 0 && !data))
    __builtin_trap();
  Record(field, data, static_cast<size_t>(length));
  return 0;
}
rly_proto* rly_proto_put_proto(rly_proto* message, const char* field) {
  Record(field, "", 0);
  return message;
}
int rly_proto_serialize(rly_proto*, char** out) {
  *out = &g_message.bytes[0];
  return static_cast<int>(g_message.bytes.size());
}

int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kel-fuzz-display-XXXXXX";
  if (!mkdtemp(pattern))
    abort();
  g_root = pattern;
  atexit(RemoveRoot);
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = g_root;
  std::string error;
  if (!kelhost::StartHost(options, &error))
    abort();
  const std::string data = g_root + "/data/";
  kel::win32::RegistrySetValue(L"SOFTWARE\\Vorant\\Quillon", L"UserPathV5", REG_SZ, data);
  std::filesystem::create_directories(data + "temp");
  std::ofstream(data + "temp/t1.thumb", std::ios::binary) << std::string(300, 't');
  std::ofstream(data + "temp/big.thumb", std::ios::binary) << std::string(10241, 'b');
  std::ofstream(data + "temp/g1.gif", std::ios::binary) << "";
  std::ofstream(data + "temp/bad.jpg", std::ios::binary) << "not a picture";
  const unsigned char pixels[4 * 3 * 3] = {};
  stbi_write_png((data + "temp/c1.jpg").c_str(), 4, 3, 3, pixels, 4 * 3);
  return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rcs::msg;
  // Display bodies are NUL-terminated text.
  const std::string body(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));

  struct Kind {
    std::function<IChatMsgContentData*()> make;
    bool stable;  // markup it wrote reads back into the same markup
  };
  static const std::vector<Kind> kinds = {
      {[] { return new ChatMsgTextPlainData; }, false},
      {[] { return new ChatMsgTextHtmlFragmentData; }, false},
      {[] { return new ChatMsgTextVcardData; }, false},
      {[] { return new ChatMsgImageData; }, false},
      {[] { return new ChatMsgAudioData; }, true},
      {[] { return new ChatMsgVideoData; }, false},
      {[] { return new ChatMsgLocationData; }, true},
      {[] { return new ChatMsgVemotionData; }, true},
      {[] { return new ChatMsgFileData; }, true},
      {[] { return new ChatMsgSetFileDownloadedData; }, true},
      {[] { return new ChatMsgCardData; }, true},
      {[] { return new ChatMsgRedbagData; }, true},
      {[] { return new ChatMsgReplyableData; }, true},
      {[] { return new ChatMsgReplyData; }, true},
      {[] { return new ChatMsgRecallData; }, false},
      {[] { return new ChatMsgDisplayedStatusData; }, true},
  };
  for (const Kind& kind : kinds) {
    IChatMsgContentData* record = kind.make();
    record->FromXml(body.c_str());
    char* out = nullptr;
    const int length = record->Serialize(&out);
    if (length < 0 || (length > 0 && !out))
      __builtin_trap();
    kel::KelString json;
    record->ToJson(json);
    const std::string first = record->ToXml().ToUTF8();
    record->Release();
    if (!kind.stable)
      continue;
    IChatMsgContentData* again = kind.make();
    again->FromXml(first.c_str());
    const std::string second = again->ToXml().ToUTF8();
    again->Release();
    IChatMsgContentData* third = kind.make();
    third->FromXml(second.c_str());
    if (third->ToXml().ToUTF8() != second)
      __builtin_trap();
    third->Release();
  }
  kelhost::TakeLogLines();  // the host keeps every line until it is taken
  return 0;
}

}  // extern "C"
