// The host's string library (hostapi/hostlibs/Strbank.h): the texts by key.
#include "hostlibs/Strbank.h"

#include <cstring>

namespace {

struct Entry {
  const char* key;
  const char* text;  // UTF-8
};

const Entry kTexts[] = {
    {"IDS_CHAT_MSGTIME_TODAY", "今天"},
    {"IDS_CHAT_MSGTIME_YESTERDAY", "昨天"},
    {"IDS_CHAT_MSGTIME_BEFORE_YESTERDAY", "前天"},
    // File transfer's failure texts. The no-space text takes the file's size for its "%s".
    {"IDS_FILESHARE_SENDFILE_FILEERROR", "发送文件失败，文件读取错误"},
    {"IDS_FILESHARE_RECVFILE_FILEACCESSERROR", "接收文件失败，文件无法访问 (已完成 0%)"},
    {"IDS_FILESHARE_FILE_USING", "文件正在被使用，发送失败"},
    {"IDS_FILESHARE_RECVFILE_USING", "文件正在被使用，接收失败"},
    {"IDS_FILESHARE_RECVFILE_NOSPACE", "磁盘空间不足"},
    {"IDS_OFFICE_FILE_OFFLINE_NOEXIST", "离线文件已不存在"},
    {"IDS_FILESHARE_FILE_NOSPACE", "云端空间不足，文件大小%s"},
    {"IDS_FILESHARE_FILE_TIMEOUT", "文件传输超时"},
};

}  // namespace

KEL_PLUGIN_EXPORT const char* GetStringByKey(const std::string& key) {
  for (const Entry& entry : kTexts) {
    if (key == entry.key)
      return entry.text;
  }
  return "";
}
