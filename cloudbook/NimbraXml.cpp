// The address book's XML writer (NimbraXml.h).
#include "cloudbook/NimbraXml.h"

#include <cstring>
#include <string>

// Writes XML elements by appending to the caller's string, using its length as the only
// bookkeeping. Open answers the position where the element starts, and Close compares that mark
// with the present length to see whether anything was written inside. Elements may be nested as
// long as each is closed with its own name and mark, innermost first. Text and the list methods
// are built from this pair, and texts pass through AppendEscaped.
size_t NimbraXmlWriter::Open(const char* name) {
  const size_t mark = out_.size();
  out_ += '<';
  out_ += name;
  out_ += '>';
  return mark;
}

void NimbraXmlWriter::Close(const char* name, size_t mark) {
  // The opening tag is the name plus two brackets. With mark 10 and the name "tel" a length of 15
  // means nothing followed, so the string is cut back to 10 and "<tel />" written.
  if (out_.size() == mark + std::strlen(name) + 2) {
    out_.resize(mark);
    out_ += '<';
    out_ += name;
    out_ += " />";
    return;
  }
  out_ += "</";
  out_ += name;
  out_ += '>';
}

void NimbraXmlWriter::Text(const char* name, const std::string& text) {
  const size_t mark = Open(name);
  AppendEscaped(out_, text);
  Close(name, mark);
}

void NimbraXmlWriter::TextIfAny(const char* name, const std::string& text) {
  if (!text.empty())
    Text(name, text);
}

void NimbraXmlWriter::PairList(const char* name, const NimbraTagValueList& list) {
  const size_t mark = Open(name);
  for (const auto& pair : list) {
    // A list whose pairs are all skipped leaves the element empty, and Close then shortens it.
    if (!pair.second.empty() && IsElementName(pair.first))
      Text(pair.first.c_str(), pair.second);
  }
  Close(name, mark);
}

void NimbraXmlWriter::PairListIfAny(const char* name, const NimbraTagValueList& list) {
  if (!list.empty())
    PairList(name, list);
}

void NimbraXmlWriter::SingleOrPlural(const char* single,
                                     const char* plural,
                                     const NimbraTagValueList& list) {
  if (list.empty())
    return;
  // A single entry loses its tag; only its value is written, even when that is empty.
  if (list.size() == 1)
    Text(single, list.front().second);
  else
    PairList(plural, list);
}

void NimbraXmlWriter::AppendEscaped(std::string& out, const std::string& text) {
  // The five markup characters go as their entities, as the toolkit's stream writer
  // writes them. A reader drops a text of blanks alone and turns a CR into a line feed:
  // such characters go as character references, so every text reads back as written.
  const bool blanksOnly = text.find_first_not_of(" \t\n\r") == std::string::npos;
  // The common case is copied whole. An empty text counts as blanks only, but the loop below then
  // has nothing to do.
  if (!blanksOnly && text.find_first_of("&\"'<>\r") == std::string::npos) {
    out += text;
    return;
  }
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case ' ':
      case '\t':
      case '\n':
        // A text of one space becomes "&#32;", while the space in "a b" is kept as it is.
        if (blanksOnly)
          out += "&#" + std::to_string(static_cast<int>(c)) + ";";
        else
          out += c;
        break;
      default:
        out += c;
    }
  }
}

// Bytes from 0x80 up are accepted at any place, so UTF-8 names pass; "a1" passes, "1a" doesn't.
bool NimbraXmlWriter::IsElementName(const std::string& name) {
  if (name.empty())
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool start =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    const bool inside = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!start && !(i > 0 && inside))
      return false;
  }
  return true;
}

// An empty version passes. Bytes above 0x7e fail whether char is signed or not.
bool IsSendableAddrbookVersion(const std::string& version) {
  for (char c : version) {
    if (c < 0x20 || c > 0x7e)
      return false;
  }
  return true;
}
