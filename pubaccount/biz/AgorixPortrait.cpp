/*
 * Fetches the account portraits missing from the user's cache and writes each to its own file.
 * DownloadPortraits passes each usable pair to RequestDownLoadPortrait, which tests the path, the
 * existing file and the URL before it sends. The completion gets nothing from that step but a heap
 * copy of the id, so it works out the path again through PortraitPath, the one gate that decides
 * whether an id may name a file.
 */
#include "pubaccount/biz/AgorixPortrait.h"

#include <cstdint>
#include <memory>

#include "basekit/Logger.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/FileUtil.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/MicroTime.h"
#include "toolkit/TextConv.h"
#include "toolkit/TransportFileUtil.h"
#include "toolkit/UserPath.h"

namespace agorix {

namespace {

constexpr const wchar_t* kLogTag = L"[公众业务]";

std::string OwnerUserId() {
  IKelOwnerInfoFriendListData* data = FriendListData();
  IKelContactInfo* owner = data ? data->GetOwnerInfo() : nullptr;
  const char* id = owner ? owner->GetUserId() : nullptr;
  return id ? std::string(id) : std::string();
}

}  // namespace

std::wstring AgorixPortraits::PortraitPath(const std::string& id) {
  const std::string userId = OwnerUserId();
  const std::wstring wideUser = Utf8StringToWide(userId);
  // The user id goes into the data path, so it must be a usable path component before any path is
  // built from it.
  if (userId.empty() || !IsSafePathComponent(wideUser))
    return std::wstring();
  // Normalised before the check, so the text that is checked is the text that names the file, and
  // spellings that normalise alike share one portrait.
  const std::string accountId =
      NormalizePubId(id, ServerSetting(&IKelServerConfig::GetPlatformNumber));
  if (!IsCacheableAccountId(accountId))
    return std::wstring();
  const std::wstring base = GetAccountDataPath(userId.c_str());
  if (base.empty())
    return std::wstring();  // no data folder known: never a path relative to the working one
  return base + L"AgorixPortraits/" + Utf8StringToWide(accountId) + L".dat";
}

bool AgorixPortraits::DownloadPortraits(std::map<std::string, std::string> urlById) {
  for (const auto& entry : urlById) {
    if (!entry.first.empty() && !entry.second.empty())
      RequestDownLoadPortrait(entry.second, entry.first);
  }
  // Tells only whether there was nothing to do: a map whose pairs were all skipped still answers
  // false.
  return urlById.empty();
}

void AgorixPortraits::RequestDownLoadPortrait(const std::string& url, const std::string& id) {
  if (url.empty() || id.empty())
    return;
  const std::wstring path = PortraitPath(id);
  if (path.empty()) {
    KEL_LOG(kel::kLogWarning).Format(L"%s--[下载头像]--账号不能作为文件名，跳过", kLogTag);
    return;
  }
  // Existence alone decides: neither the URL nor the stored write time is compared, so a changed
  // portrait is fetched only once the old file is gone.
  if (FileExists(path.c_str())) {
    KEL_LOG(kel::kLogTrace)
        .Format(L"%s--[下载头像]--文件已经存在，返回。文件路径:%s", kLogTag, path.c_str());
    return;
  }
  if (!IsHttpUrl(url)) {
    KEL_LOG(kel::kLogWarning).Format(L"%s--[下载头像]--地址不是 http 或 https，跳过", kLogTag);
    return;
  }
  IKelHttpService* service = GetKelHttpService();
  IKelHttpRequest* request = service ? service->CreateRequest() : nullptr;
  if (!request)
    return;
  // Held by the unique_ptr until Send has accepted it, so the early return below frees the id.
  auto context = std::make_unique<std::string>(id);
  // Both flags are clear, unlike in PostPlatformRequest, because the handler hands the request
  // back itself.
  auto* callback = new CHttpCallback<AgorixPortraits, bool (AgorixPortraits::*)(KelHttpResult*)>(
      this, &AgorixPortraits::OnDownLoadPortraitResponse, false, false);
  // The service owns the callback from here on, sent or not.
  if (!request->Send(url.c_str(), kHttpGet, callback, context.get())) {
    service->ReleaseRequest(request);
    return;
  }
  // Only drops the pointer without touching the string, so it does no harm if the completion has
  // already run and freed it.
  context.release();  // the completion frees it
}

bool AgorixPortraits::OnDownLoadPortraitResponse(KelHttpResult* result) {
  if (!result)
    return true;
  // The context is this download's copy of the id: freed on every path.
  std::unique_ptr<std::string> id(static_cast<std::string*>(result->context));
  bool answer = true;
  if (result->response) {
    const int status = result->response->GetStatusCode();
    const int64_t length = result->response->GetContentLength();
    if (status != 200) {
      // The upper bound leaves room for the 4 time bytes: 2147483643 + 4 = 2147483647, the largest
      // size that fits the int passed to WriteBinaryFile.
      answer = false;
    } else if (id && result->body && length > 0 && length <= 0x7FFFFFFB) {
      const std::wstring path = PortraitPath(*id);
      if (!path.empty()) {
        CreateDirectoryRecursive(path.substr(0, path.rfind(L'/')).c_str());
        const uint32_t now = static_cast<uint32_t>(CMicroTime::Now().ToUnix100ns() / 10000000);
        std::string bytes(4, '\0');
        // Lowest byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02
        // 01.
        for (int i = 0; i < 4; ++i)
          bytes[static_cast<size_t>(i)] = static_cast<char>((now >> (8 * i)) & 0xFF);
        bytes.append(result->body, static_cast<size_t>(length));
        if (WriteBinaryFile(path.c_str(), bytes.data(), static_cast<int>(bytes.size()))) {
          answer = false;
        } else {
          const std::string accountId =
              NormalizePubId(*id, ServerSetting(&IKelServerConfig::GetPlatformNumber));
          KEL_LOG(kel::kLogTrace)
              .Format(L"公众头像列表图片写入文件失败。Agorix=%s",
                      Utf8StringToWide(accountId).c_str());
        }
      }
    }
  }
  // Comes last, after the final use of the response and body that belong to this result.
  if (result->request) {
    if (IKelHttpService* service = GetKelHttpService())
      service->ReleaseRequest(result->request);
  }
  return answer;
}

}  // namespace agorix
