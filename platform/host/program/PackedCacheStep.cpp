// The step in which a plug-in writes a packed (compressed) cache file in the user's
// folders and reads it back.
#include <cstdio>
#include <string>

#include "Session.h"
#include "data/KelData.h"

namespace hostmain {

bool KeepPackedCache(Session& s) {
  ITestPluginBiz* alpha = s.TestPlugin("TestAlpha");
  if (!alpha) {
    printf("  skipped: no TestAlpha publisher\n");
    return true;
  }
  std::wstring text = L"会话缓存 session cache ";
  for (int i = 0; i < 200; ++i)
    text += L"联系人 contact ";
  kel::KelCommandObjectV2 cache(kTestCommandCache, L"cache", &text[0]);
  alpha->ObjExecute(&cache, nullptr);
  const bool whole = s.Logged("read back whole");
  printf("  packed cache file %s\n", whole ? "written and read back whole" : "damaged");
  return whole;
}

}  // namespace hostmain
