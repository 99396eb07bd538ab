// Controls of the host's emoticon manager (data object 108, data/KelEmoticonData.h) for
// tests and the host program. Not part of the host interface: system code never
// includes this header.
//
// The manager starts with empty tables (it replaces nothing) each time the host starts.
// Threads: any thread; the tables are copied under the manager's lock.
#pragma once

#include <string>
#include <vector>

#include "kel_export.h"

namespace kelhost {

// A code and the markup that replaces it (UTF-8).
struct EmoticonReplacement {
  std::string code;
  std::string markup;
};

// Sets the tables: `codes` for ReplaceEmoticons, `extended` for ReplaceEmoticonsEx. At
// each position the longest code that matches is replaced; entries with an empty code
// are ignored.
KEL_HOST_API void SetEmoticonTables(const std::vector<EmoticonReplacement>& codes,
                                    const std::vector<EmoticonReplacement>& extended);
// Makes data object 108 absent (IKelDataRegistry::GetData(108) answers null) or present.
KEL_HOST_API void SetEmoticonManagerAbsent(bool absent);

}  // namespace kelhost
