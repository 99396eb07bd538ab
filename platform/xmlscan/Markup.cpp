// CMarkup over pugixml: the document is parsed whole; the position is three pugixml
// nodes (the level's parent, the current element, its current child).

#include "xmlscan/Markup.h"

#include <pugixml.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/control/Win32Control.h"
#include "win32/WinFile.h"

struct CMarkup::Impl {
  pugi::xml_document doc;
  pugi::xml_node parent;   // the current level's parent (the document at the top)
  pugi::xml_node current;  // the current element of the level; null: none yet
  pugi::xml_node child;    // the current child of `current`; null: none yet

  void Reset() {
    parent = doc;
    current = pugi::xml_node();
    child = pugi::xml_node();
  }
};

namespace {

// The next element after `from` (or the first child of `parent` when `from` is null)
// whose name is `name` (any name when empty).
pugi::xml_node NextElement(pugi::xml_node parent, pugi::xml_node from, const std::string& name) {
  pugi::xml_node node = from ? from.next_sibling() : parent.first_child();
  for (; node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element && (name.empty() || name == node.name()))
      return node;
  }
  return pugi::xml_node();
}

// The UTF-8 form of a wide text. Names and most values are ASCII, which is copied unit
// by unit; anything else goes through the full conversion.
std::string Utf8Of(const wchar_t* text) {
  const wchar_t* end = text;
  for (; *end; ++end) {
    if (static_cast<uint32_t>(*end) >= 0x80)
      return kel::win32::Utf16ToUtf8(text);
  }
  return std::string(text, end);
}

std::string NameOf(const wchar_t* name) {
  return name ? Utf8Of(name) : std::string();
}

// The element's character data and CDATA sections joined, in document order.
std::wstring TextOf(pugi::xml_node element) {
  if (!element)
    return std::wstring();
  std::string text;
  for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
      text += node.value();
  }
  return kel::win32::Utf8ToUtf16(text);
}

// The whole file; false when it cannot be opened or read, or is larger than `limit`.
bool ReadWholeFile(const wchar_t* path, size_t limit, std::vector<char>* bytes) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
            static_cast<unsigned long long>(size.QuadPart) <= limit;
  if (ok) {
    bytes->resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (ok && done < bytes->size()) {
      DWORD read = 0;
      ok = ReadFile(file, bytes->data() + done, static_cast<DWORD>(bytes->size() - done), &read,
                    nullptr) &&
           read > 0;
      done += read;
    }
  }
  CloseHandle(file);
  return ok;
}

}  // namespace

CMarkup::CMarkup() : impl_(new Impl) {
  impl_->Reset();
}

CMarkup::~CMarkup() = default;

bool CMarkup::Load(const wchar_t* path) {
  impl_->doc.reset();
  impl_->Reset();
  std::vector<char> bytes;
  if (!path || !ReadWholeFile(path, kMaxMarkupFileBytes, &bytes))
    return false;
  const pugi::xml_parse_result result =
      impl_->doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
  // pugixml takes several top elements as a fragment; a document has exactly one.
  int topElements = 0;
  for (pugi::xml_node node = impl_->doc.first_child(); node; node = node.next_sibling())
    topElements += node.type() == pugi::node_element ? 1 : 0;
  if (!result || topElements != 1) {
    impl_->doc.reset();
    impl_->Reset();
    return false;
  }
  impl_->Reset();
  return true;
}

bool CMarkup::FindElem(const wchar_t* name) {
  pugi::xml_node found = NextElement(impl_->parent, impl_->current, NameOf(name));
  if (!found)
    return false;
  impl_->current = found;
  impl_->child = pugi::xml_node();
  return true;
}

bool CMarkup::FindChildElem(const wchar_t* name) {
  if (!impl_->current && !FindElem())
    return false;
  pugi::xml_node found = NextElement(impl_->current, impl_->child, NameOf(name));
  if (!found)
    return false;
  impl_->child = found;
  return true;
}

bool CMarkup::IntoElem() {
  if (!impl_->current)
    return false;
  impl_->parent = impl_->current;
  impl_->current = impl_->child;
  impl_->child = pugi::xml_node();
  return true;
}

bool CMarkup::OutOfElem() {
  if (impl_->parent == impl_->doc)
    return false;
  impl_->child = impl_->current;
  impl_->current = impl_->parent;
  impl_->parent = impl_->parent.parent();
  return true;
}

std::wstring CMarkup::GetTagName() const {
  return impl_->current ? kel::win32::Utf8ToUtf16(impl_->current.name()) : std::wstring();
}

std::wstring CMarkup::GetData() const {
  return TextOf(impl_->current);
}

std::wstring CMarkup::GetChildData() const {
  return TextOf(impl_->child);
}

// Writing.

namespace {

bool IsNameStart(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L':' ||
         c >= 0x80;
}

// An XML name: a letter, "_", ":" or a non-ASCII unit first, then those, digits, "-"
// and ".".
bool IsXmlName(const wchar_t* name) {
  if (!name || !IsNameStart(name[0]))
    return false;
  for (const wchar_t* p = name + 1; *p; ++p) {
    if (!IsNameStart(*p) && !(*p >= L'0' && *p <= L'9') && *p != L'-' && *p != L'.')
      return false;
  }
  return true;
}

// Appends the text with the five entities, the runs between them in one piece each.
void AppendEscaped(std::string& out, const char* text) {
  const char* run = text;
  for (const char* p = text;; ++p) {
    const char* entity = nullptr;
    switch (*p) {
      case '\0':
        out.append(run, static_cast<size_t>(p - run));
        return;
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&apos;";
        break;
      default:
        continue;
    }
    out.append(run, static_cast<size_t>(p - run));
    out += entity;
    run = p + 1;
  }
}

void WriteNode(std::string& out, pugi::xml_node node) {
  switch (node.type()) {
    case pugi::node_declaration:
      out += "<?";
      out += node.name();
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        AppendEscaped(out, a.value());
        out += '"';
      }
      out += "?>";
      break;
    case pugi::node_element: {
      out += '<';
      out += node.name();
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        AppendEscaped(out, a.value());
        out += '"';
      }
      if (!node.first_child()) {
        out += "/>";
        break;
      }
      out += '>';
      for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        WriteNode(out, child);
      out += "</";
      out += node.name();
      out += '>';
      break;
    }
    case pugi::node_pcdata:
    case pugi::node_cdata:
      AppendEscaped(out, node.value());
      break;
    default:  // comments, processing instructions and doctype are not written
      break;
  }
}

int TopElements(const pugi::xml_document& doc) {
  int count = 0;
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling())
    count += node.type() == pugi::node_element ? 1 : 0;
  return count;
}

// Adds an element named `name` under `parent` after `after` (at the end when null),
// with `data` as its text when given.
pugi::xml_node AddElement(pugi::xml_node parent,
                          pugi::xml_node after,
                          const wchar_t* name,
                          const wchar_t* data) {
  pugi::xml_node added = after ? parent.insert_child_after(pugi::node_element, after)
                               : parent.append_child(pugi::node_element);
  if (!added)
    return added;
  added.set_name(Utf8Of(name).c_str());
  if (data && *data)
    added.append_child(pugi::node_pcdata).set_value(Utf8Of(data).c_str());
  return added;
}

}  // namespace

bool CMarkup::SetDoc(const wchar_t* text) {
  impl_->doc.reset();
  impl_->Reset();
  if (!text || !*text)
    return true;
  const std::string bytes = kel::win32::Utf16ToUtf8(text);
  if (bytes.size() > kMaxMarkupFileBytes) {
    impl_->doc.reset();
    impl_->Reset();
    return false;
  }
  const pugi::xml_parse_result result =
      impl_->doc.load_buffer(bytes.data(), bytes.size(),
                             pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
  // A declaration (or comments) alone is a document still to be written; text outside
  // any element is no document.
  bool parsed = result || result.status == pugi::status_no_document_element;
  for (pugi::xml_node node = impl_->doc.first_child(); parsed && node; node = node.next_sibling())
    parsed = node.type() != pugi::node_pcdata && node.type() != pugi::node_cdata;
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && bytes[first] != '<')
    parsed = false;
  if (!parsed || TopElements(impl_->doc) > 1) {
    impl_->doc.reset();
    impl_->Reset();
    return false;
  }
  impl_->Reset();
  return true;
}

std::wstring CMarkup::GetAttrib(const wchar_t* name) const {
  if (!impl_->current || !name)
    return std::wstring();
  pugi::xml_attribute attribute = impl_->current.attribute(NameOf(name).c_str());
  return attribute ? kel::win32::Utf8ToUtf16(attribute.value()) : std::wstring();
}

std::wstring CMarkup::GetDoc() const {
  std::string out;
  out.reserve(256);
  for (pugi::xml_node node = impl_->doc.first_child(); node; node = node.next_sibling())
    WriteNode(out, node);
  return kel::win32::Utf8ToUtf16(out);
}

bool CMarkup::AddElem(const wchar_t* name, const wchar_t* data) {
  if (!IsXmlName(name))
    return false;
  if (impl_->parent == impl_->doc && TopElements(impl_->doc) > 0)
    return false;
  pugi::xml_node added = AddElement(impl_->parent, impl_->current, name, data);
  if (!added)
    return false;
  impl_->current = added;
  impl_->child = pugi::xml_node();
  return true;
}

bool CMarkup::AddChildElem(const wchar_t* name, const wchar_t* data) {
  if (!IsXmlName(name) || !impl_->current)
    return false;
  pugi::xml_node added = AddElement(impl_->current, impl_->child, name, data);
  if (!added)
    return false;
  impl_->child = added;
  return true;
}

bool CMarkup::SetAttrib(const wchar_t* name, const wchar_t* value) {
  if (!impl_->current || !IsXmlName(name))
    return false;
  const std::string attributeName = NameOf(name);
  pugi::xml_attribute attribute = impl_->current.attribute(attributeName.c_str());
  if (!attribute)
    attribute = impl_->current.append_attribute(attributeName.c_str());
  return attribute.set_value(value ? Utf8Of(value).c_str() : "");
}
