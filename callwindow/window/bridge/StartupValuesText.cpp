// The start-up values' answer text (StartupValues.h): written and read with Boost's
// property tree on wide strings.
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "callwindow/window/bridge/BridgeRequest.h"
#include "callwindow/window/bridge/StartupValues.h"

namespace callwindow {
namespace {

namespace pt = boost::property_tree;

void Trace(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// The reader gives a character above U+FFFF as one unit: back to its surrogate pair.
std::wstring Utf16Units(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    auto code = static_cast<uint32_t>(c);
    if (code > 0xFFFF && code <= 0x10FFFF) {
      code -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    } else if (code > 0x10FFFF) {
      out.push_back(static_cast<wchar_t>(0xFFFD));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

bool BuildStartupValuesText(const std::map<std::wstring, std::wstring>& values,
                            std::wstring* text) {
  text->clear();
  pt::wptree tree;
  for (const auto& entry : values) {
    if (entry.first.empty()) {
      Trace("Callpane: a page value without a name is left out\n");
      continue;
    }
    // Literal keys: '\0' cannot occur in a key, so a dot stays part of the member name.
    tree.put(pt::wptree::path_type(entry.first, L'\0'), entry.second);
  }
  try {
    std::wostringstream out;
    pt::write_json(out, tree, true);
    *text = out.str();
    return true;
  } catch (const std::exception&) {
    text->clear();
    return false;
  }
}

bool ReadStartupValuesText(const std::wstring& text,
                           std::vector<std::pair<std::wstring, std::wstring>>* members) {
  members->clear();
  // Only an object: an array would read as members without names.
  size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos || text[first] != L'{' ||
      !JsonNestingWithin(text, kMaxJsonNesting))
    return false;
  pt::wptree tree;
  try {
    std::wistringstream in(text);
    pt::read_json(in, tree);
  } catch (const std::exception&) {
    return false;
  }
  for (const auto& member : tree) {
    std::wstring value = member.second.empty() ? member.second.data() : std::wstring();
    members->emplace_back(Utf16Units(member.first), Utf16Units(value));
  }
  return true;
}

}  // namespace callwindow
