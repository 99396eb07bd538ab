// Stand-ins for the list members of CBulksendBiz while their sources are missing from
// this tree: weak definitions in a library linked after the plug-in's pieces, so the
// real members win wherever they are built. Requests end here without an effect; a
// list load frees its request.
#include "bulkmsg/BulksendBiz.h"

#define KEL_PLACEHOLDER __attribute__((weak))

KEL_PLACEHOLDER void CBulksendBiz::LoadListsFromServer() {}
KEL_PLACEHOLDER void CBulksendBiz::CheckListVersion(int64_t version) {}
KEL_PLACEHOLDER void CBulksendBiz::SaveMassList(SYNC_BULKSEND_LIST args) {}
KEL_PLACEHOLDER void CBulksendBiz::RequestAddMembers(SYNC_ADD_BULKSEND_MEMBER args) {}
KEL_PLACEHOLDER void CBulksendBiz::RemoveMembers(SYNC_DELETE_BULKSEND_MEMBER args) {}
KEL_PLACEHOLDER void CBulksendBiz::DeleteMassList(KelDeleteMsgArgs args) {}
KEL_PLACEHOLDER void CBulksendBiz::DeleteMassLists(SYNC_DEL_BULKSEND_LIST args) {}
KEL_PLACEHOLDER void CBulksendBiz::DeleteMessage(KelDeleteMsgArgs args) {}
KEL_PLACEHOLDER void CBulksendBiz::OnMassListsLoaded(const std::vector<KelMassHistoryEntry>* lists,
                                                     UPDATE_MASS_LIST_ST* request) {
  delete request;
}
KEL_PLACEHOLDER void CBulksendBiz::UpdateLastMessage(const kel::KelString& contentType,
                                                     const kel::KelString& text,
                                                     const kel::KelString& listId,
                                                     int64_t time) {}
