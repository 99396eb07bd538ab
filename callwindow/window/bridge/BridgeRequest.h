// The page bridge's pieces that need no browser: the bridge script compiled into the
// program, and the reading of a bridge message's arguments in the browser process.
//
// Threads: any thread; nothing is shared. Ownership: values.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace callwindow {

// The bridge script (resource "JAVASCRIPT" 104) as UTF-8 text; empty when missing.
std::string LoadBridgeScript();

// A page request as the browser process reads it from a bridge message.
struct BridgeRequest {
  bool ajax = false;
  int id = 0;  // ajax only
  std::wstring module;
  std::wstring command;
  std::wstring txt;
  std::wstring json;
};

// Reads a bridge message: "exec" with at least 4 arguments, "ajax" with at least 5 (the
// id read from argument 0 by the wide-character atoi rules: blanks, a sign, digits up to
// the first other character, 0 without digits, clamped to int). An argument that is no
// text (nullopt) reads as empty. False for another name or too few arguments.
bool ReadBridgeRequest(const std::wstring& name,
                       const std::vector<std::optional<std::wstring>>& arguments,
                       BridgeRequest* out);
// The wide-character atoi rules.
int WideAtoi(const std::wstring& text);

// Whether the arrays and objects of a JSON text nest at most `limit` deep (strings and
// their escapes skipped). Property-tree's JSON reader recurses once per level, so text
// from a page or a peer is checked with this before it is read.
bool JsonNestingWithin(const std::wstring& text, int limit);
// The nesting every reader of the window program allows.
constexpr int kMaxJsonNesting = 64;

}  // namespace callwindow
