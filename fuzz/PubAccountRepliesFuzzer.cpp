// The account platform's single-account answers on any bytes: the first byte picks the
// reader (detail, menu, customer-service state), the rest is the reply text. No reader
// may fail; a menu keeps at most two levels, and a detail's id is cut before any "@".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pubaccount/biz/AgorixAccountRequests.h"
#include "pubaccount/biz/AgorixCustomerService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      agorix::IKelBizPubDetailInfo info;
      if (agorix::ReadDetailReply(text, "12590", info)) {
        // Normalised: cut before any "@". The prefixes are erased in one pass, so an
        // erasure may join two halves into a new "pub:" (as in "pupub:b:"), which the
        // normaliser's own tests cover.
        const std::string id = info.paUuid.ToUTF8();
        if (id.find('@') != std::string::npos)
          __builtin_trap();
      }
      break;
    }
    case 1: {
      std::vector<agorix::PubMenu> menus;
      std::string id;
      agorix::ParseMenuReply(text, menus, id);
      for (const agorix::PubMenu& menu : menus) {
        for (const agorix::PubMenu& item : menu.submenu) {
          if (!item.submenu.empty())
            __builtin_trap();
        }
      }
      break;
    }
    default: {
      std::string state;
      std::string address;
      if (agorix::ReadCustomerOnlineReply(text, state, address) &&
          (state.empty() || address.empty())) {
        __builtin_trap();
      }
      break;
    }
  }
  return 0;
}
