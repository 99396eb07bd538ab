// GUID texts: a new random GUID in the 36-character hyphenated form
// ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"), in lower or upper case.
//
// Safe from any thread (no shared state beyond the system's UUID source).
#pragma once

#include <string>

// `out` becomes the text of a new GUID (UuidCreate), lower-case unless `upperCase`. When
// no GUID can be had, a zero GUID whose first field is the tick count stands in.
void NewGuidString(std::string& out, bool upperCase = false);
