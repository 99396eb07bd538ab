// Xmlscan over pugixml: pugixml parses (keeping the partial tree of a faulty text),
// then one pass in document order lays the element records that callers walk out in flat
// arrays. Names, attribute values and single texts point into pugixml's own buffer;
// only an element whose text comes in several pieces gets a joined copy.

#include "xmlscan/Xmlscan.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <forward_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/AsciiCase.h"

namespace {

// Below this many children a name is looked up by walking them; from it on, an
// element keeps where the last lookups of a name ended (so asking for n = 1, 2, 3 ...
// walks the children once in all) and indexes its children by name when lookups jump.
constexpr int kIndexFrom = 16;

// Where the lookups of one name among an element's children ended.
struct Cursor {
  std::string name;   // as looked up
  bool exact = true;  // its matches have exactly that name (else any letter case)
  int n = 0;          // the last match handed out (1-based); 0: the cursor is free
  int position = 0;   // that match's index among the children
};

// The lookup state of an element with many children. The index lists the children by
// name, each list in document order by index among the children; it is built the
// first time a lookup cannot continue from a cursor, unless that is the element's
// very first lookup, which walks.
struct ChildIndex {
  static constexpr int kCursors = 4;
  std::unordered_map<std::string_view, std::vector<int>> exact;
  std::unordered_map<std::string, std::vector<int>> folded;  // A-Z folded
  bool exactBuilt = false;
  bool foldedBuilt = false;
  bool walked = false;  // the first lookup walked the children
  Cursor cursors[kCursors];
  int nextCursor = 0;  // the cursor a new name takes over
};

// The record behind every JabberXmlNode handed out: the node comes first, so a node
// pointer is also a pointer to its record.
struct NodeRecord {
  JabberXmlNode node;
  ChildIndex* index;  // owned; made on the first lookup by name that needs it
};
static_assert(std::is_standard_layout_v<NodeRecord>, "a node pointer must lead to its record");

// Records in blocks that double from a small first one up to a fixed size:
// appending never moves a record, a small text takes a few small blocks, and no
// parse takes or gives back so much at once that the heap is grown and trimmed for
// it every time.
class RecordStore {
 public:
  static constexpr size_t kFirst = 16;
  static constexpr size_t kLargest = 1024;
  static constexpr int kDoublings = 7;  // kFirst << 6 == kLargest
  // Records held by the doubling blocks together.
  static constexpr size_t kDoubled = kFirst * ((size_t{1} << kDoublings) - 1);

  ~RecordStore() {
    for (size_t i = 0; i < size_; ++i)
      delete (*this)[i].index;
  }
  NodeRecord& operator[](size_t i) {
    if (i < kDoubled) {
      const int block = 63 - __builtin_clzll(i / kFirst + 1);
      return blocks_[block][i - kFirst * ((size_t{1} << block) - 1)];
    }
    const size_t beyond = i - kDoubled;
    return blocks_[kDoublings + beyond / kLargest][beyond % kLargest];
  }
  size_t size() const { return size_; }
  // A new record, its index null and the rest for the caller to set.
  NodeRecord& Append() {
    if (size_ == capacity_) {
      const size_t block = blocks_.size() < kDoublings ? kFirst << blocks_.size() : kLargest;
      blocks_.emplace_back(new NodeRecord[block]);
      capacity_ += block;
    }
    NodeRecord& record = (*this)[size_++];
    record.index = nullptr;
    return record;
  }

 private:
  std::vector<std::unique_ptr<NodeRecord[]>> blocks_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Runs of values (one element's attributes, one element's child pointers) in blocks
// that never move; each run is side by side in one block. Blocks start small and
// double up to a fixed size, as the records do.
template <typename T>
class RunStore {
 public:
  static constexpr size_t kFirst = 16;
  static constexpr size_t kBlock = 4096;

  // Starts the next run.
  void Begin() { first_ = used_; }
  void Append(const T& value) {
    if (used_ == capacity_) {
      // Move the run so far to a new block with room for twice as many.
      const size_t count = used_ - first_;
      const size_t capacity =
          std::max(std::min(kBlock, std::max(kFirst, 2 * capacity_)), 2 * count + 2);
      std::unique_ptr<T[]> block(new T[capacity]);
      if (count)
        std::copy(&blocks_.back()[first_], &blocks_.back()[used_], block.get());
      blocks_.push_back(std::move(block));
      capacity_ = capacity;
      first_ = 0;
      used_ = count;
    }
    blocks_.back()[used_++] = value;
  }
  // The run's first value, or null when it is empty.
  T* First() { return used_ > first_ ? &blocks_.back()[first_] : nullptr; }
  int Count() const { return static_cast<int>(used_ - first_); }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  size_t first_ = 0;
};

// Everything one parsed text owns.
struct ParsedDocument {
  pugi::xml_document doc;
  RecordStore records;  // records[0] is the top element
  RunStore<JabberXmlNode*> childPointers;
  RunStore<JabberXmlAttr> attrs;
  std::forward_list<std::string> joinedTexts;  // texts that came in several pieces
  JabberXmlNode* top = nullptr;
};

ParsedDocument* DocumentOf(JabberXmlState* state) {
  return state ? static_cast<ParsedDocument*>(state->impl) : nullptr;
}

NodeRecord* RecordOf(JabberXmlNode* node) {
  return reinterpret_cast<NodeRecord*>(node);
}

bool NameMatches(const char* candidate, const char* name, bool exact) {
  return exact ? std::strcmp(candidate, name) == 0 : AsciiEqualsIgnoreCase(candidate, name);
}

// Lays out the records in one pass in document order (no recursion, so deep nesting
// cannot exhaust the stack; document order reads pugixml's nodes and writes the
// records in the order they lie in memory). An element's record gets its children's
// records, side by side, when its turn comes; records never move once appended.
void BuildTree(ParsedDocument& parsed) {
  pugi::xml_node topSource;
  for (pugi::xml_node n = parsed.doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) {
      topSource = n;
      break;
    }
  }
  if (!topSource)
    return;

  struct Pending {
    JabberXmlNode* node;
    pugi::xml_node source;
  };
  RecordStore& records = parsed.records;
  JabberXmlNode* top = &records.Append().node;
  top->parent = nullptr;
  std::vector<Pending> pending{{top, topSource}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    JabberXmlNode& node = *next.node;
    const pugi::xml_node source = next.source;

    const char* text = nullptr;
    std::string* joined = nullptr;
    const size_t firstPending = pending.size();
    parsed.childPointers.Begin();
    for (pugi::xml_node child = source.first_child(); child; child = child.next_sibling()) {
      switch (child.type()) {
        case pugi::node_element: {
          JabberXmlNode* childNode = &records.Append().node;
          childNode->parent = &node;
          parsed.childPointers.Append(childNode);
          pending.push_back({childNode, child});
          break;
        }
        case pugi::node_pcdata:
        case pugi::node_cdata: {
          const char* value = child.value();
          if (!*value)
            break;
          if (!text) {
            text = value;
          } else {
            if (!joined)
              joined = &parsed.joinedTexts.emplace_front(text);
            joined->append(value);
          }
          break;
        }
        default:
          break;
      }
    }
    // The first child is taken next.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstPending), pending.end());
    parsed.attrs.Begin();
    for (pugi::xml_attribute a = source.first_attribute(); a; a = a.next_attribute())
      parsed.attrs.Append(JabberXmlAttr{a.name(), a.value()});

    node.name = source.name();
    node.text = joined ? joined->c_str() : text;
    node.child = parsed.childPointers.First();
    node.numChild = parsed.childPointers.Count();
    node.attr = parsed.attrs.First();
    node.numAttr = parsed.attrs.Count();
  }
  parsed.top = top;
}

// The first child named `name` (exactly when any child has that name, else without
// regard to case), -1 when there is none; `exact` says which rule found it.
int FirstMatch(const JabberXmlNode* node, const char* name, bool& exact) {
  for (exact = true;; exact = false) {
    for (int i = 0; i < node->numChild; ++i) {
      if (NameMatches(node->child[i]->name, name, exact))
        return i;
    }
    if (!exact)
      return -1;
  }
}

// The positions of the children named `name` (the same rule), through the index;
// null when there is none of that name.
const std::vector<int>* IndexedMatches(const JabberXmlNode* node,
                                       ChildIndex& index,
                                       const char* name,
                                       bool& exact) {
  // Each map is built aside and kept only when complete.
  if (!index.exactBuilt) {
    decltype(index.exact) built;
    for (int i = 0; i < node->numChild; ++i)
      built[node->child[i]->name].push_back(i);
    index.exact = std::move(built);
    index.exactBuilt = true;
  }
  exact = true;
  auto found = index.exact.find(name);
  if (found != index.exact.end())
    return &found->second;
  if (!index.foldedBuilt) {
    decltype(index.folded) built;
    for (int i = 0; i < node->numChild; ++i)
      built[AsciiLowerCopy(node->child[i]->name)].push_back(i);
    index.folded = std::move(built);
    index.foldedBuilt = true;
  }
  exact = false;
  auto folded = index.folded.find(AsciiLowerCopy(name));
  return folded != index.folded.end() ? &folded->second : nullptr;
}

// The n-th child named `name` of an element with many children, through its cursors
// and index. Answers false when memory ran out (the caller walks instead).
bool CrowdedNthChild(JabberXmlNode* node, const char* name, int n, JabberXmlNode*& answer) {
  answer = nullptr;
  try {
    NodeRecord* record = RecordOf(node);
    if (!record->index)
      record->index = new ChildIndex;
    ChildIndex& index = *record->index;
    Cursor* cursor = nullptr;
    for (Cursor& c : index.cursors) {
      if (c.n != 0 && c.name == name) {
        cursor = &c;
        break;
      }
    }
    if (cursor && n == cursor->n) {
      answer = node->child[cursor->position];
      return true;
    }
    if (cursor && n == cursor->n + 1) {
      for (int i = cursor->position + 1; i < node->numChild; ++i) {
        if (NameMatches(node->child[i]->name, name, cursor->exact)) {
          cursor->n = n;
          cursor->position = i;
          answer = node->child[i];
          return true;
        }
      }
      return true;
    }
    bool exact = true;
    int position = -1;
    if (n == 1 && !index.walked && !index.exactBuilt) {
      index.walked = true;
      position = FirstMatch(node, name, exact);
    } else if (const std::vector<int>* matches = IndexedMatches(node, index, name, exact)) {
      if (static_cast<size_t>(n) <= matches->size())
        position = (*matches)[static_cast<size_t>(n) - 1];
    }
    if (position < 0)
      return true;
    if (!cursor) {
      cursor = &index.cursors[index.nextCursor];
      index.nextCursor = (index.nextCursor + 1) % ChildIndex::kCursors;
      cursor->name = name;
    }
    cursor->exact = exact;
    cursor->n = n;
    cursor->position = position;
    answer = node->child[position];
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool JabberXmlInitState(JabberXmlState* state) {
  if (!state)
    return false;
  std::memset(static_cast<void*>(state), 0, sizeof(*state));
  return true;
}

bool JabberXmlParse(JabberXmlState* state, const char* text, int length) {
  if (!state)
    return false;
  delete DocumentOf(state);
  state->impl = nullptr;
  if (!text)
    return false;
  size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);

  auto* parsed = new (std::nothrow) ParsedDocument;
  if (!parsed)
    return false;
  // Comments, processing instructions and the declaration are dropped; entities are
  // decoded once; no DTD is read.
  unsigned options =
      pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute;
  pugi::xml_parse_result result;
  try {
    result = parsed->doc.load_buffer(text, size, options, pugi::encoding_utf8);
    BuildTree(*parsed);
  } catch (const std::bad_alloc&) {
    delete parsed;
    return false;
  }
  state->impl = parsed;
  return result.status == pugi::status_ok && parsed->top != nullptr;
}

JabberXmlNode* JabberXmlGetChild(JabberXmlState* state, const char* name) {
  ParsedDocument* parsed = DocumentOf(state);
  if (!parsed || !parsed->top || !name)
    return nullptr;
  JabberXmlNode* top = parsed->top;
  if (std::strcmp(top->name, name) == 0 || AsciiEqualsIgnoreCase(top->name, name))
    return top;
  return nullptr;
}

JabberXmlNode* JabberXmlGetChild(JabberXmlNode* node, const char* name) {
  return JabberXmlGetNthChild(node, name, 1);
}

JabberXmlNode* JabberXmlGetNthChild(JabberXmlNode* node, const char* name, int n) {
  if (!node || !name || n < 1)
    return nullptr;
  JabberXmlNode* answer = nullptr;
  if (node->numChild >= kIndexFrom && CrowdedNthChild(node, name, n, answer))
    return answer;
  bool anyExact = false;
  for (int i = 0; i < node->numChild && !anyExact; ++i)
    anyExact = std::strcmp(node->child[i]->name, name) == 0;
  int seen = 0;
  for (int i = 0; i < node->numChild; ++i) {
    if (NameMatches(node->child[i]->name, name, anyExact) && ++seen == n)
      return node->child[i];
  }
  return nullptr;
}

JabberXmlNode* JabberXmlGetNthChildWithoutTag(JabberXmlNode* node, int n) {
  if (!node || n < 0 || n >= node->numChild)
    return nullptr;
  return node->child[n];
}

const char* JabberXmlGetAttrValue(JabberXmlNode* node, const char* name) {
  if (!node || !name)
    return nullptr;
  for (int i = 0; i < node->numAttr; ++i) {
    if (std::strcmp(node->attr[i].name, name) == 0)
      return node->attr[i].value;
  }
  for (int i = 0; i < node->numAttr; ++i) {
    if (AsciiEqualsIgnoreCase(node->attr[i].name, name))
      return node->attr[i].value;
  }
  return nullptr;
}

void JabberXmlDestroyState(JabberXmlState* state) {
  if (!state)
    return;
  delete DocumentOf(state);
  std::memset(static_cast<void*>(state), 0, sizeof(*state));
}
