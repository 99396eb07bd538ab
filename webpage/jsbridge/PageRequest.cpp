/*
 * Turns the raw text of a page request into the record that the request table stores, with small
 * helpers for the length limit, the control's address and the log form of an action.
 */
#include "webpage/jsbridge/PageRequest.h"

#include "mainwindow/json/JsonObject.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "webpage/jsbridge/PageUrl.h"

bool IsOversizeRequest(const wchar_t* text) {
  if (!text)
    return false;
  // The bound is inclusive: a text of exactly kMaxRequestUnits units still finds its terminator at
  // that index and passes.
  for (size_t i = 0; i <= kMaxRequestUnits; ++i) {
    if (text[i] == 0)
      return false;
  }
  return true;
}

std::wstring ControlUrl(UI::ICefCtrl* control) {
  return control ? control->GetUrl() : std::wstring();
}

std::shared_ptr<CEF_JSTONATIVE_V2> MakePageRequest(const wchar_t* text,
                                                   UI::ICefCtrl* control,
                                                   const std::wstring& url) {
  auto record = std::make_shared<CEF_JSTONATIVE_V2>();
  record->control = control;
  if (control) {
    record->url = url;
    record->origin = PageOrigin(url);
  }
  JsonObject root;
  // Control and origin are already set, so a refused text still gives a non-null record that can
  // be judged by origin.
  if (!text || IsOversizeRequest(text) || !JsonObject::ParseWide(text, root))
    return record;
  root.GetWString("action", record->action);
  root.GetWString("script", record->script);
  root.GetObject("data", record->data);
  return record;
}

std::wstring ActionForLog(const std::wstring& action) {
  std::wstring shown = action.substr(0, 64);
  for (wchar_t& c : shown) {
    if (c < 0x20 || c == 0x7f)
      c = L'?';
  }
  return shown;
}
