// The payload decoders of the channel's messages on arbitrary bytes: the string lists of
// page calls with the ajax id, the window arguments (applied twice, as a second message
// would be), the message-box request and its answer. None may fail harder than its
// stated answer; window arguments that were read must write again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "callwindow/ipc/IpcMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> payload(reinterpret_cast<const char*>(data),
                                  reinterpret_cast<const char*>(data) + size);
  using namespace kel::ipc;

  const std::vector<std::wstring> exec = SplitNulStrings(payload, 4);
  const std::vector<std::string> ajax = SplitNulStringsUtf8(payload, 5);
  if (exec.size() != 4 || ajax.size() != 5)
    __builtin_trap();
  ParseDecimalId(ajax[0]);

  kel::child_ctrl::CefWnd_Args args;
  if (ReadWndArgs(payload, args)) {
    ReadWndArgs(payload, args);
    std::string json;
    if (!WriteWndArgs(args, json))
      __builtin_trap();  // what was read is text, so it writes
    kel::child_ctrl::CefWnd_Args again;
    if (!ReadWndArgs(std::vector<char>(json.begin(), json.end()), again) || again.url != args.url ||
        again.js_global_val != args.js_global_val)
      __builtin_trap();
  }

  MsgBoxRequest request;
  ReadMsgBoxRequest(payload, request);
  int32_t result = 0;
  int32_t cb = 0;
  if (DecodeMsgBoxResult(payload, result, cb) != (size >= 8))
    __builtin_trap();
  return 0;
}
