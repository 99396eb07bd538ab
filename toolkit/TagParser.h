// The tag parser's entry point and its cache: GetTagParser answers a shared,
// parsed CTagParser for a rich-text fragment (a chat display body), optionally
// filtered, and keeps parsers in the cache it is given so that a text is parsed
// once. A message's plain text is the GetText of the parser's top-level nodes,
// joined in order with nothing between them.
//
// The cache is the host's: one CTagParserCache per process, created and
// destroyed by the host, which hands every plug-in the same one (configuration
// data 101, configuration info 13, IKelSingletonInfo::GetTagContext). Plug-ins
// only look entries up and store them, through Find and Store below, which take
// the cache's lock; they never free the cache or remove entries. The host empties
// it before it unloads any plug-in library, because a cached parser runs the code
// of the library that made it.
//
// Threads: GetTagParser may be called on any thread; parsing runs outside the
// lock. A parser taken from the cache is shared and only read (see TagNode.h for
// the one rendering that writes). Entries do not expire by age; the cache holds at
// most kMaxEntries texts and starts again empty when a new text finds it full.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "toolkit/SharedPtr.h"
#include "toolkit/TagNode.h"
#include "toolkit/TagParserImpl.h"

class CTagParser {
 public:
  // Stores the text and the filter; document and nodes stay empty until Parse.
  // A filter other than 0 drops style and script elements and unwraps elements
  // whose names are not among the known tag names.
  CTagParser(const std::wstring& text, int filter);
  CTagParser(const CTagParser&) = delete;
  CTagParser& operator=(const CTagParser&) = delete;
  virtual ~CTagParser();

  // Parses the text into `document` and fills `nodes`. Run once, right after
  // construction, before the parser is shared.
  void Parse();
  // The top-level nodes. Callers copy the collection (which shares the nodes).
  CTagNodeCollection& GetNodes();
  // The filtered list of `source`'s entries, with `parent` (null at the top level)
  // as the parent of the entries it answers. Works on the nodes in place: kept
  // elements get filtered children.
  CTagNodeCollection FilterNodes(const CTagNodeCollection& source, CTagElement* parent);

  CSharedPtr<CTagDocument> document;
  CTagNodeCollection nodes;  // no owner
  std::wstring text;
  int filter = 0;
};

// The host's cache of parsers, keyed on the text (see GetTagParser for the key).
// Its layout is shared between the host and the plug-ins.
class CTagParserCache {
 public:
  static constexpr size_t kMaxEntries = 4096;

  // Under the lock: sets `out` to the entry for `key` and answers true, else
  // leaves `out` untouched and answers false.
  bool Find(const std::wstring& key, CSharedPtr<CTagParser>& out);
  // Under the lock: makes the entry for `key` hold `parser`, replacing any other.
  void Store(const std::wstring& key, const CSharedPtr<CTagParser>& parser);

  std::map<std::wstring, CSharedPtr<CTagParser>> entries;
  std::recursive_mutex lock;
};

// Sets `out` to the parser of `text` with `filter`: the one `cache` holds for
// them, else a new one, parsed and stored there. `cache` may be null: every call
// then parses afresh. A filtered and an unfiltered parser of the same text are
// separate entries, so a caller that filters never gets another caller's
// unfiltered tree, nor the reverse; the key of a filtered parser is the text
// behind a marker unit.
void GetTagParser(CSharedPtr<CTagParser>& out,
                  CTagParserCache* cache,
                  const std::wstring& text,
                  int filter);

// The cache key of `text` with `filter`: the text itself without filtering,
// U+0001 and the text with it; an unfiltered text that itself begins with U+0001
// or U+0002 is put behind U+0002, so that no two pairs share a key.
std::wstring TagParserCacheKey(const std::wstring& text, int filter);
