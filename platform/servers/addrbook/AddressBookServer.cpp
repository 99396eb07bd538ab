// The cloud address-book API (AddressBookServer.h).
#include "platform/servers/addrbook/AddressBookServer.h"

#include <sstream>

#include <pugixml.hpp>

namespace kelstub {
namespace {

// Serves one user's contact book over loopback HTTP and lets a test change the book or script
// failures from outside. The constructor registers a handler for each of these names; every
// handler goes through Serve, which spends a scripted status or fault first, then checks the
// method and runs the matching operation. Requests and direct calls such as PutContact share the
// contacts and the version under lock_. After a 200 answer the handler may pass a finish notice to
// the sink, with the lock released.
const char* const kOperations[] = {"List",   "DownloadFromCloud", "add",  "update",
                                   "delete", "override",          "merge"};

// The parser works on its own copy of the text, but nodes taken from `document` are usable only
// while it lives. Empty text and text without any element fail as well as malformed XML.
bool Parse(const std::string& text, pugi::xml_document* document) {
  return document->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)
             .status == pugi::status_ok;
}

// The XML of an element's children, one after the other, without formatting.
std::string ChildrenXml(const pugi::xml_node& element) {
  // Contacts are stored as the parser prints them, not as the received bytes: a space inside an
  // empty tag disappears, and an ampersand is decoded on parsing and escaped again here.
  std::ostringstream out;
  for (const pugi::xml_node& child : element.children())
    child.print(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

// The digits part of an id: from its first decimal digit on.
std::string DigitsOf(const std::string& id) {
  // "nb1001" gives "1001" and "nb" gives an empty text, which Update refuses. Whatever follows the
  // first digit is kept, letters included.
  const size_t first = id.find_first_of("0123456789");
  return first == std::string::npos ? std::string() : id.substr(first);
}

std::string Element(const char* name, const std::string& text) {
  pugi::xml_document document;
  // The text goes through the XML writer so that an ampersand or angle bracket in an id is escaped
  // and the answer stays well-formed.
  document.append_child(name).text().set(text.c_str());
  std::ostringstream out;
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

}  // namespace

AddressBookServer::AddressBookServer(const std::string& userId)
    : userId_(userId), prefix_("/addressbook/v6/" + userId) {
  for (const char* operation : kOperations) {
    const std::string name = operation;
    // `name` is captured by copy because the handler runs long after this loop has ended.
    http_.Handle(prefix_ + "/" + name, [this, name](const HttpRecordedRequest& request) {
      HttpScriptedAnswer answer = Serve(name, request);
      if (answer.status == 200) {
        FinishNoticeSink sink;
        {
          // The sink is copied under the lock and called after it is released. FinishNotice takes
          // the same non-recursive mutex, and so would a sink that calls back into this server.
          std::lock_guard<std::mutex> guard(lock_);
          sink = finishSink_;
        }
        const auto notice = FinishNotice(name);
        if (sink && !notice.first.empty())
          sink(notice.first, notice.second);
      }
      return answer;
    });
  }
}

std::map<std::string, std::string> AddressBookServer::Contacts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return contacts_;
}

std::string AddressBookServer::Version() const {
  std::lock_guard<std::mutex> guard(lock_);
  return std::to_string(version_);
}

void AddressBookServer::SetVersion(int64_t version) {
  std::lock_guard<std::mutex> guard(lock_);
  version_ = version;
}

void AddressBookServer::SetIdPrefix(const std::string& prefix) {
  std::lock_guard<std::mutex> guard(lock_);
  idPrefix_ = prefix;
}

bool AddressBookServer::PutContact(const std::string& id, const std::string& fieldsXml) {
  pugi::xml_document document;
  // The fields may be several siblings, so a wrapper element gives them one parent to read back
  // from. An unclosed field then clashes with the wrapper's end tag and the call fails before
  // anything is touched.
  if (!Parse("<list>" + fieldsXml + "</list>", &document))
    return false;
  std::lock_guard<std::mutex> guard(lock_);
  ++version_;
  contacts_[id] = ChildrenXml(document.child("list"));
  return true;
}

void AddressBookServer::RemoveContact(const std::string& id) {
  std::lock_guard<std::mutex> guard(lock_);
  // Removing an unknown id leaves the version alone, as a delete request does.
  if (contacts_.erase(id) > 0)
    ++version_;
}

void AddressBookServer::InjectFault(Fault fault, int count) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < count; ++i)
    faults_.push_back(fault);
}

namespace {

void WireVarint(std::string& out, int field, int64_t value) {
  // The tag fits in one byte only for field numbers up to 15; the callers use 1 to 3.
  out += static_cast<char>(field << 3);  // wire type 0
  // The unsigned cast makes the shift below end for negative values too, which take ten bytes. For
  // 200 the low seven bits are 0x48, sent as 0xC8 because more follows, then 0x01.
  uint64_t rest = static_cast<uint64_t>(value);
  do {
    uint8_t byte = rest & 0x7F;
    rest >>= 7;
    if (rest)
      byte |= 0x80;
    out += static_cast<char>(byte);
  } while (rest);
}

}  // namespace

void AddressBookServer::SetFinishNoticeSink(FinishNoticeSink sink) {
  // A handler that copied the former sink just before this call may still use it afterwards.
  std::lock_guard<std::mutex> guard(lock_);
  finishSink_ = std::move(sink);
}

void AddressBookServer::SetFinishResult(int status, int64_t first, int64_t second) {
  std::lock_guard<std::mutex> guard(lock_);
  // The scripted result stays in force for all later notices until another call replaces it.
  finishScripted_ = true;
  finishStatus_ = status;
  finishFirst_ = first;
  finishSecond_ = second;
}

std::pair<std::string, std::string> AddressBookServer::FinishNotice(
    const std::string& operation) const {
  std::lock_guard<std::mutex> guard(lock_);
  const char* type = operation == "DownloadFromCloud" ? "notify/toCloudFinishNotify"
                     : operation == "merge"           ? "notify/MergeFinishedNotify"
                     : operation == "override"        ? "notify/OverrideFinishedNotify"
                                                      : nullptr;
  if (!type)
    return {};
  // The count is read when the notice is built, after Serve has let go of the lock, so a change in
  // between shows up in it.
  const int64_t count = static_cast<int64_t>(contacts_.size());
  std::string bytes;
  WireVarint(bytes, 1, finishScripted_ ? finishStatus_ : 200);
  WireVarint(bytes, 2, finishScripted_ ? finishFirst_ : count);
  if (operation != "DownloadFromCloud")
    WireVarint(bytes, 3, finishScripted_ ? finishSecond_ : 0);
  return {type, bytes};
}

void AddressBookServer::InjectStatus(int status, int count) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < count; ++i)
    statuses_.push_back(status);
}

HttpScriptedAnswer AddressBookServer::Serve(const std::string& operation,
                                            const HttpRecordedRequest& request) {
  std::lock_guard<std::mutex> guard(lock_);
  // Scripted statuses go first and leave the fault queue untouched: with one of each queued, the
  // first request gets the status and the second the fault.
  if (!statuses_.empty()) {
    HttpScriptedAnswer answer;
    answer.status = statuses_.front();
    statuses_.pop_front();
    answer.contentType = "text/xml";
    return answer;
  }
  bool cut = false;
  bool withStatus = true;
  bool withVersion = true;
  if (!faults_.empty()) {
    // The fault is spent before the method is checked, so a request that ends in 405 uses one up
    // too.
    const Fault fault = faults_.front();
    faults_.pop_front();
    if (fault == kServerError) {
      HttpScriptedAnswer answer;
      answer.status = 500;
      answer.body = "<error>internal</error>";
      answer.contentType = "text/xml";
      return answer;
    }
    if (fault == kNotXml) {
      HttpScriptedAnswer answer;
      answer.body = "<html><body>Service Unavailable";
      answer.contentType = "text/html";
      answer.headers.emplace_back("AddressBookVersion", std::to_string(version_));
      return answer;
    }
    cut = fault == kCloseMidAnswer;
    withStatus = fault != kNoStatus;
    withVersion = fault != kNoVersion;
  }

  const bool fetch = operation == "List" || operation == "DownloadFromCloud";
  if (request.method != (fetch ? "GET" : "POST")) {
    HttpScriptedAnswer answer;
    answer.status = 405;
    return answer;
  }
  // "DownloadFromCloud", "override" and "merge" match no branch below and keep the default reply,
  // an empty 200.
  Reply reply;
  if (operation == "List")
    reply = List(withStatus, withVersion);
  else if (operation == "add")
    reply = Add(request, withStatus, withVersion);
  else if (operation == "update")
    reply = Update(request);
  else if (operation == "delete")
    reply = Delete(request);

  HttpScriptedAnswer answer;
  answer.status = reply.status;
  answer.body = reply.body;
  answer.contentType = "text/xml";
  // Read after the operation ran, so the header shows the version that this request produced.
  // Refusals with 400 carry it as well.
  if (withVersion)
    answer.headers.emplace_back("AddressBookVersion", std::to_string(version_));
  if (cut) {
    // Update and delete answer with an empty body, which cannot be cut. The four-byte filler is
    // cut after two bytes, so the client still sees a broken answer.
    if (answer.body.empty())
      answer.body = "<a/>";
    answer.cutAfter = static_cast<long>(answer.body.size() / 2);
  }
  return answer;
}

AddressBookServer::Reply AddressBookServer::List(bool withStatus, bool withVersion) const {
  std::string body = "<AddressBookLists>";
  if (withStatus)
    body += "<statusCode>200</statusCode>";
  if (withVersion)
    body += Element("version", std::to_string(version_));
  // The id is escaped by Element, while the stored fields are already XML and go in as they are.
  // The map's order makes this text order, so "nb10" comes before "nb9".
  for (const auto& contact : contacts_)
    body += "<list>" + Element("nb_ContactId", contact.first) + contact.second + "</list>";
  body += "</AddressBookLists>";
  return Reply{200, body};
}

AddressBookServer::Reply AddressBookServer::Add(const HttpRecordedRequest& request,
                                                bool withStatus,
                                                bool withVersion) {
  pugi::xml_document document;
  const pugi::xml_node root =
      Parse(request.body, &document) ? document.child("AddressBookListsArgs") : pugi::xml_node();
  // All checks come before the first change, so a refused request uses up neither a version nor an
  // id.
  if (!root || root.child("userId").text().as_string() != userId_ || !root.child("list"))
    return Reply{400, "<error>AddressBookListsArgs</error>"};
  // Counted once per request, outside the loop: adding three contacts at version 1 gives version
  // 2.
  ++version_;
  std::string ids;
  for (const pugi::xml_node& list : root.children("list")) {
    const std::string id = idPrefix_ + std::to_string(nextId_++);
    contacts_[id] = ChildrenXml(list);
    ids += "<list>" + Element("nb_ContactId", id) + "</list>";
  }
  std::string body = "<UpdateAddressBookListArgs>";
  if (withStatus)
    body += "<statusCode>200</statusCode>";
  if (withVersion)
    body += Element("version", std::to_string(version_));
  body += ids + "</UpdateAddressBookListArgs>";
  return Reply{200, body};
}

AddressBookServer::Reply AddressBookServer::Update(const HttpRecordedRequest& request) {
  pugi::xml_document document;
  pugi::xml_node root =
      Parse(request.body, &document) ? document.child("AddressbookResponse") : pugi::xml_node();
  // Only the digits are compared, and as text: "1001" and "nb1001" name the same contact, "01001"
  // does not.
  const std::string digits = root ? DigitsOf(root.child("nb_ContactId").text().as_string()) : "";
  if (digits.empty())
    return Reply{400, "<error>nb_ContactId</error>"};
  for (auto& contact : contacts_) {
    if (DigitsOf(contact.first) != digits)
      continue;
    // The id must not be stored among the fields, because List writes it from the map key and
    // would send it twice.
    root.remove_child("nb_ContactId");
    contact.second = ChildrenXml(root);
    ++version_;
    return Reply{200, std::string()};
  }
  return Reply{400, "<error>unknown contact</error>"};
}

AddressBookServer::Reply AddressBookServer::Delete(const HttpRecordedRequest& request) {
  pugi::xml_document document;
  const pugi::xml_node root =
      Parse(request.body, &document) ? document.child("DelAddressBookArgs") : pugi::xml_node();
  if (!root)
    return Reply{400, "<error>DelAddressBookArgs</error>"};
  bool any = false;
  // The erase stands left of the "or" so that it runs for every id; the other way round, the first
  // hit would stop all later removals. Ids must match in full here, so "1001" does not remove
  // "nb1001".
  for (const pugi::xml_node& list : root.children("list"))
    any = contacts_.erase(list.text().as_string()) > 0 || any;
  if (any)
    ++version_;
  return Reply{200, std::string()};
}

}  // namespace kelstub
