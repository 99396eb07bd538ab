// The address book's server requests, their bodies, the XML readers and the answer
// handlers of CNimbracardsBiz.
#include "cloudbook/NimbracardsBiz.h"

void CNimbracardsBiz::RequetDownloadFromCloud() {}

void CNimbracardsBiz::RequestGetCloudAddrbookList() {}

void CNimbracardsBiz::RequestOverride() {}

void CNimbracardsBiz::RequestMerge() {}

void CNimbracardsBiz::DoToCloudFinishNotify(rcs::msg::IRcsToCloudFinishNotifyData* notice) {}

void CNimbracardsBiz::DoOverrideFinishedNotify(rcs::msg::IRcsToCloudFinishNotifyData* notice) {}

void CNimbracardsBiz::DoMergeFinishedNotify(rcs::msg::IRcsToCloudFinishNotifyData* notice) {}

bool CNimbracardsBiz::RequestAddAddrbook(KelUpdateAddrbookInfoArgs args) {
  return true;
}

bool CNimbracardsBiz::RequestUpdateAddrbook(KelUpdateAddrbookInfoArgs args) {
  return true;
}

bool CNimbracardsBiz::RequestDeleteAddrbook(KelUpdateAddrbookInfoArgs args) {
  return true;
}

void CNimbracardsBiz::RequestCloudAddrbookList(NimbraListCountContext counts) {}

std::string CNimbracardsBiz::BuildRequestUrl(int operation) {
  return std::string();
}

std::string CNimbracardsBiz::GetAddressBookBase() {
  return std::string();
}

std::string CNimbracardsBiz::GetUserId() {
  return std::string();
}

std::string CNimbracardsBiz::BuildAddBody(const KelUpdateAddrbookInfoArgs& args) {
  return std::string();
}

std::string CNimbracardsBiz::BuildUpdateBody(const KelUpdateAddrbookInfoArgs& args) {
  return std::string();
}

std::string CNimbracardsBiz::BuildDeleteBody(const KelUpdateAddrbookInfoArgs& args) {
  return std::string();
}

void CNimbracardsBiz::WriteContactElements(CNode& parent, const NimbraAddrbookInfo& contact) {}

bool CNimbracardsBiz::ReadContactElement(JabberXmlNode* element, NimbraAddrbookInfo& out) {
  return false;
}

void CNimbracardsBiz::ReadTagValueList(JabberXmlNode* element,
                                       NimbraTagValueList& list,
                                       bool isPhoneList) {}

int CNimbracardsBiz::ApplyAddAnswer(const char* text, KelUpdateAddrbookInfoArgs& args) {
  return 1;
}

std::string CNimbracardsBiz::ExtractResponseHeader(IKelHttpResponse* response, const char* name) {
  return std::string();
}

std::string CNimbracardsBiz::NormalizePhoneNumber(const char* text) {
  return std::string();
}

std::string CNimbracardsBiz::PickMobile(const NimbraTagValueList& tels) {
  return std::string();
}

void CNimbracardsBiz::OnGetCloudAddrbookListResponse(KelHttpResult* result) {}

void CNimbracardsBiz::OnGetCloudAddrbookResponse(KelHttpResult* result) {}

void CNimbracardsBiz::OnDownloadFromCloudResponse(KelHttpResult* result) {}

void CNimbracardsBiz::OnAddAddrbookResponse(KelHttpResult* result) {}

void CNimbracardsBiz::OnUpdateAddrbookResponse(KelHttpResult* result) {}

void CNimbracardsBiz::OnDeleteAddrbookResponse(KelHttpResult* result) {}

void CNimbracardsBiz::OnOverRideResponse(KelHttpResult* result) {}

void CNimbracardsBiz::OnMergeResponse(KelHttpResult* result) {}
