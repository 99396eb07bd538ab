// The common part of a "text/commontemplate" message: the template's own elements
// (extension type and version, forwardability, and the title, thumbnail link,
// summary, timestamp and media type of its active message), and its record class.
//
// Template records are received only: ToXml answers an empty display body, ToJson
// answers false, Serialize answers 0 and FromXml does nothing. A record is used by
// one thread at a time.
#pragma once

#include <map>
#include <string>

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Texts are UTF-8, empty until set. Setters copy (callers never pass null); getters
// answer the record's own text, valid until the field changes or the record is
// released. The three spare texts are kept for their place; nothing fills them.
class ICommtmplMsgContentData : public IChatMsgContentData {
 public:
  virtual void SetSpare1(const char* value) = 0;
  virtual const char* GetSpare1() = 0;
  virtual void SetExtensionType(const char* value) = 0;
  virtual const char* GetExtensionType() = 0;
  virtual void SetExtensionVer(const char* value) = 0;
  virtual const char* GetExtensionVer() = 0;
  virtual void SetForwardable(const char* value) = 0;
  virtual const char* GetForwardable() = 0;
  virtual void SetSpare2(const char* value) = 0;
  virtual const char* GetSpare2() = 0;
  virtual void SetSpare3(const char* value) = 0;
  virtual const char* GetSpare3() = 0;
  virtual void SetTitle(const char* value) = 0;
  virtual const char* GetTitle() = 0;
  virtual void SetThumbLink(const char* value) = 0;
  virtual const char* GetThumbLink() = 0;
  virtual void SetSummary(const char* value) = 0;
  virtual const char* GetSummary() = 0;
  virtual void SetTimestamp(const char* value) = 0;
  virtual const char* GetTimestamp() = 0;
  virtual void SetMediaType(const char* value) = 0;
  virtual const char* GetMediaType() = 0;
  // The text stored under `name` in the extensions; an absent name gets an empty
  // entry and answers "". A null name answers null.
  virtual const char* GetExtensionValue(const char* name) = 0;
};

// The common part as a value: the displayed-status record holds one.
class CommonTemplateMsgData final : public ICommtmplMsgContentData {
 public:
  kel::KelString ToXml() override { return kel::KelString(); }
  bool ToJson(kel::KelString&) override { return false; }
  int Serialize(char**) override { return 0; }
  void FromXml(const char*) override {}

  void SetSpare1(const char* value) override { Assign(spare1_, value); }
  const char* GetSpare1() override { return spare1_.c_str(); }
  void SetExtensionType(const char* value) override { Assign(extensionType_, value); }
  const char* GetExtensionType() override { return extensionType_.c_str(); }
  void SetExtensionVer(const char* value) override { Assign(extensionVer_, value); }
  const char* GetExtensionVer() override { return extensionVer_.c_str(); }
  void SetForwardable(const char* value) override { Assign(forwardable_, value); }
  const char* GetForwardable() override { return forwardable_.c_str(); }
  void SetSpare2(const char* value) override { Assign(spare2_, value); }
  const char* GetSpare2() override { return spare2_.c_str(); }
  void SetSpare3(const char* value) override { Assign(spare3_, value); }
  const char* GetSpare3() override { return spare3_.c_str(); }
  void SetTitle(const char* value) override { Assign(title_, value); }
  const char* GetTitle() override { return title_.c_str(); }
  void SetThumbLink(const char* value) override { Assign(thumbLink_, value); }
  const char* GetThumbLink() override { return thumbLink_.c_str(); }
  void SetSummary(const char* value) override { Assign(summary_, value); }
  const char* GetSummary() override { return summary_.c_str(); }
  void SetTimestamp(const char* value) override { Assign(timestamp_, value); }
  const char* GetTimestamp() override { return timestamp_.c_str(); }
  void SetMediaType(const char* value) override { Assign(mediaType_, value); }
  const char* GetMediaType() override { return mediaType_.c_str(); }
  const char* GetExtensionValue(const char* name) override {
    return name ? extensions_[name].c_str() : nullptr;
  }

 private:
  static void Assign(std::string& field, const char* value) { field = value ? value : ""; }

  std::string spare1_;
  std::string extensionType_;
  std::string extensionVer_;
  std::string forwardable_;
  std::string spare2_;
  std::string spare3_;
  std::string title_;
  std::string thumbLink_;
  std::string summary_;
  std::string timestamp_;
  std::string mediaType_;
  std::map<std::string, std::string> extensions_;
};

}  // namespace rcs::msg
