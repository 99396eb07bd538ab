// The base of every parsed content record of a received message.
#pragma once

namespace rcs::msg {

// Records are not reference counted: whoever holds the pointer a content parser
// returned owns the record and ends it with Release (the transport does so from
// RecvMsgContent's destructor). Handlers borrow records and never release them.
// Slot order: deleting destructor, Release; record interfaces add their accessors
// after these. A record is used by one thread at a time.
class INotifyContentData {
 public:
  virtual ~INotifyContentData() = default;
  // Destroys and frees the record.
  virtual void Release() { delete this; }
};

// Ends a record; a null record is left alone. Every owner releases through this.
inline void ReleaseContent(INotifyContentData* record) {
  if (record)
    record->Release();
}

}  // namespace rcs::msg
