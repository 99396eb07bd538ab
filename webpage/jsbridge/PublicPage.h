// The public-page match text: where the public-account pages live, "origin[/path
// prefix]" as the host configuration gives it (configuration data 101,
// IKelServerConfig::GetPublicPageMatch). One text per process, shared by every bridge
// and by the request-header hook; loaded while it is empty, never changed once it holds
// a text.
//
// Safe from any thread (the text is loaded under a lock and read without one once
// loaded).
#pragma once

#include <string>

// Loads the match text from the host configuration while it is empty (a missing
// framework, registry, data object or server configuration leaves it empty; the next
// call tries again). Answers the text (UTF-8).
std::string LoadPublicPageMatch();

// Whether `url` is a public-account page: the match text (loaded while empty) is
// non-empty and `url` lies under it (MatchesPublicPage in PageUrl.h).
bool IsPublicPageUrl(const std::wstring& url);
bool IsPublicPageUrl(const std::string& url);
