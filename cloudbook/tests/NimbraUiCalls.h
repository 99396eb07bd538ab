// The address book's UI publisher, reached from tests without its header (UI thread).
#pragma once

#include <functional>
#include <string>

// CNimbracardsUI::SetSyncWatcher.
void WatchNimbraSync(std::function<void(bool, const std::wstring&, bool)> watcher);
// CNimbracardsUI::ShowSyncToast.
void ShowNimbraToast(const std::wstring& text);
