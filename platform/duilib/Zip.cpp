// Reading one file of a zip archive held in memory (duilib/UIlib.h), with libzip.
#include <zip.h>

#include <string>
#include <vector>

#include "duilib/UIlib.h"
#include "toolkit/TextConv.h"

namespace DuiLib {
namespace {

// Layout files are small; an entry claiming more is refused rather than allocated.
constexpr zip_uint64_t kMaxEntryBytes = 16u * 1024u * 1024u;

// Fills out only when the whole entry was read; on any failure it is left unchanged, which lets
// the caller try another name.
bool ReadEntry(zip_t* archive, const std::string& name, std::string* out) {
  zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
  if (index < 0)
    return false;
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The buffer is allocated from the stated size, so the size must be known and at most 16777216
  // bytes.
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
      !(stat.valid & ZIP_STAT_SIZE) || stat.size > kMaxEntryBytes)
    return false;
  zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (!file)
    return false;
  std::string data(static_cast<size_t>(stat.size), '\0');
  // An empty entry skips the read, and its 0 bytes match the size test below.
  zip_int64_t read = data.empty() ? 0 : zip_fread(file, &data[0], stat.size);
  zip_fclose(file);
  // A short read counts as failure, so a truncated layout is not returned.
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
    return false;
  *out = std::move(data);
  return true;
}

}  // namespace

std::string ReadZipEntry(const std::vector<uint8_t>& zip,
                         const std::wstring& folder,
                         const std::wstring& file) {
  if (zip.empty() || file.empty())
    return std::string();
  zip_error_t error;
  zip_error_init(&error);
  // The 0 means libzip does not free the buffer. It stays the caller's and must outlive the
  // archive.
  zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return std::string();
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    // The archive takes over the source only when opening succeeds; after a failure it must be
    // freed here.
    zip_source_free(source);
    zip_error_fini(&error);
    return std::string();
  }
  std::string name = WideToUtf8(file.c_str());
  std::string out;
  // With folder "skin" and file "main.xml", "skin/main.xml" is tried first and then "main.xml". If
  // neither can be read the result is empty, which OnCreate treats as having no skin.
  if (folder.empty() || !ReadEntry(archive, WideToUtf8(folder.c_str()) + "/" + name, &out))
    ReadEntry(archive, name, &out);
  zip_discard(archive);  // frees the source too
  zip_error_fini(&error);
  return out;
}

}  // namespace DuiLib
