// The form in which a URL may appear in a log line.
//
// A URL may hold user information before its host ("http://user:password@host/"):
// a credential. Every log line that shows a URL (the HTTP wrapper, the offline
// fetcher, any later sender) shows it through UrlForLog, which leaves that part
// out. Nothing here keeps or logs the URL. Safe from any thread.
#pragma once

#include <string>

// `url` without the user information of its authority (everything up to the last
// "@" before the path). With `originOnly`, only the scheme and the host (with its
// port) remain: no path, query or fragment. A null URL gives the empty text.
std::string UrlForLog(const char* url, bool originOnly = false);

// `url` as UrlForLog gives it, cut before its query ("?") and fragment ("#"), where
// pages and APIs carry tokens. A null URL gives the empty text.
std::string UrlPathForLog(const char* url);
