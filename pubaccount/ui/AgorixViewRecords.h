// The records the public-account UI builds for the host chat view and the subscription
// list from the biz's messages and menus (the record types are the chat view's:
// views/PubChatView.h), and the account id the UI keys them by.
//
// Plain values; every builder answers a new record that owns its texts.
#pragma once

#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "views/PubChatView.h"

namespace agorix {

struct KelPublicMsgStruct;  // pubaccount/biz/AgorixRecords.h

// The account id of an address: the normalised id (NormalizePubId) when the address
// contains `marker` ("sip:" for messages, "@" for menus and the online state), else the
// address unchanged.
kel::KelString AccountIdOfAddress(const kel::KelString& address, const char* marker);
std::string AccountIdOfAddress(const std::string& address, const char* marker);

// The chat view's record of a message; accountId is the id the view is keyed by.
PubMsgViewRecord MakePubMsgViewRecord(const KelPublicMsgStruct& message,
                                      const kel::KelString& accountId);
// The history view's record: body, time text and media type; the rest at defaults.
PubMsgViewRecord MakeHistoryViewRecord(const KelPublicMsgStruct& message);
// An account's menus for the chat view; the id is cut to 127 bytes of UTF-8.
PubMenuViewRecord MakePubMenuViewRecord(const std::string& accountId, std::vector<PubMenu> menus);

}  // namespace agorix
