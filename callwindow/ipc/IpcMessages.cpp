#include "callwindow/ipc/IpcMessages.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <climits>
#include <exception>
#include <sstream>

#include "callwindow/ipc/IpcText.h"

namespace kel::ipc {
namespace {

using boost::property_tree::wptree;

// Deeper JSON than this is refused before the recursive reader sees it (a payload of a
// few megabytes of "[" would otherwise exhaust the stack). Our own documents are 3 deep.
constexpr int kMaxJsonDepth = 64;

// Boost's wide reader gives a character above U+FFFF as one wchar_t; the endpoints hold
// UTF-16 units, so such a unit becomes its surrogate pair.
std::wstring ToUtf16Units(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    const auto unit = static_cast<uint32_t>(c);
    if (unit > 0xFFFF && unit <= 0x10FFFF) {
      const uint32_t v = unit - 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
    } else if (unit > 0x10FFFF) {
      out.push_back(static_cast<wchar_t>(0xFFFD));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// False when arrays and objects nest deeper than `limit` (strings are skipped).
bool NestingWithin(const std::wstring& text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (wchar_t c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == L'\\')
        escaped = true;
      else if (c == L'"')
        inString = false;
      continue;
    }
    if (c == L'"') {
      inString = true;
    } else if (c == L'[' || c == L'{') {
      if (++depth > limit)
        return false;
    } else if (c == L']' || c == L'}') {
      --depth;
    }
  }
  return true;
}

// Payload bytes (UTF-8) to a tree; false when they do not convert or parse.
bool ParseTree(const std::vector<char>& payload, wptree& tree) {
  std::wstring text;
  if (!Utf8ToWstring(std::string(payload.begin(), payload.end()), text))
    return false;
  if (!NestingWithin(text, kMaxJsonDepth))
    return false;
  try {
    std::wistringstream stream(text);
    boost::property_tree::read_json(stream, tree);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The tree as Boost's indented JSON in UTF-8; false, `out` unchanged, when it cannot be.
bool WriteTree(const wptree& tree, std::string& out) {
  std::wstring text;
  try {
    std::wostringstream stream;
    boost::property_tree::write_json(stream, tree, true);
    text = stream.str();
  } catch (const std::exception&) {
    return false;
  }
  return WstringToUtf8(text, out);
}

// Boost's writer escapes every unit above U+00FF as it is, so a lone surrogate would make
// a document no reader takes: texts are checked before they are written.
bool IsUtf16Text(const std::wstring& text) {
  std::string scratch;
  return WstringToUtf8(text, scratch);
}

bool ArgsTextsWritable(const kel::child_ctrl::CefWnd_Args& args) {
  if (!IsUtf16Text(args.url) || !IsUtf16Text(args.def_title))
    return false;
  return !args.exit_showmsgbox ||
         (IsUtf16Text(args.exit_showmsgbox->title) && IsUtf16Text(args.exit_showmsgbox->context));
}

bool PageValuesWritable(const std::map<std::wstring, std::wstring>& values) {
  for (const auto& entry : values) {
    if (!IsUtf16Text(entry.first) || !IsUtf16Text(entry.second))
      return false;
  }
  return true;
}

const wchar_t* FlagText(bool value) {
  return value ? L"true" : L"false";
}

template <class T>
void ReadField(const wptree& tree, const wchar_t* key, T& field) {
  try {
    if (boost::optional<T> value = tree.get_optional<T>(key))
      field = *value;
  } catch (const std::exception&) {
    // a value that is no text of the type leaves the field as it was
  }
}

void ReadText(const wptree& tree, const wchar_t* key, std::wstring& field) {
  if (boost::optional<std::wstring> value = tree.get_optional<std::wstring>(key))
    field = ToUtf16Units(*value);
}

wptree ArgsTree(const kel::child_ctrl::CefWnd_Args& args, bool withPageValues) {
  wptree tree;
  tree.put(L"url", args.url);
  tree.put(L"wnd_size.x", std::to_wstring(args.wnd_size.x));
  tree.put(L"wnd_size.y", std::to_wstring(args.wnd_size.y));
  tree.put(L"wnd_pos.x", std::to_wstring(args.wnd_pos.x));
  tree.put(L"wnd_pos.y", std::to_wstring(args.wnd_pos.y));
  tree.put(L"wnd_type", std::to_wstring(args.wnd_type));
  tree.put(L"using_max", FlagText(args.using_max));
  tree.put(L"using_sizebox", FlagText(args.using_sizebox));
  tree.put(L"def_title", args.def_title);
  tree.put(L"using_page_title", FlagText(args.using_page_title));
  tree.put(L"using_full_screen", FlagText(args.using_full_screen));
  tree.put(L"using_esc_exit", FlagText(args.using_esc_exit));
  if (args.exit_showmsgbox) {
    tree.put(L"exit_showmsgbox.title", args.exit_showmsgbox->title);
    tree.put(L"exit_showmsgbox.context", args.exit_showmsgbox->context);
  }
  wptree values;
  if (withPageValues) {
    // Each key is one member as it is: a dot in it makes no nested object.
    for (const auto& entry : args.js_global_val)
      values.push_back(wptree::value_type(entry.first, wptree(entry.second)));
  }
  tree.put_child(L"js_global_val", values);
  return tree;
}

}  // namespace

std::vector<std::string> SplitNulStringsUtf8(const std::vector<char>& payload, size_t count) {
  std::vector<std::string> strings(count);
  size_t index = 0;
  size_t start = 0;
  for (size_t i = 0; i < payload.size() && index < count; ++i) {
    if (payload[i] != '\0')
      continue;
    strings[index++].assign(payload.data() + start, i - start);
    start = i + 1;
  }
  return strings;
}

std::vector<std::wstring> SplitNulStrings(const std::vector<char>& payload, size_t count) {
  std::vector<std::wstring> strings(count);
  std::vector<std::string> narrow = SplitNulStringsUtf8(payload, count);
  for (size_t i = 0; i < count; ++i)
    Utf8ToWstring(narrow[i], strings[i]);  // one that does not convert stays empty
  return strings;
}

bool JoinNulStrings(const std::vector<std::wstring>& strings, std::vector<char>& out) {
  std::vector<char> bytes;
  for (const std::wstring& text : strings) {
    std::string utf8;
    if (!WstringToUtf8(text, utf8))
      return false;
    bytes.insert(bytes.end(), utf8.begin(), utf8.end());
    bytes.push_back('\0');
  }
  out.swap(bytes);
  return true;
}

int ParseDecimalId(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1)
      value = static_cast<long long>(INT_MAX) + 1;  // saturate; the rest cannot lower it
  }
  if (negative)
    return static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

bool WriteWndArgs(const kel::child_ctrl::CefWnd_Args& args, std::string& out) {
  if (!ArgsTextsWritable(args))
    return false;
  // A page value or key that is no UTF-16 text, or a map the writer refuses, costs only
  // the page values.
  if (PageValuesWritable(args.js_global_val) && WriteTree(ArgsTree(args, true), out))
    return true;
  return WriteTree(ArgsTree(args, false), out);
}

bool ReadWndArgs(const std::vector<char>& payload, kel::child_ctrl::CefWnd_Args& args) {
  wptree tree;
  if (!ParseTree(payload, tree))
    return false;
  ReadText(tree, L"url", args.url);
  ReadField(tree, L"wnd_size.x", args.wnd_size.x);
  ReadField(tree, L"wnd_size.y", args.wnd_size.y);
  ReadField(tree, L"wnd_pos.x", args.wnd_pos.x);
  ReadField(tree, L"wnd_pos.y", args.wnd_pos.y);
  ReadField(tree, L"wnd_type", args.wnd_type);
  ReadText(tree, L"def_title", args.def_title);
  ReadField(tree, L"using_max", args.using_max);
  ReadField(tree, L"using_sizebox", args.using_sizebox);
  ReadField(tree, L"using_page_title", args.using_page_title);
  ReadField(tree, L"using_full_screen", args.using_full_screen);
  ReadField(tree, L"using_esc_exit", args.using_esc_exit);
  if (auto box = tree.get_child_optional(L"exit_showmsgbox")) {
    kel::child_ctrl::CefWnd_MsgBox exitBox;
    ReadText(*box, L"title", exitBox.title);
    ReadText(*box, L"context", exitBox.context);
    args.exit_showmsgbox = exitBox;
  }
  if (auto values = tree.get_child_optional(L"js_global_val")) {
    for (const auto& member : *values) {
      std::wstring text = member.second.empty() ? ToUtf16Units(member.second.data()) : L"";
      args.js_global_val.emplace(ToUtf16Units(member.first), std::move(text));
    }
  }
  return true;
}

bool WriteMsgBoxRequest(const MsgBoxRequest& request, std::string& out) {
  if (!IsUtf16Text(request.title) || !IsUtf16Text(request.context))
    return false;
  wptree tree;
  tree.put(L"title", request.title);
  tree.put(L"context", request.context);
  tree.put(L"cb_id", std::to_wstring(request.cb_id));
  return WriteTree(tree, out);
}

bool ReadMsgBoxRequest(const std::vector<char>& payload, MsgBoxRequest& request) {
  wptree tree;
  if (!ParseTree(payload, tree))
    return false;
  ReadText(tree, L"title", request.title);
  ReadText(tree, L"context", request.context);
  ReadField(tree, L"cb_id", request.cb_id);
  return true;
}

std::vector<char> EncodeMsgBoxResult(int32_t result, int32_t cb_id) {
  std::vector<char> bytes(8);
  const uint32_t words[2] = {static_cast<uint32_t>(result), static_cast<uint32_t>(cb_id)};
  for (int w = 0; w < 2; ++w) {
    for (int b = 0; b < 4; ++b)
      bytes[static_cast<size_t>(w * 4 + b)] = static_cast<char>((words[w] >> (8 * b)) & 0xFF);
  }
  return bytes;
}

bool DecodeMsgBoxResult(const std::vector<char>& payload, int32_t& result, int32_t& cb_id) {
  if (payload.size() < 8)
    return false;
  uint32_t words[2] = {0, 0};
  for (int w = 0; w < 2; ++w) {
    for (int b = 0; b < 4; ++b) {
      words[w] |=
          static_cast<uint32_t>(static_cast<unsigned char>(payload[static_cast<size_t>(w * 4 + b)]))
          << (8 * b);
    }
  }
  result = static_cast<int32_t>(words[0]);
  cb_id = static_cast<int32_t>(words[1]);
  return true;
}

}  // namespace kel::ipc
