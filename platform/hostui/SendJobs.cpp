// Send jobs and message bodies as the mass-message view makes them
// (control/BulksendJobControl.h).
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/hostui/control/BulksendJobControl.h"

namespace kelhost {
namespace {

// Conversion goes through c_str(), so text after an embedded zero byte is dropped.
kel::KelString Wide(const std::string& text) {
  return kel::KelString::FromUTF8(text.c_str());
}

// Copies UTF-8 text into a fixed field, cut to size - 1 bytes and NUL-terminated.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
  // One byte is kept for the terminator: with N = 8, "abcdefghij" is stored as "abcdefg". Empty
  // text gives an empty string.
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// Replaces every occurrence of `mark` in `text`.
void Fill(std::wstring& text, const std::wstring& mark, const std::wstring& value) {
  // The search resumes behind the inserted value, so a value that contains the mark is not
  // expanded again and the loop ends. With mark "{address}" and value "x{address}", the 10
  // characters written at position 0 are skipped and the next search starts at 10. The mark must
  // not be empty.
  for (size_t at = text.find(mark); at != std::wstring::npos;
       at = text.find(mark, at + value.size())) {
    text.replace(at, mark.size(), value);
  }
}

class MsgBodyPart : public IKelMsgBodyPart {
 public:
  explicit MsgBodyPart(const BulksendPartSpec& spec)
      : kind_(spec.kind),
        key_(Wide(spec.key)),
        text_(Wide(spec.text)),
        fileName_(Wide(spec.fileName)),
        name_(Wide(spec.name)),
        secondKey_(Wide(spec.secondKey)) {}

  int GetKind() override { return kind_; }
  kel::KelString GetKey() override { return key_; }
  kel::KelString GetText() override {
    // Works on a copy and leaves the marks in text_, so addresses can be set in any order, or set
    // again, and the next call shows the current ones.
    std::wstring text = text_.str();
    Fill(text, L"{address}", address_.str());
    Fill(text, L"{secondAddress}", secondAddress_.str());
    Fill(text, L"{fileAddress}", fileAddress_.str());
    return kel::KelString(text);
  }
  kel::KelString GetFileName() override { return fileName_; }
  kel::KelString GetName() override { return name_; }
  kel::KelString GetSecondKey() override { return secondKey_; }
  void SetAddress(const kel::KelString& address) override { address_ = address; }
  void SetSecondAddress(const kel::KelString& address) override { secondAddress_ = address; }
  void SetFileAddress(const kel::KelString& address) override { fileAddress_ = address; }
  kel::KelString GetAddress() override { return address_; }
  kel::KelString GetSecondAddress() override { return secondAddress_; }
  kel::KelString GetFileAddress() override { return fileAddress_; }

 private:
  int kind_;
  kel::KelString key_;
  kel::KelString text_;
  kel::KelString fileName_;
  kel::KelString name_;
  kel::KelString secondKey_;
  kel::KelString address_;
  kel::KelString secondAddress_;
  kel::KelString fileAddress_;
};

class MsgBody : public IKelMsgBody {
 public:
  MsgBody(const std::string& format, const std::vector<BulksendPartSpec>& parts)
      : format_(Wide(format)) {
    for (const BulksendPartSpec& spec : parts)
      parts_.push_back(std::make_unique<MsgBodyPart>(spec));
  }
  kel::KelString GetFormat() override { return format_; }
  int GetPartCount() override { return static_cast<int>(parts_.size()); }
  // The pointer is borrowed: the body owns its parts, so it is valid only until the body is
  // deleted. The negative check comes before the cast because -1 as a size_t would be a huge
  // index.
  IKelMsgBodyPart* GetPart(int index) override {
    if (index < 0 || static_cast<size_t>(index) >= parts_.size())
      return nullptr;
    return parts_[static_cast<size_t>(index)].get();
  }

 private:
  kel::KelString format_;
  std::vector<std::unique_ptr<MsgBodyPart>> parts_;
};

}  // namespace

// Builds the job from copies of the spec's texts, so the spec may go away afterwards. The format
// and parts are used only when withBody is set; bodyText is copied either way. release() passes
// ownership to the caller, who frees the job through DeleteBulksendSendJob.
BulksendSendJob* NewBulksendSendJob(const BulksendJobSpec& spec) {
  auto job = std::make_unique<BulksendSendJob>();
  CopyField(job->peer, spec.peer);
  CopyField(job->uuid, spec.uuid);
  CopyField(job->contentType, spec.contentType);
  job->sendAsSms = spec.sendAsSms;
  job->sendTime = spec.sendTime;
  if (spec.withBody)
    job->body = new MsgBody(spec.format, spec.parts);
  for (const BulksendAttachmentSpec& a : spec.attachments) {
    BulksendAttachment attachment;
    attachment.key = Wide(a.key);
    attachment.name = Wide(a.name);
    attachment.kind = a.kind;
    attachment.status = a.status;
    job->attachments.push_back(std::move(attachment));
  }
  job->bodyText = Wide(spec.bodyText);
  job->state = spec.state;
  job->receivers = spec.receivers;
  return job.release();
}

void DeleteBulksendSendJob(BulksendSendJob* job) {
  if (!job)
    return;
  // The body goes first because its pointer is read from the job. Deleting a null body does
  // nothing, so a job without one takes the same path.
  delete job->body;
  delete job;
}

// Reads through the interface alone, so it accepts bodies made elsewhere too. Null parts are
// skipped, so a record's position can differ from its part index: if part 1 of three is null, part
// 2 becomes record 1.
std::vector<BulksendPartRecord> ReadBulksendBody(IKelMsgBody* body) {
  std::vector<BulksendPartRecord> out;
  if (!body)
    return out;
  const int count = body->GetPartCount();
  for (int i = 0; i < count; ++i) {
    IKelMsgBodyPart* part = body->GetPart(i);
    if (!part)
      continue;
    BulksendPartRecord record;
    record.kind = part->GetKind();
    record.key = part->GetKey().ToUTF8();
    // For parts made here, the text arrives with its marks already replaced by the addresses set
    // so far, so reading before and after an upload can give different texts.
    record.text = part->GetText().ToUTF8();
    record.fileName = part->GetFileName().ToUTF8();
    record.name = part->GetName().ToUTF8();
    record.secondKey = part->GetSecondKey().ToUTF8();
    record.address = part->GetAddress().ToUTF8();
    record.secondAddress = part->GetSecondAddress().ToUTF8();
    record.fileAddress = part->GetFileAddress().ToUTF8();
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace kelhost
