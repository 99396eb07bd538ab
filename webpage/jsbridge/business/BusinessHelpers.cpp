/*
 * Finds the host's data objects by number and cuts the logon token out of its header line. The
 * typed getters share one template that walks from the framework to the registry, and the token
 * reader wipes its stack buffer once the token is copied out.
 */
#include "BusinessHelpers.h"

#include <cstring>

#include "data/KelData.h"
#include "framework/KelFrameworkV2.h"
#include "toolkit/LogonHeaderRule.h"

namespace bridge {
namespace {

template <class T>
T* DataObject(int id) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  IKelDataRegistry* registry = v1 ? v1->GetDataRegistry() : nullptr;
  // The checked cast turns an object of another type under this number into null, so callers need
  // only one null test.
  return registry ? dynamic_cast<T*>(registry->GetData(id)) : nullptr;
}

}  // namespace

IKelOwnerInfoFriendListData* OwnerData() {
  return DataObject<IKelOwnerInfoFriendListData>(102);
}

IKelContactInfo* OwnerContact() {
  IKelOwnerInfoFriendListData* owner = OwnerData();
  return owner ? owner->GetOwnerInfo() : nullptr;
}

IKelGroupData* GroupData() {
  return DataObject<IKelGroupData>(103);
}

IKelConfigData* ConfigData() {
  return DataObject<IKelConfigData>(101);
}

std::string TokenOfLogonHeader(const char* header) {
  if (!header)
    return std::string();
  const char* colon = std::strchr(header, ':');
  if (!colon)
    return std::string();
  const char* token = colon + 1;
  // "Name: abc" and "Name:abc" both give "abc"; with two blanks the second stays in the token.
  if (*token == ' ')
    ++token;
  return std::string(token);
}

std::string ReadLogonToken() {
  char header[kLogonHeaderBufferSize] = {};
  std::string token;
  if (ReadLogonHeader(header))
    token = TokenOfLogonHeader(header);
  WipeSecret(header, sizeof header);
  return token;
}

void WipeString(std::string& text) {
  if (!text.empty())
    WipeSecret(&text[0], text.size());
  text.clear();
}

void WipeString(std::wstring& text) {
  if (!text.empty())
    WipeSecret(reinterpret_cast<char*>(&text[0]), text.size() * sizeof(wchar_t));
  text.clear();
}

}  // namespace bridge
