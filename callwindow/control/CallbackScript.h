// The script that answers a page's ajax call: a call of the page bridge's
// TM._api_._run_callback_ with the call id, the status, the text and the JSON value.
//
// The text is written as a single-quoted script literal with backslash, quote, CR, LF,
// U+2028, U+2029, "<" and NUL escaped, so the page receives exactly the text it was given and no
// text can end the literal. The JSON value is written unchanged when it is one JSON value
// (RFC 8259, with blanks around it), and as "{}" when it is empty, a single blank, or not JSON,
// so nothing but a value reaches the page's script.
//
// Pure functions; safe from any thread.
#pragma once

#include <string>

namespace kel::child_ctrl {

// "TM._api_._run_callback_('" + id + "', " + status + ", '" + the escaped txt + "', " + the
// checked json + ");".
std::wstring CallbackScript(int id, int status, const std::wstring& txt, const std::wstring& json);

// `text` as the inside of a single-quoted script literal (without the quotes).
std::wstring EscapeScriptText(const std::wstring& text);

// True when `json` is exactly one JSON value, blanks (space, tab, CR, LF) around it allowed;
// strings may hold any UTF-16 unit except unescaped control characters. Nesting deeper than
// 256 levels is refused.
bool IsJsonValue(const std::wstring& json);

}  // namespace kel::child_ctrl
