// Incoming file-transfer bodies of any bytes: certificate answers, group and
// discussion-group share notices and offline notices are read; what a share notice gave
// is written again and must read back the same. The first byte picks how the rest is
// read (as a file announcement or an action notice).
#include <cstddef>
#include <cstdint>
#include <string>

#include "filetransfer/process/FileBodyXml.h"
#include "toolkit/TextConv.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t mode = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::wstring body = Utf8StringToWide(bytes);

  volatile size_t sink = ReadCertificateAnswer(body, L"Certificate").size();
  sink = sink + ReadCertificateAnswer(body, L"certificate").size();

  for (ShareBodyKind kind : {ShareBodyKind::kGroup, ShareBodyKind::kDiscussGroup}) {
    const KelGroupFileInfo info = ParseShareBodyText(kind, body);
    Check(info.action >= 0 && info.action <= 5);
    // A notice that named a file is announced again as it was read: the body written
    // must read back the same fields (the name without folders).
    const KelGroupFileInfo again = ParseShareBodyText(kind, BuildShareBodyText(kind, info));
    Check(again.action == info.action);
    Check(again.uri == info.uri);
    Check(again.fileId == info.fileId);
    Check(again.uploader == info.uploader);
    const std::wstring& name = info.fileName.str();
    const size_t cut = name.find_last_of(L"/\\");
    Check(again.fileName.str() == (cut == std::wstring::npos ? name : name.substr(cut + 1)));
  }

  KelOfflineFileReceiveParam record;
  record.isFileNotice = mode & 1;
  record.body = body;
  record.peer = L"tel:+8613800000000";
  KelOfflineFileEventInfo info;
  const bool goesOn = ReadOfflineNoticeBody(record, &info);
  Check(info.kind >= 0 && info.kind <= 3);
  Check(goesOn || (record.isFileNotice == 0 && info.kind != 2 && info.kind != 3));
  sink = sink + info.fileName.GetLength();
  // What a notice named may come back in the closing request; it stays one attribute each.
  const std::wstring closing = BuildFileDownloadedBody(info.fileId.str(), info.fileName.str(), 1,
                                                       info.desc.str(), info.peer.str());
  Check(closing.find(L'<', 1) == closing.find(L"<file "));
  (void)sink;
  return 0;
}
