#include "toolkit/GzipCodec.h"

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

bool CGzipCodec::Decompress(const std::string& in, std::string& out) {
  if (in.size() < static_cast<size_t>(kHeaderSize + kTrailerSize))
    return false;
  if (in.size() > static_cast<size_t>(INT32_MAX))
    return false;
  out.clear();
  if (inflateReady && inflateReset(&inflateStream) != Z_OK)
    return false;
  return Inflate(in.data() + kHeaderSize, static_cast<int>(in.size()) - kHeaderSize - kTrailerSize,
                 out);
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

bool CGzipCodec::Inflate(const void* data, int n, std::string& out) {
  if (n < 1 || !data)
    return false;
  if (!inflateReady) {
    if (inflateInit2(&inflateStream, windowBits) != Z_OK)
      return false;
    inflateReady = true;
  }
  unsigned char block[kInflateBlock];
  inflateStream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  inflateStream.avail_in = static_cast<uInt>(n);
  for (;;) {
    inflateStream.next_out = block;
    inflateStream.avail_out = kInflateBlock;
    int rc = inflate(&inflateStream, Z_SYNC_FLUSH);
    size_t produced = kInflateBlock - inflateStream.avail_out;
    out.append(reinterpret_cast<const char*>(block), produced);
    switch (rc) {
      case Z_STREAM_END:
        return true;
      case Z_OK:
        if (inflateStream.avail_out != 0)
          return true;
        break;  // the block is full: more may follow
      case Z_BUF_ERROR:
        // No progress possible. With the input used up, the data ended exactly at a
        // block boundary and everything has been appended.
        return inflateStream.avail_in == 0;
      default:  // Z_DATA_ERROR, Z_STREAM_ERROR, Z_MEM_ERROR, Z_NEED_DICT
        return false;
    }
  }
}
