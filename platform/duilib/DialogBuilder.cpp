// The layout builder (duilib/UIlib.h): layout XML into a control tree, with pugixml.
#include <cwchar>
#include <string>

#include <pugixml.hpp>

#include "duilib/UIlib.h"
#include "toolkit/TextConv.h"

namespace DuiLib {
namespace {

// Turns layout XML into a tree of controls. Create parses the text, copies the settings of a
// Window element and its fonts to the manager, and passes the first remaining child element to
// Build. Build makes a control, sets its attributes and recurses into its children, taking classes
// it does not know from the callback. The finished tree belongs to the caller and has no manager
// until it is attached to one.
std::wstring Wide(const char* utf8) {
  return Utf8ToWide(utf8 ? utf8 : "");
}

// Needs the comma directly after the first number: "800,600" gives 800 and 600, while "800" or
// "800 ,600" gives false. On false *a may already be overwritten, so callers use the values only
// on true.
bool ParsePair(const wchar_t* text, long* a, long* b) {
  wchar_t* end = nullptr;
  *a = std::wcstol(text, &end, 10);
  if (end == text || *end != L',')
    return false;
  *b = std::wcstol(end + 1, nullptr, 10);
  return true;
}

// Missing parts stay 0, so an absent attribute, which arrives as empty text, gives an all-zero
// rectangle.
RECT ParseRect(const std::wstring& text) {
  long parts[4] = {0, 0, 0, 0};
  const wchar_t* at = text.c_str();
  for (int i = 0; i < 4 && *at; ++i) {
    wchar_t* end = nullptr;
    parts[i] = std::wcstol(at, &end, 10);
    if (end == at)
      break;
    at = end;
    while (*at == L',' || *at == L' ')
      ++at;
  }
  return RECT{static_cast<LONG>(parts[0]), static_cast<LONG>(parts[1]), static_cast<LONG>(parts[2]),
              static_cast<LONG>(parts[3])};
}

// Names are matched exactly, including case. Null means "not built in" and lets Build ask the
// callback.
CControlUI* MakeBuiltIn(const std::string& name) {
  if (name == "VerticalLayout")
    return new CVerticalLayoutUI;
  if (name == "HorizontalLayout")
    return new CHorizontalLayoutUI;
  if (name == "Container")
    return new CContainerUI;
  if (name == "Control")
    return new CControlUI;
  if (name == "Label")
    return new CLabelUI;
  if (name == "Text")
    return new CTextUI;
  if (name == "Button")
    return new CButtonUI;
  return nullptr;
}

// Depth guard: layouts nest a few levels; a document nested deeper than this is refused.
constexpr int kMaxDepth = 64;

CControlUI* Build(const pugi::xml_node& node, IDialogBuilderCallback* callback, int depth) {
  // The root is depth 0, so depth 64 is still built and 65 is not. Only the branch that is too
  // deep is dropped; its siblings stay.
  if (depth > kMaxDepth)
    return nullptr;
  std::string name = node.name();
  CControlUI* control = MakeBuiltIn(name);
  // The callback is asked only after the built-in names, so it cannot replace one of them.
  if (!control && callback) {
    std::wstring wide = Wide(name.c_str());
    control = callback->CreateControl(wide.c_str());
  }
  // An element of unknown class is dropped together with its children.
  if (!control)
    return nullptr;
  for (pugi::xml_attribute attribute : node.attributes()) {
    std::wstring key = Wide(attribute.name());
    std::wstring value = Wide(attribute.value());
    control->SetAttribute(key.c_str(), value.c_str());
  }
  // Children of a control that is not a container are ignored.
  if (auto* container = dynamic_cast<CContainerUI*>(control)) {
    for (pugi::xml_node child : node.children()) {
      // Text between the tags is a node too, and must not be taken for a control.
      if (child.type() != pugi::node_element)
        continue;
      // A child that could not be made is skipped and the rest of the layout still loads. Add
      // takes over the ownership.
      if (CControlUI* made = Build(child, callback, depth + 1))
        container->Add(made);
    }
  }
  return control;
}

}  // namespace

CControlUI* CDialogBuilder::Create(const std::string& xml,
                                   IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
    return nullptr;
  pugi::xml_node window = document.document_element();
  if (!window)
    return nullptr;
  pugi::xml_node first = window;
  // A document whose root is not Window is accepted: the root element itself then becomes the
  // control tree.
  if (std::string(window.name()) == "Window") {
    if (manager) {
      long a = 0, b = 0;
      // A missing or malformed size leaves the manager's own value in place, unlike caption and
      // sizebox below, which are set to zeros.
      if (ParsePair(Wide(window.attribute("size").value()).c_str(), &a, &b))
        manager->SetInitSize(static_cast<int>(a), static_cast<int>(b));
      manager->SetCaptionRect(ParseRect(Wide(window.attribute("caption").value())));
      manager->SetSizeBox(ParseRect(Wide(window.attribute("sizebox").value())));
      if (ParsePair(Wide(window.attribute("roundcorner").value()).c_str(), &a, &b))
        manager->SetRoundCorner(static_cast<int>(a), static_cast<int>(b));
      for (pugi::xml_node font : window.children("Font")) {
        CPaintManagerUI::Font made;
        made.face = Wide(font.attribute("name").value());
        made.size = font.attribute("size").as_int();
        made.textColor = static_cast<DWORD>(
            std::wcstoul(Wide(font.attribute("textcolor").value()).c_str(), nullptr, 0));
        manager->AddFont(made);
      }
    }
    // Cleared so that a Window holding nothing but fonts is noticed below, rather than built as a
    // control itself.
    first = pugi::xml_node();
    for (pugi::xml_node child : window.children()) {
      if (child.type() == pugi::node_element && std::string(child.name()) != "Font") {
        first = child;
        break;
      }
    }
    if (!first)
      return nullptr;
  }
  return Build(first, callback, 0);
}

}  // namespace DuiLib
