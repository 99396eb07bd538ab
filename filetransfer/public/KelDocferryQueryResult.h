// Event 2001 of the file-transfer component: the cloud-file library's answer to a
// file-list query (KelDocferryEvents.h says how events travel).
#pragma once

#include <cstdint>
#include <string>

#include "basekit/KelString.h"
#include "filetransfer/public/KelDocferryEvents.h"
#include "skyshelf/Skyshelf.h"

class KelQueryGroupFileInfoResultArg
    : public DocferryEventArgsImpl<KelQueryGroupFileInfoResultArg> {
 public:
  shelfns::TUserConfig result;  // a copy of the library's record
  int32_t valid = 0;            // 1 when filled from a result
  kel::KelString uri;           // the group the query was for; empty when unknown
  std::string narrow;           // always empty
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
};
