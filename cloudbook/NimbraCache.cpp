// The address book's cache file "RCS_NimbraAddressBook.dat" in the account data
// folder: members of CNimbracardsBiz.
#include "cloudbook/NimbracardsBiz.h"

const wchar_t kNimbraCacheFileName[] = L"RCS_NimbraAddressBook.dat";

void CNimbracardsBiz::SaveAddressBookToLocal() {}

bool CNimbracardsBiz::LoadAddrbookListFromLocal() {
  return false;
}

CStringW CNimbracardsBiz::LoadLocalList() {
  return CStringW();
}

CStringW CNimbracardsBiz::GetCacheFilePath(bool folderOnly) {
  return CStringW();
}

std::string CNimbracardsBiz::BuildCacheDocument() {
  return std::string();
}
