/*
 * Decides whether a URL is a public-account page by testing it against a text fetched once from
 * the host configuration. The loader tests an atomic flag, takes the lock and tests again; both
 * URL overloads go through it, the wide one by way of UTF-8.
 */
#include "webpage/jsbridge/PublicPage.h"

#include <atomic>
#include <mutex>

#include "basekit/KelString.h"
#include "data/KelData.h"
#include "toolkit/TextConv.h"
#include "webpage/jsbridge/PageUrl.h"
#include "webpage/jsbridge/business/BusinessHelpers.h"

namespace {

std::mutex g_matchLock;
std::atomic<bool> g_matchLoaded{false};
// Written once under g_matchLock before g_matchLoaded turns true; read-only after.
kel::KelString PublicPageMatchText;
std::string g_matchUtf8;

}  // namespace

std::string LoadPublicPageMatch() {
  if (g_matchLoaded.load(std::memory_order_acquire))
    return g_matchUtf8;
  std::lock_guard<std::mutex> hold(g_matchLock);
  if (g_matchLoaded.load(std::memory_order_relaxed))
    return g_matchUtf8;
  IKelConfigData* config = bridge::ConfigData();
  IKelServerConfig* server = config ? config->GetServerConfig() : nullptr;
  const char* text = server ? server->GetPublicPageMatch() : nullptr;
  if (!text || !*text)
    return std::string();
  PublicPageMatchText = kel::KelString::FromUTF8(text);
  g_matchUtf8 = PublicPageMatchText.ToUTF8();
  // The release store follows both writes, so a thread that sees true through the acquire load
  // also sees the finished string.
  g_matchLoaded.store(true, std::memory_order_release);
  return g_matchUtf8;
}

bool IsPublicPageUrl(const std::string& url) {
  std::string match = LoadPublicPageMatch();
  return !match.empty() && MatchesPublicPage(url, match);
}

bool IsPublicPageUrl(const std::wstring& url) {
  return IsPublicPageUrl(WideToUtf8(url.c_str()));
}
