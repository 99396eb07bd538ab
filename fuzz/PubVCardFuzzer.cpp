// The public-account vCard and push-location readers on any bytes: the text read as
// UTF-8, rendered as a phone card and as a location; every object answered must be one
// well-formed "object" element, and a text that is no card comes back escaped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "pubaccount/bodies/RichBodies.h"
#include "toolkit/TextConv.h"
#include "xmlscan/Xmlscan.h"

namespace {

void CheckObject(const std::wstring& object) {
  if (object.empty())
    return;
  std::string utf8 = WideToUtf8(object.c_str());
  JabberXmlState state;
  std::memset(&state, 0, sizeof(state));
  JabberXmlInitState(&state);
  bool ok = JabberXmlParse(&state, utf8.c_str(), static_cast<int>(utf8.size()));
  JabberXmlNode* node = JabberXmlGetChild(&state, "object");
  bool bad = !ok || !node || node->numChild != 0;
  JabberXmlDestroyState(&state);
  if (bad)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::wstring text = Utf8ToWide(bytes.c_str());
  std::wstring card = VCardToPhoneCard("id", text);
  VCardInfo info;
  if (ParseVCard(text, info)) {
    CheckObject(card);
  } else if (card != XmlEscape(text.c_str()) || card.find(L'<') != std::wstring::npos) {
    __builtin_trap();  // a text that is no card comes back escaped, holding no element
  }
  CheckObject(LocationToObject(text, "id"));
  std::string decoded;
  DecodeQuotedPrintable(bytes.data(), decoded, bytes.size());
  return 0;
}
