// The JSON arguments of the page's window commands (PageCommands.h).
#include "callwindow/window/PageCommands.h"

#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "callwindow/window/bridge/BridgeRequest.h"

namespace callwindow {
namespace {

namespace pt = boost::property_tree;

// Turns the page's JSON text into command arguments. Both readers go through ReadObject, which
// demands a leading brace and limited nesting before the recursive parser sees the text, and turns
// a parse exception into false.
bool ReadObject(const std::wstring& json, pt::wptree* tree) {
  size_t first = json.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos || json[first] != L'{' ||
      !JsonNestingWithin(json, kMaxJsonNesting))
    return false;
  try {
    std::wistringstream in(json);
    pt::read_json(in, *tree);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool ReadChangeWndSize(const std::wstring& json, WindowSizeRequest* out) {
  pt::wptree tree;
  if (!ReadObject(json, &tree))
    return false;
  auto value = [&tree](const wchar_t* key) {
    auto found = tree.find(key);
    // The tree keeps values as text, so 800 and "800" read alike; a nested object has no text of
    // its own and reads as 0, not -1.
    return found == tree.not_found() ? -1 : WideAtoi(found->second.data());
  };
  out->x = value(L"x");
  out->y = value(L"y");
  out->w = value(L"w");
  out->h = value(L"h");
  return true;
}

bool ReadMessageBoxJson(const std::wstring& json, std::wstring* title, std::wstring* context) {
  title->clear();
  context->clear();
  pt::wptree tree;
  if (!ReadObject(json, &tree))
    return false;
  auto t = tree.find(L"title");
  auto c = tree.find(L"context");
  // Tested before either text is copied, so a lone title leaves both outputs empty.
  if (t == tree.not_found() || c == tree.not_found())
    return false;
  *title = t->second.data();
  *context = c->second.data();
  return true;
}

}  // namespace callwindow
