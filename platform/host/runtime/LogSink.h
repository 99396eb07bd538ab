// The host's log sink: every kel::Logger line ends here. Lines are kept for
// tests (TakeLogLines) and echoed to standard error when asked. Any thread.
#pragma once

#include <string>

namespace kelhost {
// One line whose text is UTF-8 already (taken over by the sink).
void WriteLogLine(int level, const char* function, const char* source, int line, std::string text);
// One line of wide (UTF-16) text.
void WriteLogLine(int level,
                  const char* function,
                  const char* source,
                  int line,
                  const std::wstring& text);
}  // namespace kelhost
