#include "toolkit/GzipCodec.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const int kInflateBlock = 4096;

void AppendLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

CGzipCodec::CGzipCodec(int level, int windowBits, int memLevel, int strategy, int method)
    : level(level), method(method), windowBits(windowBits), memLevel(memLevel), strategy(strategy) {
  std::memset(&inflateStream, 0, sizeof(inflateStream));
  std::memset(&deflateStream, 0, sizeof(deflateStream));
}

CGzipCodec::~CGzipCodec() {
  if (inflateReady)
    inflateEnd(&inflateStream);
  if (deflateReady)
    deflateEnd(&deflateStream);
}

bool CGzipCodec::Compress(const void* data, int n, std::string& out) {
  out.clear();
  const uint32_t now = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)));
  const char magic[] = {'\x1F', '\x8B', '\x08', '\x00'};
  out.append(magic, sizeof(magic));
  AppendLe32(out, now);
  out.push_back('\x04');
  out.push_back('\x00');
  // A new frame needs a new deflate stream: data of an earlier frame must not be
  // referenced by this one.
  if (deflateReady && deflateReset(&deflateStream) != Z_OK)
    return false;
  if (!Deflate(data, n, out))
    return false;
  AppendLe32(out, 0);
  AppendLe32(out, static_cast<uint32_t>(n < 0 ? 0 : n));
  return true;
}

bool CGzipCodec::CompressString(const std::string& in, std::string& out) {
  if (in.size() > static_cast<size_t>(INT32_MAX))
    return false;
  return Compress(in.data(), static_cast<int>(in.size()), out);
}

bool CGzipCodec::Decompress(const std::string& in, std::string& out, size_t limit) {
  if (in.size() < static_cast<size_t>(kHeaderSize + kTrailerSize))
    return false;
  if (in.size() > static_cast<size_t>(INT32_MAX))
    return false;
  out.clear();
  if (inflateReady && inflateReset(&inflateStream) != Z_OK)
    return false;
  const int n = static_cast<int>(in.size()) - kHeaderSize - kTrailerSize;
  // The trailer's size (modulo 2^32) says how much room to make; deflate never packs
  // more than about 1032 bytes into one, so a larger claim is not believed.
  uint32_t recorded = 0;
  for (int i = 3; i >= 0; --i)
    recorded = (recorded << 8) | static_cast<uint8_t>(in[in.size() - 4 + static_cast<size_t>(i)]);
  const size_t plausible = static_cast<size_t>(n) * 1032 + 64;
  const size_t expected = std::min({static_cast<size_t>(recorded), plausible, limit});
  return InflateSized(in.data() + kHeaderSize, n, out, limit, expected);
}

bool CGzipCodec::Deflate(const void* data, int n, std::string& out) {
  if (n < 1)
    return true;
  if (!data)
    return false;
  if (!deflateReady) {
    if (deflateInit2(&deflateStream, level, method, windowBits, memLevel, strategy) != Z_OK)
      return false;
    deflateReady = true;
  }
  // The bound covers incompressible data plus the sync-flush marker in one block.
  const size_t blockSize = static_cast<size_t>(n) + static_cast<size_t>(n) / 100 + 13;
  std::vector<unsigned char> block(blockSize);
  deflateStream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  deflateStream.avail_in = static_cast<uInt>(n);
  for (;;) {
    deflateStream.next_out = block.data();
    deflateStream.avail_out = static_cast<uInt>(blockSize);
    int rc = deflate(&deflateStream, Z_SYNC_FLUSH);
    size_t produced = blockSize - deflateStream.avail_out;
    out.append(reinterpret_cast<const char*>(block.data()), produced);
    if (rc != Z_OK)
      return false;
    if (deflateStream.avail_out != 0)
      return true;
  }
}

bool CGzipCodec::Inflate(const void* data, int n, std::string& out, size_t limit) {
  return InflateSized(data, n, out, limit, 0);
}

bool CGzipCodec::InflateSized(const void* data,
                              int n,
                              std::string& out,
                              size_t limit,
                              size_t expected) {
  if (n < 1 || !data)
    return false;
  if (!inflateReady) {
    if (inflateInit2(&inflateStream, windowBits) != Z_OK)
      return false;
    inflateReady = true;
  }
  // zlib writes straight into out, into room made ahead and doubled when it fills
  // (the answers are those of a fixed block: Z_OK with room left ends the data). One
  // byte of room beyond the limit tells a stream that would exceed it.
  const size_t base = out.size();
  const size_t ceiling = limit == SIZE_MAX ? limit : limit + 1;
  size_t produced = 0;
  size_t room = std::min(std::max(expected + 1, static_cast<size_t>(kInflateBlock)), ceiling);
  out.resize(base + room);
  inflateStream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  inflateStream.avail_in = static_cast<uInt>(n);
  bool ok;
  for (;;) {
    if (produced == room) {
      if (room == ceiling) {  // more than the limit
        out.resize(base);
        return false;
      }
      room = room > ceiling - room ? ceiling : std::max(room * 2, room + kInflateBlock);
      room = std::min(room, ceiling);
      out.resize(base + room);
    }
    const size_t offer = std::min(room - produced, static_cast<size_t>(UINT32_MAX));
    inflateStream.next_out = reinterpret_cast<Bytef*>(&out[base + produced]);
    inflateStream.avail_out = static_cast<uInt>(offer);
    const int rc = inflate(&inflateStream, Z_SYNC_FLUSH);
    produced += offer - inflateStream.avail_out;
    if (rc == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (rc == Z_OK) {
      if (inflateStream.avail_out != 0) {
        ok = true;
        break;
      }
      continue;  // the room is full: more may follow
    }
    if (rc == Z_BUF_ERROR) {
      // No progress possible. With the input used up, the data ended exactly at the
      // end of the room and everything has been written.
      ok = inflateStream.avail_in == 0;
      break;
    }
    ok = false;  // Z_DATA_ERROR, Z_STREAM_ERROR, Z_MEM_ERROR, Z_NEED_DICT
    break;
  }
  if (produced > limit) {
    out.resize(base);
    return false;
  }
  out.resize(base + produced);
  return ok;
}
