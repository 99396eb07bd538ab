// Account portraits: after every list reply each account's portrait is made sure of in
// the user's portrait cache, downloading only the missing ones.
//
// Portrait file: user data path + user id + "/AgorixPortraits/" + NormalizePubId(id) +
// ".dat", little-endian: 4 bytes write time (low 32 bits of the clock's seconds since
// 1970), then the image bytes as downloaded. Written whole (a sibling file renamed over
// the old one). Nothing is written for an id that fails IsCacheableAccountId or an
// address that is not http or https; the logon header never goes with a download.
//
// Threads: requests start on the caller's thread (queue 2, the list's completion);
// completions run on the HTTP service's thread and touch no shared state (the files
// they write are per account; the last writer wins). The download context is a heap
// copy of the id that the completion frees on every path. The object has no state; it
// must outlive its requests.
#pragma once

#include <map>
#include <string>

#include "http/IKelHttpService.h"

namespace agorix {

class AgorixPortraits {
 public:
  // The portrait file of an account id (normalised here); empty without a usable user
  // id or for an id that cannot name a file.
  static std::wstring PortraitPath(const std::string& id);

  // RequestDownLoadPortrait for every pair, in key order, whose URL and id are both
  // non-empty. True when the map was empty.
  bool DownloadPortraits(std::map<std::string, std::string> urlById);

  // Nothing for an empty URL or id, an unusable path, or a portrait file that exists;
  // otherwise a GET of the URL without headers.
  void RequestDownLoadPortrait(const std::string& url, const std::string& id);

  // HTTP thread. True for a null result, without a response, or on status 200 without
  // context or body, or when writing failed; false when the file was written or the
  // status was not 200. Hands the request back to the service and frees the context.
  bool OnDownLoadPortraitResponse(KelHttpResult* result);
};

}  // namespace agorix
