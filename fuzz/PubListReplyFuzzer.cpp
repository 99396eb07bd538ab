// Public-account list replies on any bytes: the reader must not fail, and no id it hands
// on may name a file outside its folder once it passes the cache check.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pubaccount/biz/AgorixList.h"
#include "pubaccount/util/AgorixUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  agorix::ListReply reply;
  if (!agorix::ReadListReply(text, reply))
    return 0;
  for (const agorix::ListReplyAccount& account : reply.accounts) {
    if (!account.paUuid)
      continue;
    const std::string id = agorix::NormalizePubId(*account.paUuid, "12590");
    if (agorix::IsCacheableAccountId(id) &&
        (id.find('/') != std::string::npos || id.find('\\') != std::string::npos || id == "." ||
         id == ".." || id.empty())) {
      __builtin_trap();
    }
  }
  return 0;
}
