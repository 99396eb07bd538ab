// The file-transfer XML bodies over CMarkup.
#include "filetransfer/process/FileBodyXml.h"

#include <cinttypes>
#include <cstdlib>
#include <cwchar>

#include "toolkit/TextConv.h"
#include "xmlscan/Markup.h"

namespace {

// Translates between transfer records and their XML bodies, with no sending and no shared mutable
// state. Two constant tables pair action codes with their texts, and CodeOf and TextOf search them
// in either direction. Builders walk CMarkup downwards, entering an element before adding its
// children; the readers walk the same way and stop at the first missing element, keeping what was
// already read. Only the downloaded notice is put together by hand, with its own escaping.
struct ActionName {
  int code;
  const wchar_t* text;
};

const ActionName kOfflineActions[] = {
    {1, L"SendOfflinefile"},
    {2, L"reject"},
    {3, L"finish"},
};

const ActionName kShareActions[] = {
    {1, L"StartUpload"},     {2, L"CompleteUpload"},  {3, L"CancelUpdload"},
    {4, L"DeleteGroupFile"}, {5, L"RenameGroupFile"},
};

// The comparison is exact and case-sensitive, so the table's spellings are part of the exchanged
// format: "reject" gives 2, "Reject" gives 0. As 0 means unknown, no entry may use it as its code.
template <size_t N>
int CodeOf(const ActionName (&table)[N], const std::wstring& text) {
  for (const ActionName& entry : table) {
    if (text == entry.text)
      return entry.code;
  }
  return 0;
}

// A code outside the table gives an empty text, not an error; share action 6, for one, would be
// written as an empty attribute.
template <size_t N>
std::wstring TextOf(const ActionName (&table)[N], int code) {
  for (const ActionName& entry : table) {
    if (code == entry.code)
      return entry.text;
  }
  return std::wstring();
}

std::wstring Decimal(int64_t value) {
  // The longest signed 64-bit value takes 20 characters with its sign, so 32 leaves room for the
  // terminator; the same holds for the 20 digits of the largest unsigned value.
  wchar_t text[32];
  std::swprintf(text, 32, L"%" PRId64, value);
  return text;
}

std::wstring Unsigned(uint64_t value) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%" PRIu64, value);
  return text;
}

// A signed 64-bit decimal at the start of the text (0 when there is none).
int64_t ReadInt64(const std::wstring& text) {
  // Reading stops at the first character that is no digit, so "120KB" gives 120; a number too
  // large for 64 bits is held at the largest value.
  return static_cast<int64_t>(std::wcstoll(text.c_str(), nullptr, 10));
}

// The part after the last "/" or "\" (all of it when there is neither).
std::wstring AfterLastSeparator(const std::wstring& path) {
  // "C:\\pics\\a.png" gives "a.png", and a path that ends in a separator gives an empty name.
  const size_t cut = path.find_last_of(L"/\\");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

}  // namespace

int OfflineActionCode(const std::wstring& text) {
  return CodeOf(kOfflineActions, text);
}

std::wstring OfflineActionText(int code) {
  return TextOf(kOfflineActions, code);
}

int ShareActionCode(const std::wstring& text) {
  return CodeOf(kShareActions, text);
}

std::wstring ShareActionText(int code) {
  return TextOf(kShareActions, code);
}

std::wstring BuildCertificateRequestBody(const std::wstring& target) {
  CMarkup xml;
  xml.AddElem(L"args");
  // Without entering the element, the next one would be added beside it instead of inside it.
  xml.IntoElem();
  xml.AddElem(L"group");
  xml.SetAttrib(L"uri", target.c_str());
  xml.OutOfElem();
  return xml.GetDoc();
}

std::wstring ReadCertificateAnswer(const std::wstring& body, const wchar_t* attribute) {
  CMarkup xml;
  // The steps must run in this order, since each search starts from where the last one stopped.
  // Unparsable text, another root or a missing group all give an empty result.
  if (!xml.SetDoc(body.c_str()) || !xml.FindElem(L"results") || !xml.IntoElem() ||
      !xml.FindElem(L"group"))
    return std::wstring();
  return xml.GetAttrib(attribute);
}

std::wstring BuildOfflineNoticeBody(const std::wstring& actionText,
                                    const std::wstring& fileId,
                                    const std::wstring& fileName,
                                    int64_t fileSize,
                                    const std::wstring* preview) {
  CMarkup xml;
  xml.AddElem(L"action");
  xml.SetAttrib(L"type", actionText.c_str());
  xml.IntoElem();
  xml.AddElem(L"file");
  xml.SetAttrib(L"id", fileId.c_str());
  xml.SetAttrib(L"name", fileName.c_str());
  xml.SetAttrib(L"size", Decimal(fileSize).c_str());
  xml.SetAttrib(L"desc", L"");
  // Tests the pointer, not the text. The element is added after the file element and on the same
  // level, because the file element is never entered.
  if (preview)
    xml.AddElem(L"preview-image", preview->c_str());
  xml.OutOfElem();
  return xml.GetDoc();
}

// The last two texts are easily swapped and have the same type: the message id becomes "xi" and
// the target becomes "sender". The size is only digits and perhaps a sign, so it alone goes in
// without escaping.
std::wstring BuildFileDownloadedBody(const std::wstring& fileId,
                                     const std::wstring& fileName,
                                     int64_t fileSize,
                                     const std::wstring& messageId,
                                     const std::wstring& target) {
  // Each value escaped as the body's format fixes it; the service reads the attributes.
  std::wstring body = L"<action type=\"FIN\"><file id=\"";
  body += XmlEscape(fileId.c_str());
  body += L"\" filename=\"";
  body += XmlEscape(fileName.c_str());
  body += L"\" filesize=\"";
  body += Decimal(fileSize);
  body += L"\" xi=\"";
  body += XmlEscape(messageId.c_str());
  body += L"\" sender=\"";
  body += XmlEscape(target.c_str());
  body += L"\" desc=\"\" servicetype=\"0\"/></action>";
  return body;
}

// Both kinds share the inner group element and differ in the two around it. Action 2 gives an
// events element holding an event of type "CompleteUpload" for groups, and an args element holding
// a ShareFile with that action for discussion groups.
std::wstring BuildShareBodyText(ShareBodyKind kind, const KelGroupFileInfo& info) {
  const bool group = kind == ShareBodyKind::kGroup;
  const std::wstring action = ShareActionText(info.action);
  CMarkup xml;
  xml.AddElem(group ? L"events" : L"args");
  xml.IntoElem();
  xml.AddElem(group ? L"event" : L"ShareFile");
  xml.SetAttrib(group ? L"type" : L"action", action.c_str());
  xml.IntoElem();
  xml.AddElem(L"group");
  xml.SetAttrib(L"uri", info.uri.c_str());
  // Only the file name leaves the machine; the record may hold the sender's full local path.
  xml.SetAttrib(L"filename", AfterLastSeparator(info.fileName.str()).c_str());
  xml.SetAttrib(L"fileid", info.fileId.c_str());
  xml.SetAttrib(L"uploader", info.uploader.c_str());
  xml.SetAttrib(L"filesize", Unsigned(static_cast<uint64_t>(info.fileSize)).c_str());
  xml.OutOfElem();
  xml.OutOfElem();
  return xml.GetDoc();
}

KelGroupFileInfo ParseShareBodyText(ShareBodyKind kind, const std::wstring& body) {
  const bool group = kind == ShareBodyKind::kGroup;
  KelGroupFileInfo info;
  CMarkup xml;
  if (!xml.SetDoc(body.c_str()) || !xml.FindElem(group ? L"events" : L"args") ||
      !xml.FindChildElem(group ? L"event" : L"ShareFile"))
    return info;
  xml.IntoElem();
  // The action is read while the outer child is still the current element. A body without a group
  // element therefore returns with the action set and the other fields untouched.
  info.action = ShareActionCode(xml.GetAttrib(group ? L"type" : L"action"));
  if (!xml.FindChildElem(L"group"))
    return info;
  // Makes the group element current; without this step the attributes below would be read from its
  // parent.
  xml.IntoElem();
  info.uri = xml.GetAttrib(L"uri");
  info.fileId = xml.GetAttrib(L"fileid");
  info.fileName = xml.GetAttrib(L"filename");
  info.uploader = xml.GetAttrib(L"uploader");
  if (group) {
    info.fileType = xml.GetAttrib(L"filetype");
    // A missing or empty type counts as "1", the value OnCompleted gives a group's own transfers.
    // Discussion groups leave the field alone.
    if (info.fileType.IsEmpty())
      info.fileType = L"1";
  }
  info.fileSize = ReadInt64(xml.GetAttrib(L"filesize"));
  return info;
}

bool ReadOfflineNoticeBody(const KelOfflineFileReceiveParam& record,
                           KelOfflineFileEventInfo* info) {
  // Copied before the body is parsed, so the event names its peer even when the XML cannot be
  // read.
  info->peer = record.peer;
  info->extra = record.extra;
  info->value1 = record.value1;
  info->value2 = record.value2;
  CMarkup xml;
  const bool loaded = xml.SetDoc(record.body.c_str());
  // The record's flag, not the XML, selects the form. A file notice has the file element at the
  // root with "fileid", "filename" and "filesize"; an action notice nests it and uses "id", "name"
  // and "size".
  if (record.isFileNotice != 0) {
    if (loaded && xml.FindElem(L"file")) {
      info->kind = 1;
      info->fileId = xml.GetAttrib(L"fileid");
      info->fileName = xml.GetAttrib(L"filename");
      info->fileSizeText = xml.GetAttrib(L"filesize");
      info->desc = xml.GetAttrib(L"desc");
    }
    return true;
  }
  // An unreadable body answers true, so ParseOfflineNotice still goes on to make the texts; false
  // is kept for a readable action of another type.
  if (!loaded || !xml.FindElem(L"action"))
    return true;
  info->kind = OfflineActionCode(xml.GetAttrib(L"type"));
  // "reject" gives 2 and "finish" gives 3, and both go on to the file attributes.
  // "SendOfflinefile" (1) and unknown types (0) stop here with only the kind and the record's own
  // fields set.
  if (info->kind != 2 && info->kind != 3)
    return false;
  if (xml.FindChildElem(L"file")) {
    xml.IntoElem();
    info->fileId = xml.GetAttrib(L"id");
    info->fileName = xml.GetAttrib(L"name");
    info->fileSizeText = xml.GetAttrib(L"size");
    info->desc = xml.GetAttrib(L"desc");
  }
  return true;
}
