#include "platform/host/runtime/DataObjects.h"

#include <cstdlib>

namespace kelhost {

int ContactInfo::IsPeerFlagged(const char* peerUri) {
  if (!peerUri)
    return 0;
  std::lock_guard<std::mutex> guard(flaggedLock_);
  return flagged_.count(peerUri) ? 1 : 0;
}

void ContactInfo::SetFlaggedPeers(const std::vector<std::string>& peers) {
  std::lock_guard<std::mutex> guard(flaggedLock_);
  flagged_ = std::set<std::string>(peers.begin(), peers.end());
}

void TextTable::Load(const Json::Value& object) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.clear();
  if (!object.isObject())
    return;
  for (const std::string& key : object.getMemberNames()) {
    const Json::Value& v = object[key];
    if (v.isString()) {
      values_[key] = v.asString();
    } else if (v.isBool()) {
      values_[key] = v.asBool() ? "1" : "0";
    } else if (v.isNumeric()) {
      values_[key] = v.isIntegral() ? std::to_string(v.asInt64()) : std::to_string(v.asDouble());
    }
  }
}

const char* TextTable::Get(const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : it->second.c_str();
}

void TextTable::Set(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> guard(lock_);
  values_[key] = value;
}

bool ServerConfig::GetEditionFlag() {
  const char* value = table.Get("editionFlag");
  return value && (atoi(value) != 0 || std::string(value) == "true");
}

int ProxyConfig::GetProxySwitch() {
  const char* value = table.Get("switch");
  return value ? atoi(value) : 0;
}

int RuntimeInfo::GetLogonState() {
  const char* value = table.Get("logonState");
  return value ? atoi(value) : 0;
}

}  // namespace kelhost
