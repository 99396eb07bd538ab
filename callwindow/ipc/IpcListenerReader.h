// The listener's reading of one message: the header the peer wrote, checked against the
// sections it names, and the delivery of the payload. Kept apart from the kernel objects
// so that it can be driven with any header bytes and section contents.
//
// Runs on the listener thread of a channel (or a test's thread); not shared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "callwindow/ipc/Ipc.h"

namespace kel::ipc {

// Where the reader finds the peer's payload sections. Views are borrowed; `length` is
// the bytes that may be read from the view (the section's mapped size).
class IpcReaderSections {
 public:
  virtual ~IpcReaderSections() = default;
  // The peer's extended section, opened and mapped once; null when it cannot be.
  virtual const char* ExtendedView(size_t* length) = 0;
  // Opens and maps the peer's custom section for this message (the previous one was
  // released); null when it cannot be.
  virtual const char* OpenCustomView(size_t* length) = 0;
  // Releases the custom section opened last (after delivery).
  virtual void ReleaseCustomView() = 0;
};

// Receives what the reader delivers; `data` is borrowed for the call.
class IpcReaderSink {
 public:
  virtual ~IpcReaderSink() = default;
  virtual void OnValue(unsigned int type) = 0;
  virtual void OnExtended(unsigned int type, const void* data, int size) = 0;
  virtual void OnCustom(unsigned int type, const void* data, int size) = 0;
};

struct IpcReadOutcome {
  enum Result {
    kDelivered,  // handed to the sink
    kDropped,    // not delivered (unknown kind, bad size, section missing); acknowledge it
    kStop,       // a stop header: the listener ends
  };
  Result result = kDropped;
  int error = 0;  // 31 or 33 when a section could not be had, else 0
};

// Reads the 12 header bytes (copied by the caller out of shared memory) and delivers:
// kind 1 as a value; kind 2 only for sizes 1 to 4 194 304 within the extended view;
// kind 3 only for sizes from 1 up to the custom view's length, the view released after
// delivery; kind 5 asks to stop. Everything else is dropped.
IpcReadOutcome ReadIpcMessage(const unsigned char (&header)[sizeof(SIPC_MSG_HEAD)],
                              IpcReaderSections& sections,
                              IpcReaderSink& sink);

// The header's fields from little-endian bytes, and back.
SIPC_MSG_HEAD DecodeIpcHeader(const unsigned char (&bytes)[sizeof(SIPC_MSG_HEAD)]);
void EncodeIpcHeader(const SIPC_MSG_HEAD& head, unsigned char (&bytes)[sizeof(SIPC_MSG_HEAD)]);

}  // namespace kel::ipc
