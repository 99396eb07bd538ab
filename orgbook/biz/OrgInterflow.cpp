// COrgrosterBiz: the cross-enterprise directory ("orgaddrinterflow").
#include "orgbook/biz/OrgrosterBiz.h"

bool COrgrosterBiz::ExpandInterflowNode(OrgNodeRequest* record) {
  if (!record || !record->texts)
    return false;
  delete record->texts;
  record->texts = nullptr;
  return false;
}

bool COrgrosterBiz::ExpandInterflowNodeForView(OrgNodeRequest* record, const KelComponentKey* key) {
  if (!record || !key)
    return false;
  SetViewKey(key);
  ExpandInterflowNode(record);
  return true;
}

void COrgrosterBiz::req_orgaddr_interflow_enterprise_list() {}

void COrgrosterBiz::req_orgaddr_interflow_enterprise_detail(const char*, const char*, const char*) {
}

void COrgrosterBiz::req_orgaddr_interflow_enterprise_search(const char*,
                                                            const char*,
                                                            const char*,
                                                            const char*) {}

void COrgrosterBiz::req_orgaddr_interflow_enterprise_update_check(const char*,
                                                                  const char*,
                                                                  const char*,
                                                                  const char*,
                                                                  const char*,
                                                                  const char*) {}
