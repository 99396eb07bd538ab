// Sending the search-result message through the host's UI component manager.
#include <cstring>

#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "orgbook/biz/OrgMemberSearch.h"
#include "orgbook/biz/OrgrosterBiz.h"

// Passes a search result on in three steps: SendSearchResult turns the matches into bytes,
// SendSearchPayload finds the host's manager, and SendSearchPayloadTo looks up the view, allocates
// a message of the payload's size and fills it. A missing framework becomes a null manager, which
// ends as the answer 1.
int SendSearchPayloadTo(IKelUIComponentManager* manager, const std::vector<char>& payload) {
  if (!manager)
    return 1;
  intptr_t view = 0;
  if (manager->FindComponentHandle(kSearchResultView, nullptr, &view) != 0 || !view)
    return 1;
  KelUIMessage* message = manager->AllocMessage(static_cast<int>(payload.size()), 1);
  if (!message)
    return 1;
  message->manager = manager;
  message->viewHandle = view;
  message->messageId = kSearchResultMessage;
  message->componentType = kSearchResultView;
  // The length must equal the payload's before the copy, so it can't run past the buffer; three
  // matches, for example, need 1756 + 3 * 1424 = 6028 bytes.
  if (message->payload && message->payloadLength == static_cast<int32_t>(payload.size()))
    std::memcpy(message->payload, payload.data(), payload.size());
  return manager->SendMessage(message, 0) == 0 ? 0 : 1;
}

int SendSearchPayload(const std::vector<char>& payload) {
  IKelFramework* framework = COrgrosterBiz::Framework();
  return SendSearchPayloadTo(framework ? framework->GetUIComponentManager() : nullptr, payload);
}

int SendSearchResult(const std::string& text,
                     const std::vector<MemberMatch>& matches,
                     const OrgSearchRecordFiller& filler) {
  return SendSearchPayload(BuildSearchResultPayload(text, matches, filler));
}
