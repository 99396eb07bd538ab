// The host's log sink: every kel::Logger line ends here. Lines are kept for
// tests (TakeLogLines; the last 100 000) and echoed to standard error when asked.
// Any thread. A line's function and source are kept once per distinct name, so a
// written line costs its text only.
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
