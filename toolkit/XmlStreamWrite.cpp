#include "toolkit/XmlStreamWrite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "toolkit/AsciiCase.h"

#include "xmlscan/Xmlscan.h"

namespace {

const size_t kMaxPartLength = 64;

// The room an element's first attribute or child makes for its kind.
const size_t kFirstRoom = 2;

// Below this many children a part is looked up by walking them.
const size_t kIndexFrom = 16;

// FNV-1a of the name with A-Z folded, so names equal without regard to ASCII case hash
// alike; no folded copy is made.
uint32_t FoldedHash(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(AsciiToLower(c));
    hash *= 1099511628211ull;
  }
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// What each byte becomes in attribute values and text: itself, or one of the five
// entities.
struct EscapeTable {
  char text[256][8];
  unsigned char length[256];
};

constexpr EscapeTable MakeEscapeTable() {
  EscapeTable table{};
  for (int c = 0; c < 256; ++c) {
    table.text[c][0] = static_cast<char>(c);
    table.length[c] = 1;
  }
  struct Entity {
    char c;
    const char* text;
  };
  const Entity entities[] = {
      {'"', "&quot;"}, {'&', "&amp;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"}};
  for (const Entity& entity : entities) {
    const auto c = static_cast<unsigned char>(entity.c);
    unsigned char n = 0;
    for (; entity.text[n]; ++n)
      table.text[c][n] = entity.text[n];
    table.length[c] = n;
  }
  return table;
}

constexpr EscapeTable kEscapes = MakeEscapeTable();

}  // namespace

// Where AppendXml writes: the caller's string, sized once to the exact length of the
// text (counted over the tree first, so nothing is copied as it grows) plus a few bytes
// of room for the whole table entries of the escapes, then cut to the text when done.
class CNode::Output {
 public:
  Output(std::string& text, size_t length) : text_(text) {
    text_.clear();
    text_.resize(length + sizeof(kEscapes.text[0]));
    at_ = &text_[0];
  }
  ~Output() { text_.resize(static_cast<size_t>(at_ - text_.data())); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The length of `bytes` with the five entities.
  static size_t EscapedLength(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t length = 0;
    for (size_t i = 0, size = bytes.size(); i < size; ++i)
      length += kEscapes.length[data[i]];
    return length;
  }

  void Put(char c) { *at_++ = c; }
  void Put(const char* bytes, size_t length) {
    std::memcpy(at_, bytes, length);
    at_ += length;
  }
  void Put(const std::string& bytes) { Put(bytes.data(), bytes.size()); }
  // `bytes` with the five entities: every byte is written as its whole table entry,
  // without a branch; the entry's bytes past its length are overwritten next (the room
  // past the end takes the last one).
  void PutEscaped(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    char* out = at_;
    for (size_t i = 0, size = bytes.size(); i < size; ++i) {
      std::memcpy(out, kEscapes.text[data[i]], sizeof(kEscapes.text[0]));
      out += kEscapes.length[data[i]];
    }
    at_ = out;
  }

 private:
  std::string& text_;
  char* at_;
};

// The lookup state of an element with many children: the last answer, and the first
// child of each name (A-Z folded) in an open-addressed table of the names' hashes and
// the children's positions. Names are compared in the children themselves, so no key
// strings are kept. The element's first lookup walks the children; the table is built
// when a later one asks for another name.
//
// The state holds for the list as it was at the last lookup (`seen` children, `last`
// the child at seen - 1 then): a list changed other than by appending is seen and the
// state made again. Children appended since stand after every answer, so they change
// none; the table takes them in before it is read.
struct CNode::ChildIndex {
  struct Slot {
    uint32_t hash;
    uint32_t position;  // the child's position + 1; 0: a free slot
  };
  static constexpr size_t kFirstSlots = 2 * kIndexFrom;

  // Adds the child at `position` unless an earlier child has the same name.
  void Add(const std::vector<std::unique_ptr<CNode>>& children, size_t position) {
    const CNode* child = children[position].get();
    if (!child)
      return;
    if (2 * (used + 1) > slots.size())
      Grow();
    const uint32_t hash = FoldedHash(child->name);
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots[i];
      if (slot.position == 0) {
        slot = {hash, static_cast<uint32_t>(position + 1)};
        ++used;
        return;
      }
      if (slot.hash == hash) {
        const CNode* earlier = children[slot.position - 1].get();
        if (earlier && AsciiEqualsIgnoreCase(earlier->name, child->name))
          return;
      }
    }
  }

  // The position of the first child named `part`, or kNone. `stale` is set when a
  // child the table holds under the same hash no longer has a name it could be held
  // there for (it was replaced or renamed), so the answer may be out of date.
  size_t Find(const std::vector<std::unique_ptr<CNode>>& children,
              std::string_view part,
              bool& stale) const {
    if (slots.empty())
      return kNone;
    const uint32_t hash = FoldedHash(part);
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask; slots[i].position != 0; i = (i + 1) & mask) {
      if (slots[i].hash != hash)
        continue;
      const size_t position = slots[i].position - 1;
      const CNode* child = children[position].get();
      if (child && AsciiEqualsIgnoreCase(child->name, part))
        return position;
      stale = true;
    }
    return kNone;
  }

  void Clear() {
    slots.clear();
    used = 0;
    covered = 0;
    walked = false;
    hit = kNone;
  }

  static constexpr size_t kNone = SIZE_MAX;
  std::vector<Slot> slots;  // empty, or a power of two at most half in use
  size_t used = 0;
  size_t covered = 0;  // children [0, covered) are in the table
  size_t seen = 0;
  const CNode* last = nullptr;
  bool walked = false;  // the first lookup walked the children
  size_t hit = kNone;   // the position of the last answer
  std::string hitPart;  // the part it answered

 private:
  void Grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? kFirstSlots : 2 * old.size(), Slot{0, 0});
    const size_t mask = slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.position == 0)
        continue;
      size_t i = slot.hash & mask;
      while (slots[i].position != 0)
        i = (i + 1) & mask;
      slots[i] = slot;
    }
  }
};

CNode::CNode(const char* path) {
  if (!path)
    return;
  const char* last = std::strrchr(path, '\\');
  name = last ? last + 1 : path;
}

CNode::~CNode() = default;

void CNode::AddAttribute(const char* attrName, const char* value) {
  if (!attrName || !value)
    return;
  // Most elements take a few: room for them at once rather than growing by one.
  if (attributes.capacity() == 0)
    attributes.reserve(kFirstRoom);
  attributes.emplace_back(attrName, value);
}

void CNode::SetText(const char* value) {
  text = value ? value : "";
}

CNode* CNode::FindNode(const char* path) {
  CNode* node = this;
  const char* rest = path ? path : "";
  for (;;) {
    const char* slash = std::strchr(rest, '\\');
    if (!slash)
      return node;
    const size_t length = static_cast<size_t>(slash - rest);
    if (length >= kMaxPartLength)
      return node;
    CNode* next = node->FindChild(std::string_view(rest, length));
    if (!next)
      return node;
    node = next;
    rest = slash + 1;
  }
}

CNode* CNode::FindChild(std::string_view part) {
  auto walk = [this](std::string_view name) -> size_t {
    for (size_t i = 0; i < children.size(); ++i) {
      if (children[i] && AsciiEqualsIgnoreCase(children[i]->name, name))
        return i;
    }
    return ChildIndex::kNone;
  };
  if (children.size() < kIndexFrom || children.size() >= UINT32_MAX) {
    const size_t found = walk(part);
    return found == ChildIndex::kNone ? nullptr : children[found].get();
  }
  if (!index_)
    index_ = std::make_unique<ChildIndex>();
  ChildIndex& index = *index_;
  if (index.seen > children.size() ||
      (index.seen > 0 && children[index.seen - 1].get() != index.last)) {
    index.Clear();
  }
  index.seen = children.size();
  index.last = children.back().get();

  // The last answer again, while the child still has the name it was found by.
  if (index.hit != ChildIndex::kNone && AsciiEqualsIgnoreCase(index.hitPart, part)) {
    CNode* child = children[index.hit].get();
    if (child && AsciiEqualsIgnoreCase(child->name, part))
      return child;
  }

  size_t position = ChildIndex::kNone;
  if (!index.walked && index.covered == 0) {
    index.walked = true;
    position = walk(part);
  } else {
    for (int attempt = 0; attempt < 2; ++attempt) {
      // A child replaced in place or renamed shows as stale: look again over a fresh
      // table.
      if (attempt > 0) {
        index.Clear();
        index.walked = true;
      }
      for (; index.covered < children.size(); ++index.covered)
        index.Add(children, index.covered);
      bool stale = false;
      position = index.Find(children, part, stale);
      if (position != ChildIndex::kNone || !stale)
        break;
    }
  }
  if (position == ChildIndex::kNone)
    return nullptr;
  index.hitPart.assign(part);
  index.hit = position;
  return children[position].get();
}

void CNode::ToXml(std::string& out) const {
  Output output(out, XmlLength());
  AppendXml(output);
}

size_t CNode::XmlLength() const {
  size_t length = 1 + name.size();
  for (const auto& [attrName, value] : attributes)
    length += 1 + attrName.size() + 2 + Output::EscapedLength(value) + 1;
  if (children.empty() && text.empty())
    return length + 3;
  length += 1;
  for (const auto& child : children)
    length += child->XmlLength();
  return length + Output::EscapedLength(text) + 2 + name.size() + 1;
}

void CNode::AppendXml(Output& out) const {
  out.Put('<');
  out.Put(name);
  for (const auto& [attrName, value] : attributes) {
    out.Put(' ');
    out.Put(attrName);
    out.Put("=\"", 2);
    out.PutEscaped(value);
    out.Put('"');
  }
  if (children.empty() && text.empty()) {
    out.Put(" />", 3);
    return;
  }
  out.Put('>');
  for (const auto& child : children)
    child->AppendXml(out);
  out.PutEscaped(text);
  out.Put("</", 2);
  out.Put(name);
  out.Put('>');
}

CXmlStreamWrite::CXmlStreamWrite() = default;

CXmlStreamWrite::~CXmlStreamWrite() = default;

CNode* CXmlStreamWrite::AddNode(const char* path) {
  if (!path)
    return nullptr;
  if (!root) {
    root = std::make_unique<CNode>(path);
    current = root.get();
    return current;
  }
  CNode* parent;
  if (path[0] == '\\') {
    const char* second = std::strchr(path + 1, '\\');
    if (!second) {
      // The root again: select it rather than create an element outside the tree.
      current = root.get();
      return current;
    }
    parent = root->FindNode(second + 1);
  } else {
    parent = current->FindNode(path);
  }
  if (parent->children.capacity() == 0)
    parent->children.reserve(kFirstRoom);
  parent->children.push_back(std::make_unique<CNode>(path));
  current = parent->children.back().get();
  return current;
}

void CXmlStreamWrite::ToXml(std::string& out) const {
  out.clear();
  if (root) {
    CNode::Output output(out, root->XmlLength());
    root->AppendXml(output);
  }
}

XmlStateGuard::~XmlStateGuard() {
  JabberXmlDestroyState(state_);
}
