// The public-account list: the "queryusersub" request, the host's public-account list
// filled from its reply, the reply kept as the compressed cache file "RCS_AgorixList",
// the stored list timestamp, and the account logos downloaded one at a time into the
// per-account cache folders before the list goes to the UI.
//
// Files, below the user's folder (user data path + user id + "/Agorix/"):
//   RCS_AgorixList         the last reply that listed accounts (compressed text file)
//   <id>/<id>.jpg          an account's logo, the bytes as downloaded
// An id names a file only when it passes IsCacheableAccountId; other accounts are
// listed but get no logo file. Logos are fetched only from http and https addresses,
// never with the logon header.
//
// Threads: every operation runs on the host's worker queue 2, except the two HTTP
// completions, which run on the HTTP service's thread, copy what they need and post it
// to queue 2; so the containers below are only ever touched on queue 2. The object must
// outlive the requests it sends (the biz holds it for the process's life).
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "data/KelData.h"
#include "http/IKelHttpService.h"
#include "pubaccount/biz/AgorixRequest.h"

namespace agorix {

// The cache file of the list, in the folder of AgorixList::GetAgorixFolder.
constexpr const wchar_t* kListCacheName = L"RCS_AgorixList";

// One account entry of a "queryusersub" reply: an element of "body" with a "logo"
// child. A field is absent (nullopt) when its element is.
struct ListReplyAccount {
  std::string logo;
  std::optional<std::string> name;
  std::optional<std::string> paUuid;
  std::optional<std::string> intro;
  std::optional<std::string> accountType;
};

// What a "queryusersub" reply holds.
struct ListReply {
  std::vector<std::string> timestamps;  // every "timestamp" child of "generalinfo"
  bool hasPublicAccounts = false;       // at least one "publicaccounts" child of "body"
  std::vector<ListReplyAccount> accounts;
};

// Reads a reply (UTF-8, outside input). False, `out` empty, for an empty text or one
// without a top "body" element; a document cut short gives what was read before the
// fault. No state; any thread.
bool ReadListReply(const std::string& text, ListReply& out);

// What the list hands back to the biz. Called on queue 2.
class IAgorixListHost {
 public:
  virtual ~IAgorixListHost() = default;
  // The list is complete (its logo queue drained): a copy of the entries, which the
  // host owns and keeps alive; the biz posts it on to the UI (queue 1).
  virtual void OnAgorixListLoaded(std::vector<IKelFriendInfo*> items) = 0;
  // After every completion of the list request: register the message handlers with
  // the messaging client.
  virtual void RegisterMsgHandlers() = 0;
  // After every parsed list: account id (as the platform sent it) to portrait URL.
  virtual void DownloadPortraits(std::map<std::string, std::string> urlById) = 0;
};

class AgorixList {
 public:
  // `host` is borrowed and must outlive the object.
  explicit AgorixList(IAgorixListHost* host);
  AgorixList(const AgorixList&) = delete;
  AgorixList& operator=(const AgorixList&) = delete;

  // Forgets the user's list state: timestamp "0", nothing received, folder unknown.
  void ResetState();

  // Loads the cached list; with nothing loaded the timestamp becomes "0"; then
  // requests the list. Always true.
  bool StartUp();

  // Sends "queryusersub" with timestamp = GetListTimestamp(), order "0", pagesize
  // "100", pagenum "1".
  void RequestAgorixList();

  // The timestamp to ask with: the held one unless it is "0" or empty; else the stored
  // one, but only when a cache file with content exists.
  kel::KelString GetListTimestamp();

  // 0 when a cached list was parsed, 1 when there was nothing to parse.
  int LoadAgorixListFromLocal();

  // Reads a "queryusersub" reply (UTF-8): stores its timestamps, fills the host list
  // and `listItems`, queues the logos not yet cached and starts their downloads, and
  // hands the portrait URLs on. A text that is empty, not XML or without "body" does
  // nothing; one without "publicaccounts" only stores the timestamps.
  void ParseAgorixList(const std::string& text);

  // Stores a non-empty timestamp in the host and holds it.
  void StoreListTimestamp(const std::string& text);

  // user data path + user id + "/Agorix/"; empty without a usable user id.
  std::wstring GetAgorixFolder();

  // Starts the next logo download, or hands the list to the host when none is left.
  void DownloadPubLogo();
  // Whether the account's logo file exists (its folder is created on the way); false
  // for an id that cannot name a file.
  bool IsPubLogoCached(const std::string& id);
  // GET of `url` without headers, the id as context. False (nothing sent) for an
  // address that is not http or https, or without HTTP service or request.
  bool RequestPubLogo(const std::string& url, const std::string& id);
  // Writes the logo of `id` (normalised) replacing the old file whole; then, unless
  // `keep`, drops the front of the logo queue; then DownloadPubLogo.
  void SavePubLogo(const std::string& id, const char* bytes, size_t length, bool keep);

  // HTTP completions (HTTP service thread): copy and post to queue 2. The list's answer
  // is 1 for a null result, a state other than 4 or 1, a transport error or no
  // response, else 0. The logo's is 1 for a null result, else 0; it hands its request
  // back to the service.
  int OnGetAgorixListsByHttpCallback(KelHttpResult* result);
  int OnDownloadPubLogoResponse(KelHttpResult* result);

  // Queue 2 views for the biz and for tests.
  const kel::KelString& listTimestamp() const { return listTimestamp_; }
  bool listReceived() const { return listReceived_; }
  const std::vector<IKelFriendInfo*>& listItems() const { return listItems_; }
  const std::map<std::string, std::string>& logoUrlById() const { return logoUrlById_; }
  const std::deque<std::string>& logoQueue() const { return logoQueue_; }

 private:
  struct LogoReply {
    std::string id;
    bool hasResponse = false;
    int status = 0;
    std::string body;
  };
  // Queue 2 halves of the completions.
  void HandleListReply(PlatformReply reply);
  void HandleLogoReply(LogoReply reply);
  void LoadCacheAndRegister();
  std::string NumberPrefix();
  // The cache folder of a normalised account id; empty when it cannot be used.
  std::wstring AccountFolder(const std::string& accountId);
  // The folder the account folders lie in, the data folder resolved afresh; empty when
  // no account gets files.
  std::wstring AccountsRoot();
  // The cache folder of a normalised account id below `root` (AccountsRoot); empty when
  // the root is or the id cannot name a folder.
  static std::wstring AccountFolderIn(const std::wstring& root, const std::string& accountId);
  // IsPubLogoCached for a normalised id and its (non-empty) folder.
  static bool IsLogoCachedIn(const std::wstring& folder, const std::string& accountId);

  IAgorixListHost* host_;
  kel::KelString listTimestamp_{L"0"};
  bool listReceived_ = false;
  std::vector<IKelFriendInfo*> listItems_;
  std::map<std::string, std::string> logoUrlById_;
  std::deque<std::string> logoQueue_;
  std::wstring agorixFolder_;
  bool logoInFlight_ = false;  // one logo download at a time
};

}  // namespace agorix
