/*
 * Turns twelve header bytes into at most one call on the sink. ReadIpcMessage decodes the header
 * once, branches on its kind, and checks the claimed size against the section before the sink gets
 * a pointer. The outcome starts out as dropped, so a branch sets only what differs. Nothing is
 * kept between calls.
 */
#include "callwindow/ipc/IpcListenerReader.h"

namespace kel::ipc {
namespace {

int32_t ReadInt32(const unsigned char* bytes) {
  // Widening to unsigned first keeps a top byte of 0x80 or more from shifting into a sign bit;
  // bytes 01 02 00 00 give 513.
  const uint32_t value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                         (static_cast<uint32_t>(bytes[2]) << 16) |
                         (static_cast<uint32_t>(bytes[3]) << 24);
  return static_cast<int32_t>(value);
}

void WriteInt32(int32_t value, unsigned char* bytes) {
  const auto word = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<unsigned char>((word >> (8 * i)) & 0xFF);
}

}  // namespace

SIPC_MSG_HEAD DecodeIpcHeader(const unsigned char (&bytes)[sizeof(SIPC_MSG_HEAD)]) {
  return SIPC_MSG_HEAD{ReadInt32(bytes), ReadInt32(bytes + 4), ReadInt32(bytes + 8)};
}

void EncodeIpcHeader(const SIPC_MSG_HEAD& head, unsigned char (&bytes)[sizeof(SIPC_MSG_HEAD)]) {
  WriteInt32(head.kind, bytes);
  WriteInt32(head.type, bytes + 4);
  WriteInt32(head.size, bytes + 8);
}

IpcReadOutcome ReadIpcMessage(const unsigned char (&header)[sizeof(SIPC_MSG_HEAD)],
                              IpcReaderSections& sections,
                              IpcReaderSink& sink) {
  const SIPC_MSG_HEAD head = DecodeIpcHeader(header);
  const auto type = static_cast<unsigned int>(head.type);
  IpcReadOutcome outcome;
  switch (head.kind) {
    case IPC_HEAD_VALUE:
      sink.OnValue(type);
      outcome.result = IpcReadOutcome::kDelivered;
      return outcome;
    case IPC_HEAD_EXT: {
      if (head.size < 1 || static_cast<uint32_t>(head.size) > kIpcExtSectionSize)
        return outcome;  // a size the extended section cannot hold
      size_t length = 0;
      const char* view = sections.ExtendedView(&length);
      if (!view) {
        outcome.error = 31;
        return outcome;
      }
      // The constant limit above says nothing about this peer's mapping, which may be shorter.
      if (static_cast<size_t>(head.size) > length)
        return outcome;
      sink.OnExtended(type, view, head.size);
      outcome.result = IpcReadOutcome::kDelivered;
      return outcome;
    }
    case IPC_HEAD_CUS: {
      // Zero and negative sizes leave before a section is opened, so there is nothing to release.
      if (head.size < 1)
        return outcome;
      size_t length = 0;
      const char* view = sections.OpenCustomView(&length);
      if (!view) {
        outcome.error = 33;
        return outcome;
      }
      // A size beyond the view must not return here: the view is open and still has to reach the
      // release below.
      if (static_cast<size_t>(head.size) <= length) {
        sink.OnCustom(type, view, head.size);
        outcome.result = IpcReadOutcome::kDelivered;
      }
      // Released at once, so that the sender can make the next one afresh.
      sections.ReleaseCustomView();
      return outcome;
    }
    case IPC_HEAD_STOP:
      outcome.result = IpcReadOutcome::kStop;
      return outcome;
    default:
      return outcome;
  }
}

}  // namespace kel::ipc
