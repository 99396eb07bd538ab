// The host's log sink: every kel::Logger line ends here. Lines are kept for
// tests (TakeLogLines) and echoed to standard error when asked.
#pragma once

#include <string>

namespace kelhost {
void WriteLogLine(int level,
                  const std::string& function,
                  const std::string& source,
                  int line,
                  const std::wstring& text);
}
