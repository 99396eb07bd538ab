// Page request texts as the bridge reads them.
//
// Safe from any thread, except MakePageRequest, which asks the control for its URL and
// so runs on the UI thread (queue 1).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "webpage/jsbridge/public/Pagebridge.h"

// The longest request text read, in UTF-16 units (1 MiB of units). Longer texts are
// refused by CPagebridge::JsReq and stored without members by NewJsArgs.
constexpr size_t kMaxRequestUnits = size_t{1} << 20;

// A record of the request text (not null): "action" and "script" as wide text, "data"
// when it is an object; a text that is no JSON object, or longer than kMaxRequestUnits,
// gives a record without members. The control is kept with `url`, the address of the
// document that made the request, and its origin.
std::shared_ptr<CEF_JSTONATIVE_V2> MakePageRequest(const wchar_t* text,
                                                   UI::ICefCtrl* control,
                                                   const std::wstring& url);

// The address a control shows now; empty for none.
std::wstring ControlUrl(UI::ICefCtrl* control);

// Whether a C text is longer than kMaxRequestUnits (reads at most that many units and one).
bool IsOversizeRequest(const wchar_t* text);

// The action name as a log line shows it: at most 64 units, control characters as "?".
std::wstring ActionForLog(const std::wstring& action);
