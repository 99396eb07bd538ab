// COrgrosterBiz: the organisation address book ("orgaddr").
#include "orgbook/biz/OrgrosterBiz.h"

void COrgrosterBiz::req_orgaddr_org_info_list() {}
bool COrgrosterBiz::req_orgaddr_dept_address_list(const char* departmentId, const char*) {
  return departmentId != nullptr;
}
void COrgrosterBiz::req_orgaddr_search_address_list(const OrgSearchArgs*) {}
