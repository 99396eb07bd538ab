#include "PublicJs.h"

bool CPublicJs::HandleRequest(unsigned long, bool& passOn) {
  passOn = false;
  return false;
}

bool CPublicJs::StartGetUserInfo(unsigned long, std::wstring) {
  return false;
}

void CPublicJs::GetUserInfo(unsigned long, std::wstring) {}
