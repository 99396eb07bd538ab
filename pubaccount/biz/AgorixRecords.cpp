/*
 * Joins the parts of an outgoing message into its sent text and fills single fields of the
 * messaging client's send record. ToText collects the part texts first and hands them to
 * PutIntoFormat, which scans only the format, so a percent sign inside the message text is never
 * interpreted.
 */
#include "pubaccount/biz/AgorixRecords.h"

namespace agorix {
namespace {

bool ShowsInText(int32_t kind) {
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 6:
    case 7:
      return true;
    default:
      return false;
  }
}

// The format with `text` in its first "%s" or "%ls" and "%%" as "%"; every other "%"
// sequence is kept as written.
std::wstring PutIntoFormat(const std::wstring& format, const std::wstring& text) {
  std::wstring out;
  out.reserve(format.size() + text.size());
  bool placed = false;
  // With the format "100%% %s!" and the text "50%d" the result is "100% 50%d!".
  for (size_t i = 0; i < format.size(); ++i) {
    // A percent sign at the very end has no partner and is kept; this test also keeps the look at
    // i + 1 in range.
    if (format[i] != L'%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    if (format[i + 1] == L'%') {
      out += L'%';
      ++i;
    } else if (!placed && format[i + 1] == L's') {
      out += text;
      placed = true;
      ++i;
    } else if (!placed && format.compare(i + 1, 2, L"ls") == 0) {
      out += text;
      placed = true;
      i += 2;
    } else {
      // Writes only the percent sign; the next character takes its own turn, so "%d" or a second
      // "%s" comes out unchanged.
      out += format[i];
    }
  }
  return out;
}

}  // namespace

kel::KelString MessagePartList::ToText() const {
  std::wstring text;
  for (const std::unique_ptr<MessagePart>& part : parts) {
    if (part && ShowsInText(part->Kind()))
      text += part->SentText().str();
  }
  if (format.IsEmpty())
    return text;
  return PutIntoFormat(format.str(), text);
}

const kel::KelBuffer* FindCustomerFormUri(const rcs::msg::RecvMsgContent& content) {
  auto it = content.extensions.find("customerformuri");
  return it == content.extensions.end() ? nullptr : &it->second;
}

void SetTextExtension(rcs::msg::SendMessageInfo& info, const char* bytes, int length) {
  // The subscript inserts a missing key, so the empty case leaves an empty entry, not an absent
  // one.
  kel::KelBuffer& value = info.content.extensions["PCTEXT"];
  if (!bytes || length < 1) {
    value.Clear();
    return;
  }
  value.Assign(bytes, static_cast<size_t>(length));
}

void SetContentType(rcs::msg::SendMessageInfo& info, const std::string& contentType) {
  info.content.contentType = contentType;
}

void SetPeerUri(rcs::msg::SendMessageInfo& info, const std::string& peerUri) {
  info.peerUri = peerUri;
}

void AddReceiver(rcs::msg::SendMessageInfo& info, const std::string& receiver) {
  // Receivers add up over repeated calls, duplicates included, while the other setters replace.
  info.receivers.push_back(receiver);
}

}  // namespace agorix
