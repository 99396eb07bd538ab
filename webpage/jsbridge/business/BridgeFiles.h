// Text and file functions of the page bridge: URL encoding, Base64 text, folder
// creation and test, and the path of a cached portrait file.
//
// Paths are wide native paths ("/" separates folders). The functions keep no state
// and may run on any thread (the business operations call them on queue 2).
#pragma once

#include "win32/AtlStr.h"

// The UTF-8 form of `text` with URL-safe bytes (A-Z, a-z, 0-9 and ! ' ( ) * - . _)
// kept, white space (blank, \t, \n, \v, \f, \r) as "+", and every other byte as "%"
// and two upper-case hexadecimal digits. An empty text answers an empty text.
CStringW UrlEncode(const CStringW& text);

// True when `path` names an existing folder. A path that ends with a separator is
// not found by this test (as the folder search never finds one).
bool DirectoryExists(const wchar_t* path);

// Creates every missing folder along `path`, one prefix at a time (prefixes of two
// characters or fewer are never created). True when every prefix now exists; false
// when one could not be created (a file of that name, no right to write, or another
// caller that made it between the test and the creation).
bool CreateDirectoryPath(CStringW path);

// The portrait folder kinds and their folder names.
//   0     "Portraits"        Base64 of the key
//   1     "MyPortraits"      Base64 of the key   (the user's own portrait)
//   2     "AgorixPortraits"  the key itself      (public accounts)
//   32    "HDPortraits"      Base64 of the key
//   8192  "RobotPortraits"   the key itself
//   other "Portraits"        the key itself      (8 for groups)
//
// Answers the path of the cached portrait file of `key`: the account's data folder,
// the kind's folder (created when missing), and the file name with ".dat". Empty
// when the account or key is null or empty, when there is no data folder, and when
// the account or a key used as it stands would not stay one path component (a
// separator "/" or "\", "..", ":" or a control character). The file itself is
// neither created nor read.
CStringW GetPortraitFolder(const char* account, const char* key, int kind);
