/*
 * Turns JSON settings text into a HostSettings or refuses it with one message. ReadSettingsFile
 * loads a file up to a size limit; ParseSettings parses text strictly and passes the root object
 * to Check, which goes through the known members one after another. Check leans on a Checker,
 * which tests the recurring shapes and keeps the first error together with the path of the member
 * at fault. Results gather in a local HostSettings that replaces the caller's only after the whole
 * document has passed, so a refused text changes nothing. Unknown members at the top level are
 * ignored.
 */
#include "platform/host/runtime/Settings.h"

#include <cctype>
#include <exception>
#include <fstream>
#include <memory>
#include <set>

#include "platform/winuser/control/WinUserControl.h"

namespace kelhost {
namespace {

// The first error found while checking, with the member's path.
class Checker {
 public:
  // The origin starts each message, so the reader knows which source was refused: origin "a.json"
  // and path "owner" give: a.json: member "owner" must be an object.
  explicit Checker(std::string origin) : origin_(std::move(origin)) {}

  // Returns false in every case, so that a check can end with "return Fail(...)". A later call
  // does not replace the first message.
  bool Fail(const std::string& member, const std::string& what) {
    if (error_.empty())
      error_ = origin_ + ": member \"" + member + "\" " + what;
    return false;
  }
  const std::string& error() const { return error_; }

  // An optional text member.
  bool Text(const Json::Value& parent,
            const char* name,
            const std::string& path,
            std::string* out) {
    // An absent member passes and leaves the output as it was, so the default in HostSettings
    // stands. A member that is present but null is not a text and fails.
    if (!parent.isMember(name))
      return true;
    const Json::Value& v = parent[name];
    if (!v.isString())
      return Fail(path, "must be a text");
    *out = v.asString();
    return true;
  }

  // An object whose members are all texts.
  bool TextRecord(const Json::Value& v, const std::string& path, RecordFields* out) {
    // The type is tested before the member names are read, because jsoncpp does not accept that
    // call on a text, number or list.
    if (!v.isObject())
      return Fail(path, "must be an object of texts");
    for (const std::string& key : v.getMemberNames()) {
      if (!v[key].isString())
        return Fail(path + "." + key, "must be a text");
      (*out)[key] = v[key].asString();
    }
    return true;
  }

  // An optional list of text records.
  bool TextRecords(const Json::Value& parent,
                   const char* name,
                   const std::string& path,
                   std::vector<RecordFields>* out) {
    if (!parent.isMember(name))
      return true;
    const Json::Value& list = parent[name];
    if (!list.isArray())
      return Fail(path, "must be a list");
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
      // Each record is filled on its own and appended only when complete. The index becomes part
      // of the path, so a number under "name" in the second contact is reported as
      // contacts[1].name.
      RecordFields record;
      if (!TextRecord(list[i], path + "[" + std::to_string(i) + "]", &record))
        return false;
      out->push_back(std::move(record));
    }
    return true;
  }

  // An optional object of plain values, copied into `out`.
  bool FlatTable(const Json::Value& parent,
                 const char* name,
                 const std::string& path,
                 Json::Value* out) {
    if (!parent.isMember(name))
      return true;
    const Json::Value& table = parent[name];
    if (!table.isObject())
      return Fail(path, "must be an object");
    for (const std::string& key : table.getMemberNames()) {
      const Json::Value& v = table[key];
      const std::string member = path + "." + key;
      if (v.isString() || v.isBool()) {
        (*out)[key] = v;
      } else if (v.isIntegral()) {
        // isIntegral also holds for unsigned values beyond the signed 64-bit range and for doubles
        // without a fraction. Values that fit are stored as Int64, so 3 and 3.0 both become the
        // integer 3, while 9223372036854775808 is refused here instead of failing in the
        // conversion.
        if (!v.isInt64())
          return Fail(member, "is a whole number out of range");
        (*out)[key] = Json::Value(static_cast<Json::Int64>(v.asInt64()));
      } else if (v.isDouble()) {
        (*out)[key] = v;
      } else {
        // Reached by null, lists and nested objects, which keeps the table one level deep.
        return Fail(member, "must be a text, a number or true/false");
      }
    }
    return true;
  }

 private:
  std::string origin_;
  std::string error_;
};

// Accepts 1 to 32 ASCII digits. The bounds stay texts, so leading zeros survive: "0049" passes
// unchanged, "+49" and "" do not.
bool IsDigitText(const std::string& text) {
  if (text.empty() || text.size() > 32)
    return false;
  for (char ch : text) {
    if (ch < '0' || ch > '9')
      return false;
  }
  return true;
}

// Stops at the first problem, so the order of the blocks decides which of several errors is
// reported. On false, the settings may be partly filled; ParseSettings therefore passes a local
// object.
bool Check(const Json::Value& root, Checker& c, HostSettings* s) {
  if (!c.Text(root, "dataRoot", "dataRoot", &s->dataRoot) ||
      !c.Text(root, "documentsFolder", "documentsFolder", &s->documentsFolder)) {
    return false;
  }
  if (root.isMember("ansiCodePage")) {
    const Json::Value& v = root["ansiCodePage"];
    if (!v.isIntegral())
      return c.Fail("ansiCodePage", "must be a whole number");
    // A value such as 1.5 was refused above as not whole; -1 and 70000 get this message instead.
    // isUInt comes before asUInt because the conversion throws when the value does not fit.
    if (!v.isUInt() || v.asUInt() == 0 || v.asUInt() > 65535)
      return c.Fail("ansiCodePage", "must be a code page number from 1 to 65535");
    s->ansiCodePage = v.asUInt();
  }
  if (root.isMember("logonHeader")) {
    if (!c.Text(root, "logonHeader", "logonHeader", &s->logonHeader))
      return false;
    // The message names the member but not its value, since the line is a secret. The same holds
    // for the token below.
    if (!IsSafeHeaderLine(s->logonHeader))
      return c.Fail("logonHeader", "holds a line break or another control character");
    // The flag tells a header given as an empty text, which passes the check, from one that was
    // not given at all.
    s->hasLogonHeader = true;
  }
  if (root.isMember("logonToken")) {
    if (!c.Text(root, "logonToken", "logonToken", &s->logonToken))
      return false;
    if (!IsSafeToken(s->logonToken))
      return c.Fail("logonToken", "holds a control character or is longer than 511 bytes");
    s->hasLogonToken = true;
  }
  if (root.isMember("config")) {
    const Json::Value& config = root["config"];
    if (!config.isObject())
      return c.Fail("config", "must be an object");
    if (!c.FlatTable(config, "server", "config.server", &s->server) ||
        !c.FlatTable(config, "proxy", "config.proxy", &s->proxy) ||
        !c.FlatTable(config, "client", "config.client", &s->client)) {
      return false;
    }
  }
  if (!c.FlatTable(root, "owner", "owner", &s->owner) ||
      !c.FlatTable(root, "runtime", "runtime", &s->runtime)) {
    return false;
  }
  if (!c.TextRecords(root, "contacts", "contacts", &s->contacts))
    return false;
  // A null "orgTree" counts as absent and leaves hasOrgTree unset. An object sets it even when it
  // is empty, so an organisation tree without members differs from having no tree.
  if (root.isMember("orgTree") && !root["orgTree"].isNull()) {
    const Json::Value& tree = root["orgTree"];
    if (!tree.isObject())
      return c.Fail("orgTree", "must be an object or null");
    if (tree.isMember("members")) {
      const Json::Value& members = tree["members"];
      if (!members.isArray())
        return c.Fail("orgTree.members", "must be a list");
      for (Json::ArrayIndex i = 0; i < members.size(); ++i) {
        if (!members[i].isString())
          return c.Fail("orgTree.members[" + std::to_string(i) + "]", "must be a text");
        s->orgTreeMembers.push_back(members[i].asString());
      }
    }
    s->hasOrgTree = true;
  }
  if (root.isMember("groups")) {
    const Json::Value& groups = root["groups"];
    if (!groups.isArray())
      return c.Fail("groups", "must be a list");
    for (Json::ArrayIndex i = 0; i < groups.size(); ++i) {
      const std::string path = "groups[" + std::to_string(i) + "]";
      const Json::Value& entry = groups[i];
      if (!entry.isObject())
        return c.Fail(path, "must be an object");
      GroupSetting group;
      // Two keys have a type of their own; the others, "id" included, must be texts and land in
      // fields under their own name.
      for (const std::string& key : entry.getMemberNames()) {
        const Json::Value& v = entry[key];
        if (key == "members") {
          if (!c.TextRecords(entry, "members", path + ".members", &group.members))
            return false;
        } else if (key == "memberCount") {
          // isInt also guards asInt, which throws on values outside the int range.
          if (!v.isInt() || v.asInt() < 0)
            return c.Fail(path + ".memberCount", "must be a whole number from 0");
          group.memberCount = v.asInt();
        } else if (v.isString()) {
          group.fields[key] = v.asString();
        } else {
          return c.Fail(path + "." + key, "must be a text");
        }
      }
      s->groups.push_back(std::move(group));
    }
    std::string why;
    // Runs after the loop because finding a repeated id needs the whole list. The reason it
    // returns is worded to follow the member name: member "groups" holds the group id "7" twice.
    if (!CheckGroups(s->groups, &why))
      return c.Fail("groups", why);
  }
  if (root.isMember("resources")) {
    const Json::Value& resources = root["resources"];
    if (!resources.isObject())
      return c.Fail("resources", "must be an object");
    for (const std::string& key : resources.getMemberNames()) {
      if (!resources[key].isString())
        return c.Fail("resources." + key, "must be a text");
      s->resources[key] = resources[key].asString();
    }
  }
  if (root.isMember("numberRanges")) {
    const Json::Value& ranges = root["numberRanges"];
    if (!ranges.isObject())
      return c.Fail("numberRanges", "must be an object");
    // The position in this array is the index into numberRanges, so the order matters: "second"
    // with "100" to "199" stores numberRanges[1]["100"] = "199".
    const char* const sets[3] = {"first", "second", "third"};
    for (const std::string& key : ranges.getMemberNames()) {
      int index = -1;
      for (int i = 0; i < 3; ++i) {
        if (key == sets[i])
          index = i;
      }
      const std::string path = "numberRanges." + key;
      if (index < 0)
        return c.Fail(path, "is not one of \"first\", \"second\", \"third\"");
      const Json::Value& set = ranges[key];
      if (!set.isObject())
        return c.Fail(path, "must be an object of lower bound to upper bound");
      for (const std::string& lower : set.getMemberNames()) {
        const Json::Value& upper = set[lower];
        // The string test must come first, since asString throws on a list or an object.
        if (!upper.isString() || !IsDigitText(lower) || !IsDigitText(upper.asString()))
          return c.Fail(path + "." + lower, "bounds must be texts of digits");
        s->numberRanges[index][lower] = upper.asString();
      }
    }
  }
  if (root.isMember("addressBookVersion")) {
    if (!c.Text(root, "addressBookVersion", "addressBookVersion", &s->addressBookVersion))
      return false;
    s->hasAddressBookVersion = true;
  }
  if (root.isMember("osVersion")) {
    if (!c.Text(root, "osVersion", "osVersion", &s->osVersion))
      return false;
    // An empty text is accepted without the form check.
    if (!s->osVersion.empty() && !IsOsVersionText(s->osVersion))
      return c.Fail("osVersion", "must be \"major.minor\" or \"major.minor.build\"");
  }
  if (root.isMember("volumeSerials")) {
    const Json::Value& volumes = root["volumeSerials"];
    if (!volumes.isObject())
      return c.Fail("volumeSerials", "must be an object of drive letter to serial number");
    for (const std::string& drive : volumes.getMemberNames()) {
      const Json::Value& serial = volumes[drive];
      // A key that is not exactly one character becomes '\0' and fails the range test below, as do
      // A and B. Lower case is raised, so "c" and "C" mean the same drive, and the one read later
      // stands. The cast to unsigned char is needed because toupper is undefined for negative
      // values.
      const char letter =
          drive.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])))
                            : '\0';
      if (letter < 'C' || letter > 'Z')
        return c.Fail("volumeSerials." + drive, "must name a drive letter C to Z");
      // The upper bound is that of a 32-bit unsigned number, so 4294967295 passes while -1 and
      // 4294967296 do not.
      if (!serial.isIntegral() || !serial.isUInt())
        return c.Fail("volumeSerials." + drive, "must be a number from 0 to 4294967295");
      s->volumeSerials[letter] = serial.asUInt();
    }
  }
  if (root.isMember("computerName") &&
      !c.Text(root, "computerName", "computerName", &s->computerName))
    return false;
  if (root.isMember("carrierTypes")) {
    const Json::Value& types = root["carrierTypes"];
    if (!types.isObject())
      return c.Fail("carrierTypes", "must be an object of account to carrier type");
    for (const std::string& account : types.getMemberNames()) {
      const Json::Value& type = types[account];
      if (account.empty())
        return c.Fail("carrierTypes", "names an empty account");
      // Other numbers are refused here because LogonUIPublisher::Set takes them as a request to
      // forget the account.
      if (!type.isIntegral() || !type.isInt() || type.asInt() < 1 || type.asInt() > 3)
        return c.Fail("carrierTypes." + account, "must be 1, 2 or 3");
      s->carrierTypes[account] = type.asInt();
    }
  }
  if (root.isMember("registry")) {
    const Json::Value& registry = root["registry"];
    if (!registry.isObject())
      return c.Fail("registry", "must be an object of keys");
    for (const std::string& key : registry.getMemberNames()) {
      const Json::Value& values = registry[key];
      if (key.empty())
        return c.Fail("registry", "names a key without a name");
      if (!values.isObject())
        return c.Fail("registry." + key, "must be an object of values");
      // The two levels are flattened into one entry per value, holding key, name and text. A key
      // with an empty object therefore adds no entry. An empty value name is accepted, unlike an
      // empty key.
      for (const std::string& name : values.getMemberNames()) {
        if (!values[name].isString())
          return c.Fail("registry." + key + "." + name, "must be a text");
        s->registry.push_back({key, name, values[name].asString()});
      }
    }
  }
  if (root.isMember("plugins")) {
    const Json::Value& plugins = root["plugins"];
    if (!plugins.isArray())
      return c.Fail("plugins", "must be a list");
    for (Json::ArrayIndex i = 0; i < plugins.size(); ++i) {
      const std::string path = "plugins[" + std::to_string(i) + "]";
      const Json::Value& entry = plugins[i];
      HostSettings::Plugin plugin;
      // A plain text is the short form of an object that has only "library"; the publisher then
      // keeps its default.
      if (entry.isString()) {
        plugin.library = entry.asString();
      } else if (entry.isObject()) {
        if (!c.Text(entry, "library", path + ".library", &plugin.library) ||
            !c.Text(entry, "publisher", path + ".publisher", &plugin.publisher)) {
          return false;
        }
      } else {
        return c.Fail(path, "must be a library path or an object with \"library\"");
      }
      // This also catches an object without "library", because Text lets an absent member pass and
      // the path stays empty. JSON can carry a zero character inside a text, and a path holding
      // one would end early wherever it is used as a C string.
      if (plugin.library.empty() || plugin.library.find('\0') != std::string::npos)
        return c.Fail(path, "names no library");
      s->plugins.push_back(std::move(plugin));
    }
  }
  return true;
}

}  // namespace

// Refuses the bytes below 0x20, among them tab, carriage return, line feed and zero, and also
// 0x7F. A line break would end the header line and begin another. The loop variable must be
// unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative and be refused as
// control characters.
bool IsSafeHeaderLine(const std::string& line) {
  for (unsigned char ch : line) {
    if (ch < 0x20 || ch == 0x7F)
      return false;
  }
  return true;
}

// 511 bytes pass and 512 do not, so the token with a terminating zero takes at most 512 bytes.
bool IsSafeToken(const std::string& token) {
  return token.size() < 512 && IsSafeHeaderLine(token);
}

// Each group needs a non-empty id that no other group in the list has; ids are compared byte by
// byte, so "a" and "A" differ. The error pointer is written without a test, so it must not be
// null, unlike in the two functions below.
bool CheckGroups(const std::vector<GroupSetting>& groups, std::string* error) {
  std::set<std::string> ids;
  for (const GroupSetting& group : groups) {
    auto id = group.fields.find("id");
    if (id == group.fields.end() || id->second.empty()) {
      *error = "holds a group without an id";
      return false;
    }
    // insert reports false in its second part when the id is already in the set, which makes the
    // lookup and the insertion one step.
    if (!ids.insert(id->second).second) {
      *error = "holds the group id \"" + id->second + "\" twice";
      return false;
    }
  }
  return true;
}

// The error pointer may be null. The output text is assigned only on success.
bool ReadSettingsFile(const std::string& path, std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error)
      *error = "cannot read the settings file " + path;
    return false;
  }
  // The buffer is one byte larger than the limit, so an oversized file shows up without asking for
  // its size: a file of exactly kMaxSettingsBytes passes, and one byte more fills the buffer and
  // is refused below.
  std::string data(kMaxSettingsBytes + 1, '\0');
  in.read(&data[0], static_cast<std::streamsize>(data.size()));
  // Only bad() counts as a failure. A file shorter than the buffer sets the end and fail bits on
  // each normal read, so testing the stream itself would refuse it.
  if (in.bad()) {
    if (error)
      *error = "cannot read the settings file " + path;
    return false;
  }
  // Cuts off the zeros that the read did not overwrite; they would otherwise reach the parser as
  // extra text after the document.
  data.resize(static_cast<size_t>(in.gcount()));
  if (data.size() > kMaxSettingsBytes) {
    if (error)
      *error = "the settings file " + path + " is larger than 1 MiB";
    return false;
  }
  *text = std::move(data);
  return true;
}

bool ParseSettings(const std::string& text,
                   const std::string& origin,
                   HostSettings* settings,
                   std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error)
      *error = message;
    return false;
  };
  // The limit is tested again because the text need not come from ReadSettingsFile.
  if (text.size() > kMaxSettingsBytes)
    return fail(origin + " is larger than 1 MiB");
  Json::CharReaderBuilder builder;
  // These options make the parser strict: nesting depth is bounded, text after the document is an
  // error, a key given twice is refused instead of the later one winning, and NaN and Infinity are
  // not accepted as numbers.
  builder["stackLimit"] = kMaxSettingsDepth;
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = true;
  builder["allowSpecialFloats"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string parseError;
  bool parsed = false;
  try {
    parsed = reader->parse(text.data(), text.data() + text.size(), &root, &parseError);
  } catch (const std::exception& e) {
    // jsoncpp reports nesting beyond its stack limit by throwing.
    parseError = e.what();
    parsed = false;
  }
  // Valid JSON such as a list or a bare number parses without an error text, so the message then
  // ends after "is not a JSON object". Check relies on this test, since it looks up members in the
  // root straight away.
  if (!parsed || !root.isObject()) {
    return fail(origin + " is not a JSON object" + (parseError.empty() ? "" : ": " + parseError));
  }
  HostSettings checked;
  Checker checker(origin);
  // A jsoncpp conversion that throws is turned into an ordinary failure with a message, and the
  // caller's settings stay as they were.
  try {
    if (!Check(root, checker, &checked))
      return fail(checker.error());
  } catch (const std::exception& e) {
    return fail(origin + ": " + e.what());
  }
  *settings = std::move(checked);
  return true;
}

}  // namespace kelhost
