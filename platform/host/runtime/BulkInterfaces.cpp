// Type information of the host interfaces the mass-message plug-in reaches: the
// history (data 106), the emoticon manager (data 108), the name and command services, the app
// store's content plug-ins, the mass-message view with its send jobs' bodies (hostapi/kel_export.h
// says why they live here).
#include "data/KelEmoticonData.h"
#include "data/KelHistoryData.h"
#include "framework/KelServices.h"
#include "publishers/IAppStoreContent.h"
#include "views/BulksendView.h"

IKelHistoryData::~IKelHistoryData() = default;
IKelNameService::~IKelNameService() = default;
IKelCommandService::~IKelCommandService() = default;
IAppStoreContentPlugin::~IAppStoreContentPlugin() = default;
IAppStoreContentProvider::~IAppStoreContentProvider() = default;
IKelBulksendView::~IKelBulksendView() = default;
IKelMsgBodyPart::~IKelMsgBodyPart() = default;
IKelMsgBody::~IKelMsgBody() = default;
IKelEmoticonDataMgr::~IKelEmoticonDataMgr() = default;

// The per-person conversations of the history (data 106).
IKelContactChatMsg::~IKelContactChatMsg() = default;
IKelContactDataItem::~IKelContactDataItem() = default;
IKelContactParam::~IKelContactParam() = default;
IKelHistoryEventCallback::~IKelHistoryEventCallback() = default;
IKelContactData::~IKelContactData() = default;
IKelContactData* IKelHistoryData::OpenContactData(int) {
  return nullptr;
}
void IKelHistoryData::CloseContactData(IKelContactData*) {}
