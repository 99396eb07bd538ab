/*
 * Keeps a received message's content: an owned copy of the raw bytes, the parsed record and keyed
 * extension buffers, all freed together; the message record creates that content on first request.
 */
#include "messaging/transport/public/RecvMessageInfo.h"

#include <cstring>

#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

RecvMsgContent::~RecvMsgContent() {
  ReleaseContent(parsed);
  parsed = nullptr;
  delete[] rawContent;
  rawContent = nullptr;
}

void RecvMsgContent::SetRawContent(const void* data, int len) {
  delete[] rawContent;
  rawContent = nullptr;
  rawLength = 0;
  if (len <= 0 || !data)
    return;
  rawContent = new char[static_cast<size_t>(len)];
  std::memcpy(rawContent, data, static_cast<size_t>(len));
  rawLength = len;
}

void RecvMsgContent::SetExtension(const char* key, const char* data, int len) {
  if (!key)
    return;
  kel::KelBuffer& buffer = extensions[key];
  if (data && len > 0)
    buffer.Assign(data, static_cast<size_t>(len));
  else
    buffer.Clear();
}

// An extension stored without data gives an empty buffer; only an unknown or null key gives null.
kel::KelBuffer* RecvMsgContent::GetExtension(const char* key) {
  if (!key)
    return nullptr;
  auto it = extensions.find(key);
  return it == extensions.end() ? nullptr : &it->second;
}

RecvMsgContent* RecvMessageInfo::GetContent() {
  if (!content)
    content = new RecvMsgContent();
  return content;
}

// The record must come from new and must not be touched after this call.
void RecvMessageInfo::Destroy() {
  delete content;
  content = nullptr;
  delete this;
}

}  // namespace rcs::msg
