// The step in which two plug-ins read the plain text of chat display bodies through the
// host's shared tag-parser cache.
#include <cstdio>
#include <string>

#include "Session.h"
#include "data/KelData.h"
#include "platform/host/control/HostControl.h"

namespace hostmain {

namespace {

// Display bodies as the session's chat messages carry them: a text with an
// emoticon, an image, an at-link.
struct DisplayBody {
  const wchar_t* body;
  const char* plainText;  // UTF-8
};

const DisplayBody kDisplayBodies[] = {
    {L"<FONT Face='微软雅黑' Color='-16777216' Size='10'>你好 hello</Font>"
     L"<OBJECT TYPE=\"OUT_CE\" url=\"\" name=\"smile\" size=\"1024\"             ID=\"e1\" "
     L"WIDTH=\"0\" HEIGHT=\"0\" suitid=\"s1\"></OBJECT>",
     "你好 hello[表情]"},
    {L"<OBJECT TYPE=\"IMG\" url=\"https://files.example.org/a.jpg\" compressUrl=\"\" "
     L"compressMd5=\"\" compressSize=\"0\" name=\"a.jpg\" size=\"2048\" ID=\"i1\" WIDTH=\"64\" "
     L"HEIGHT=\"48\">[图片]</OBJECT>",
     "[图片]"},
    {L"<FONT Face='微软雅黑' Color='-16777216' Size='10'>请看 &amp; 回复 </Font>"
     L"<object type=\"ATLINK\" content=\"@张三\"></object>",
     "请看 & 回复 @张三"},
};

}  // namespace

bool PlainTextOfDisplayBodies(Session& s) {
  ITestPluginBiz* alpha = s.TestPlugin("TestAlpha");
  ITestPluginBiz* beta = s.TestPlugin("TestBeta");
  if (!alpha || !beta) {
    printf("  skipped: the test plug-ins are not loaded\n");
    return true;
  }
  // Alpha parses with the mass-message filter; beta parses the same bodies with
  // it (answered from the shared cache) and without it (new entries).
  const size_t before = kelhost::TagCacheEntryCount();
  bool ok = true;
  for (const DisplayBody& d : kDisplayBodies) {
    std::wstring body = d.body;
    kel::KelCommandObjectV2 filtered(kTestCommandPlainTextFiltered, L"plain text", &body[0]);
    alpha->ObjExecute(&filtered, nullptr);
    beta->ObjExecute(&filtered, nullptr);
    kel::KelCommandObjectV2 plain(kTestCommandPlainText, L"plain text", &body[0]);
    beta->ObjExecute(&plain, nullptr);
    const std::string alphaLine =
        std::string("[test plug-in alpha] plain text (filter 1, host cache): ") + d.plainText;
    const std::string betaLine =
        std::string("[test plug-in beta] plain text (filter 0, host cache): ") + d.plainText;
    const bool seen = s.Logged(alphaLine) && s.Logged(betaLine);
    printf("  plain text \"%s\": %s\n", d.plainText, seen ? "printed by both plug-ins" : "missing");
    ok = ok && seen;
  }
  const size_t added = kelhost::TagCacheEntryCount() - before;
  const size_t bodies = sizeof(kDisplayBodies) / sizeof(kDisplayBodies[0]);
  printf("  shared tag cache: %zu new entries for %zu bodies parsed with and without the filter\n",
         added, bodies);
  return ok && added == 2 * bodies;
}

}  // namespace hostmain
