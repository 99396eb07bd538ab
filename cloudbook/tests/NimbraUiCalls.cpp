// Calls into the address book's UI publisher for tests whose other headers (the HTTP
// server's) clash with the UI kernel's names.
#include "cloudbook/tests/NimbraUiCalls.h"

#include "cloudbook/NimbracardsUI.h"

void WatchNimbraSync(std::function<void(bool, const std::wstring&, bool)> watcher) {
  CNimbracardsUI::Instance()->SetSyncWatcher(std::move(watcher));
}

void ShowNimbraToast(const std::wstring& text) {
  CNimbracardsUI::Instance()->ShowSyncToast(kel::KelString(text));
}
