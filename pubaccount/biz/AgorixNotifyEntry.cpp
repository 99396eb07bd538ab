// The account notifications' entry while their reader is not part of this build: a
// notification is logged and left alone.
#include "basekit/Logger.h"
#include "pubaccount/biz/AgorixBiz.h"

void AgorixBiz::OnRecvPubAccNotify(rcs::msg::RecvMessageInfo* record) {
  if (record)
    KEL_LOG(kel::kLogTrace).Format(L"【公众】BIZ::OnRecvPubAccNotify");
}
