// Layouts: XML files beside the library ("uikernel/<name>.xml") holding one root object
// inside <layout>, its nested elements being the children:
//   <layout><Window id="..." rect="l,t,r,b" visible="1" zorder="0" config="0"> ...
// Kinds: Window (a layout's root; IWindowBase), Panel (IPanel), Object, Button (UI::IButton),
// Label (UI::ILabel), RichText (UI::IRichText; links="id,id": its links),
// WindowHost (IWindowHost), SplitterBar (ISplitterBar; leftoffset="n"),
// CirclePortraitButton (UI::ICirclePortraitButton), ListCtrl
// (iteminfo="leftside": side-bar item records; iteminfo="uiconfig": UI configuration
// window item records), LeftSideAppPluginList, RolodeskList, RcsBuddyinList,
// RecentContactList (UI::IRecentContactList)
// (lists: itemheight="n"). Every object is a container. "rect" is relative to the parent.
// The image list "uikernel/images.xml": <images><image name="..." width="" height=""/>.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

#include "platform/uikernel/Kernel.h"
#include "toolkit/TextConv.h"

namespace uik {

namespace {

// The root is built at depth 0, so 65 nested levels pass and the 66th is refused. BuildNode calls
// itself once per level, and this bounds the stack it uses.
constexpr int kMaxDepth = 64;

}  // namespace

bool ParseInt(const char* text, int* out) {
  // Without this test an empty string would pass as 0, because strtol would stop at once on the
  // terminator.
  if (!text || !*text)
    return false;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be used up: "12" and "-3" pass, "12px" and "0x10" do not. On failure *out
  // keeps its value.
  if (*end || value < INT32_MIN || value > INT32_MAX)
    return false;
  *out = static_cast<int>(value);
  return true;
}

bool ParseRect(const char* text, RECT* rect) {
  int values[4] = {};
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    // No digits leave end at p, as in "1,,3,4". The range also catches numbers too large for long,
    // which strtol clamps to its limits.
    if (end == p || value < -1000000 || value > 1000000)
      return false;
    values[i] = static_cast<int>(value);
    p = end;
    // A comma must follow each of the first three numbers, and after the fourth the text must end:
    // "0,0,200,40" passes, while "0,0,200" and "0,0,200,40," fail. The rectangle is written only
    // after all of that holds.
    if (i < 3) {
      if (*p != ',')
        return false;
      ++p;
    }
  }
  if (*p)
    return false;
  *rect = RECT{values[0], values[1], values[2], values[3]};
  return true;
}

namespace {

// Builds the element's node, applies the common attributes, then recurses into its children. Any
// failure returns null with the reason in *error, and the unique_ptrs free whatever part of the
// tree was already built.
std::unique_ptr<Node> BuildNode(const pugi::xml_node& element, int depth, std::string* error) {
  if (depth > kMaxDepth) {
    *error = "layout nested too deeply";
    return nullptr;
  }
  std::map<std::string, std::string> attributes;
  for (const pugi::xml_attribute& attribute : element.attributes())
    attributes[attribute.name()] = attribute.value();
  const std::string kind = element.name();
  const std::wstring id = Utf8ToWide(element.attribute("id").value());
  // Built-in kinds are tried first, so a registered control is only looked for when MakeNode does
  // not know the kind.
  std::unique_ptr<Node> node = MakeNode(kind, id, attributes);
  if (!node) {
    node = MakeControlNode(kind, id, attributes, error);
    if (!node)
      return nullptr;
  }
  // Attributes not named here raise no error, since the kind's own ones were already handed to
  // MakeNode or MakeControlNode. The map is sorted, so with several bad values the error names the
  // first alphabetically.
  for (const auto& entry : attributes) {
    const std::string& name = entry.first;
    const char* value = entry.second.c_str();
    bool ok = true;
    if (name == "rect") {
      ok = ParseRect(value, &node->rect);
    } else if (name == "visible") {
      int visible = 0;
      ok = ParseInt(value, &visible);
      node->selfVisible = visible != 0;
    } else if (name == "zorder") {
      ok = ParseInt(value, &node->zorder);
    } else if (name == "config") {
      ok = ParseInt(value, &node->configFlags);
    }
    if (!ok) {
      *error = "bad " + name + " \"" + entry.second + "\" on <" + kind + ">";
      return nullptr;
    }
  }
  for (const pugi::xml_node& child : element.children()) {
    // Text and comments between the elements are skipped.
    if (child.type() != pugi::node_element)
      continue;
    std::unique_ptr<Node> childNode = BuildNode(child, depth + 1, error);
    if (!childNode)
      return nullptr;
    node->AppendChild(std::move(childNode));
  }
  return node;
}

bool ReadFile(const std::string& path, std::string* text) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return false;
  char buffer[4096];
  size_t read = 0;
  // Appends, so the caller passes an empty string.
  while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text->append(buffer, read);
  std::fclose(file);
  return true;
}

// Layout names are plain names: no folders, nothing hidden.
bool IsPlainName(const std::wstring& name) {
  // The leading dot test refuses ".." as well as hidden files. The name becomes part of a path, so
  // separators are refused too: "main.small" passes, "sub/main" does not.
  if (name.empty() || name.size() > 128 || name[0] == L'.')
    return false;
  for (wchar_t c : name) {
    if (c == L'/' || c == L'\\' || c < 0x20)
      return false;
  }
  return true;
}

}  // namespace

std::string LayoutDirectory() {
  Dl_info info{};
  // The address of this function leads to the library that contains it, so the folder does not
  // depend on the working directory: "/opt/app/libx.so" gives "/opt/app/uikernel". Only when the
  // lookup fails is a relative path used.
  if (!dladdr(reinterpret_cast<void*>(&LayoutDirectory), &info) || !info.dli_fname)
    return "uikernel";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/uikernel";
}

namespace {

std::unique_ptr<Node> ParseLayout(const std::wstring& name, std::string* error) {
  Kernel& kernel = Kernel::Get();
  std::string text;
  auto replaced = kernel.layoutTexts.find(name);
  // A text set through SetLayoutText wins over the file, and its name need not be a plain one.
  if (replaced != kernel.layoutTexts.end()) {
    text = replaced->second;
  } else if (!IsPlainName(name) ||
             !ReadFile(LayoutDirectory() + "/" + WideToUtf8(name.c_str()) + ".xml", &text)) {
    *error = "no layout \"" + WideToUtf8(name.c_str()) + "\"";
    return nullptr;
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  if (!parsed) {
    *error = std::string("layout does not parse: ") + parsed.description();
    return nullptr;
  }
  pugi::xml_node layout = document.child("layout");
  pugi::xml_node rootElement;
  // Counts elements only, so comments beside the root object do no harm. A missing <layout> gives
  // an empty handle with no children, which the test below also covers.
  int elements = 0;
  for (const pugi::xml_node& child : layout.children()) {
    if (child.type() == pugi::node_element) {
      rootElement = child;
      ++elements;
    }
  }
  if (!layout || elements != 1) {
    *error = "a layout holds one <layout> element with one root object";
    return nullptr;
  }
  // BuildNode copies names and values into its own strings, so the document may go when this
  // returns.
  return BuildNode(rootElement, 0, error);
}

}  // namespace

std::unique_ptr<Node> BuildLayout(const std::wstring& name, std::string* error) {
  // Clearing first keeps a message from an earlier build out of this one; the outcome is then
  // stored for LastLayoutError.
  error->clear();
  std::unique_ptr<Node> root = ParseLayout(name, error);
  Kernel::Get().lastLayoutError = *error;
  return root;
}

// ---- images

namespace {

class Image : public UI::IDUIImageBase {
 public:
  Image(std::wstring name, int width, int height)
      : name_(std::move(name)), width_(width), height_(height) {}
  const wchar_t* GetName() override { return name_.c_str(); }
  int GetWidth() override { return width_; }
  int GetHeight() override { return height_; }

 private:
  std::wstring name_;
  int width_;
  int height_;
};

}  // namespace

UI::IDUIImageBase* FindImage(const std::wstring& name) {
  // Loaded once; the images live as long as the process.
  static std::map<std::wstring, std::unique_ptr<Image>>* images = [] {
    // The table is never deleted, so pointers handed out stay valid. If images.xml cannot be
    // loaded, it stays empty for the life of the process. When a name occurs twice the later entry
    // wins, and a missing width or height reads as 0.
    auto* table = new std::map<std::wstring, std::unique_ptr<Image>>;
    pugi::xml_document document;
    if (document.load_file((LayoutDirectory() + "/images.xml").c_str())) {
      for (const pugi::xml_node& image : document.child("images").children("image")) {
        const std::wstring imageName = Utf8ToWide(image.attribute("name").value());
        if (!imageName.empty())
          (*table)[imageName] = std::make_unique<Image>(
              imageName, image.attribute("width").as_int(), image.attribute("height").as_int());
      }
    }
    return table;
  }();
  auto found = images->find(name);
  return found == images->end() ? nullptr : found->second.get();
}

}  // namespace uik
