// Controls of the window toolkit's stand-in (duilib/UIlib.h): state only, nothing painted.
#include <cwchar>
#include <cwctype>
#include <string>

#include "duilib/UIlib.h"

namespace DuiLib {
namespace {

// Holds the state of the toolkit's controls and turns layout attributes into that state. Attribute
// text enters through SetAttribute, is kept as written, and is then parsed by the helpers here and
// handed to the matching setter, which asks for a repaint. Containers own their children and pass
// the manager and parent pointers down to them, so a finished tree can be attached in one call. A
// button's Activate goes the other way and reports a click to the manager, which tells its
// notifiers.
bool IsTrue(const wchar_t* value) {
  return value && std::wcscmp(value, L"true") == 0;
}

// "l,t,r,b" (missing parts 0).
RECT ParseRect(const wchar_t* value) {
  long parts[4] = {0, 0, 0, 0};
  const wchar_t* at = value;
  for (int i = 0; i < 4 && at && *at; ++i) {
    wchar_t* end = nullptr;
    parts[i] = std::wcstol(at, &end, 10);
    // A part that is not a number ends the parse and the rest stay 0: "5,x,7" gives 5,0,0,0, and
    // "10,20" gives 10,20,0,0.
    if (end == at)
      break;
    at = end;
    while (*at == L',' || *at == L' ')
      ++at;
  }
  return RECT{static_cast<LONG>(parts[0]), static_cast<LONG>(parts[1]), static_cast<LONG>(parts[2]),
              static_cast<LONG>(parts[3])};
}

// "#AARRGGBB", "0xAARRGGBB" or decimal.
DWORD ParseColor(const wchar_t* value) {
  if (!value)
    return 0;
  const wchar_t* at = value;
  // wcstoul would stop at the '#', so it is skipped and base 16 is given: "#FF102030" becomes
  // 0xFF102030.
  if (*at == L'#')
    return static_cast<DWORD>(std::wcstoul(at + 1, nullptr, 16));
  // Base 0 lets the prefix choose the radix, so "0x10" reads as 16 and "10" as 10.
  return static_cast<DWORD>(std::wcstoul(at, nullptr, 0));
}

}  // namespace

void CEventSource::operator+=(std::function<bool(void*)> subscriber) {
  // Calling an empty std::function throws, so empty ones are kept out of the list here.
  if (subscriber)
    subscribers_.push_back(std::move(subscriber));
}

bool CEventSource::operator()(void* param) const {
  bool all = true;
  // A copy: a subscriber may subscribe further ones.
  std::vector<std::function<bool(void*)>> now = subscribers_;
  // The subscriber stands left of the &&, so a false from one does not stop the later ones from
  // running. The result is true when all agree, and also when there are none.
  for (const auto& subscriber : now)
    all = subscriber(param) && all;
  return all;
}

CControlUI::CControlUI() = default;
CControlUI::~CControlUI() = default;

CDuiString CControlUI::GetClass() const {
  return L"Control";
}
CDuiString CControlUI::GetName() const {
  return name_;
}
void CControlUI::SetName(const CDuiString& name) {
  name_ = name;
}
// Both pointers are borrowed: the control does not delete them.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  manager_ = manager;
  parent_ = parent;
}
void CControlUI::SetVisible(bool visible) {
  if (visible_ != visible)
    Invalidate();
  visible_ = visible;
}
void CControlUI::SetEnabled(bool enabled) {
  if (enabled_ != enabled)
    Invalidate();
  enabled_ = enabled;
}
void CControlUI::SetText(const CDuiString& text) {
  text_ = text;
  Invalidate();
}
void CControlUI::SetFixedWidth(int width) {
  fixedWidth_ = width < 0 ? 0 : width;
  Invalidate();
}
void CControlUI::SetFixedHeight(int height) {
  fixedHeight_ = height < 0 ? 0 : height;
  Invalidate();
}
void CControlUI::SetBkColor(DWORD color) {
  bkColor_ = color;
  Invalidate();
}
void CControlUI::SetPos(RECT rc) {
  pos_ = rc;
  Invalidate();
  // Comes after pos_ is stored, so whatever OnSize runs reads the new rectangle.
  OnSize(this);
}

void CControlUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (!name)
    return;
  std::wstring key(name);
  std::wstring text(value ? value : L"");
  // The raw text is stored before the name is matched, so GetAttribute also answers for names with
  // no setter below. A null value is stored as empty text.
  attributes_[key] = text;
  if (key == L"name")
    SetName(text);
  else if (key == L"text")
    SetText(text);
  else if (key == L"visible")
    SetVisible(IsTrue(value));
  else if (key == L"enabled")
    SetEnabled(IsTrue(value));
  else if (key == L"width")
    SetFixedWidth(static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)));
  else if (key == L"height")
    SetFixedHeight(static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)));
  else if (key == L"bkcolor")
    SetBkColor(ParseColor(value));
  else if (key == L"float")
    float_ = IsTrue(value);
  else if (key == L"pos")
    pos_ = ParseRect(value);
}

// Returns the text last given to SetAttribute, not the live state: a direct SetVisible call leaves
// "visible" as it was. A missing attribute and an empty one both come back empty.
CDuiString CControlUI::GetAttribute(const wchar_t* name) const {
  auto found = attributes_.find(name ? name : L"");
  return found == attributes_.end() ? CDuiString() : found->second;
}

bool CControlUI::Activate() {
  return IsVisible() && IsEnabled();
}

// The container owns what Add accepted; deleting it deletes the whole subtree.
CContainerUI::~CContainerUI() {
  for (CControlUI* item : items_)
    delete item;
}
CDuiString CContainerUI::GetClass() const {
  return L"Container";
}
// Recurses through nested containers. The builder adds children while no manager is set, so this
// later pass is what gives them one.
void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  CControlUI::SetManager(manager, parent);
  for (CControlUI* item : items_)
    item->SetManager(manager, this);
}
void CContainerUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  CControlUI::SetAttribute(name, value);
  if (name && std::wcscmp(name, L"inset") == 0)
    inset_ = ParseRect(value);
}
// Takes ownership of the control, and gives it whatever manager the container has at that moment,
// which may be none.
bool CContainerUI::Add(CControlUI* control) {
  if (!control)
    return false;
  items_.push_back(control);
  control->SetManager(GetManager(), this);
  return true;
}
CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount())
    return nullptr;
  return items_[static_cast<size_t>(index)];
}
void CContainerUI::SetInset(RECT inset) {
  inset_ = inset;
  Invalidate();
}

CDuiString CVerticalLayoutUI::GetClass() const {
  return L"VerticalLayout";
}
CDuiString CHorizontalLayoutUI::GetClass() const {
  return L"HorizontalLayout";
}
CDuiString CLabelUI::GetClass() const {
  return L"Label";
}
CDuiString CTextUI::GetClass() const {
  return L"Text";
}
CDuiString CButtonUI::GetClass() const {
  return L"Button";
}
// The click is sent synchronously, so the notifiers have run by the time this returns. Without a
// manager it still returns true, but no one is told.
bool CButtonUI::Activate() {
  if (!CControlUI::Activate())
    return false;
  if (GetManager())
    GetManager()->SendNotify(this, L"click");
  return true;
}

}  // namespace DuiLib
