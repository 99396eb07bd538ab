// Loading plug-in libraries side by side, and what they export.
#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/plugins/ITestPlugin.h"
#include "platform/testkit/HostFixture.h"
#include "toolkit/TagParser.h"

namespace {

// Builds the file name from the bare library name: "testplugin_alpha" becomes
// "libtestplugin_alpha.so" in the binary directory.
std::string PluginPath(const std::string& name) {
  return std::string(KEL_BIN_DIR) + "/lib" + name + ".so";
}

// Names a library exports (defined dynamic symbols), as `nm -D` lists them.
std::set<std::string> ExportedNames(const std::string& path) {
  // If the command cannot be started the set stays empty. The export test then fails, because it
  // expects names, instead of passing without having looked.
  std::set<std::string> names;
  std::string command = "nm -D --defined-only '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return names;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    char address[64], type[8], name[900];
    // The widths are one below the buffer sizes to leave room for the terminator. A line counts
    // only if address, type and name are all there.
    if (sscanf(line, "%63s %7s %899s", address, type, name) == 3)
      names.insert(name);
  }
  pclose(pipe);
  return names;
}

using PluginLoading = kelhost::HostFixture;

TEST_F(PluginLoading, TwoPluginsSideBySideEachAnswerTheirOwnSingletons) {
  kelhost::PluginInfo alpha, beta;
  std::string error;
  ASSERT_TRUE(kelhost::LoadPlugin(PluginPath("testplugin_alpha"), "Alpha", &alpha, &error))
      << error;
  ASSERT_TRUE(kelhost::LoadPlugin(PluginPath("testplugin_beta"), "Beta", &beta, &error)) << error;
  EXPECT_EQ(alpha.entry, "KelLoadModuleV2ByName");
  ASSERT_NE(alpha.loader, nullptr);
  ASSERT_NE(beta.loader, nullptr);
  EXPECT_NE(alpha.loader, beta.loader);
  EXPECT_NE(static_cast<void*>(alpha.biz), static_cast<void*>(beta.biz));
  EXPECT_NE(static_cast<void*>(alpha.ui), static_cast<void*>(beta.ui));

  struct Case {
    kelhost::PluginInfo* plugin;
    const char* name;
    const char* publisher;
  } cases[] = {{&alpha, "alpha", "Alpha"}, {&beta, "beta", "Beta"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both libraries export the same function name, so the symbol is looked up through the
    // plug-in's own handle; that is what gives each case its own loader.
    auto load =
        reinterpret_cast<KelLoadModuleV2Fn>(dlsym(c.plugin->handle, "KelLoadModuleV2ByName"));
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load(), c.plugin->loader) << "the loader is one object";
    EXPECT_EQ(load()->GetBizObject(), c.plugin->biz);
    EXPECT_EQ(load()->GetUIObject(), c.plugin->ui);
    auto* biz = dynamic_cast<ITestPluginBiz*>(c.plugin->biz);
    auto* ui = dynamic_cast<ITestPluginUI*>(c.plugin->ui);
    ASSERT_NE(biz, nullptr);
    ASSERT_NE(ui, nullptr);
    EXPECT_STREQ(biz->PluginName(), c.name);
    EXPECT_STREQ(ui->PluginName(), c.name);
    // The loader has been called several more times by now, so a count of 1 shows that the
    // repeated calls did not build another publisher.
    EXPECT_EQ(biz->BuiltCount(), 1);
    // The framework finds the publishers by the names the host bound them to.
    EXPECT_EQ(kel::globalFrameworkV2()->GetBizPublisher(c.publisher), c.plugin->biz);
    EXPECT_EQ(kel::globalFrameworkV2()->GetUIPublisher(c.publisher), c.plugin->ui);
  }
}

TEST_F(PluginLoading, CommandsReachThePublisherAtOnceOrOnQueue2) {
  kelhost::PluginInfo alpha;
  ASSERT_TRUE(kelhost::LoadPlugin(PluginPath("testplugin_alpha"), "Alpha", &alpha));
  auto* biz = dynamic_cast<ITestPluginBiz*>(alpha.biz);
  ASSERT_NE(biz, nullptr);
  kel::KelCommandObjectV2 now(41, L"now");
  // ObjExecute runs on the calling thread, so its effect can be checked straight away. The queued
  // command below shows its effect only once WaitIdle has returned.
  EXPECT_TRUE(biz->ObjExecute(&now, nullptr));
  EXPECT_EQ(biz->LastCommand(), 41);
  EXPECT_TRUE(biz->QueueCommandObjExecute(kel::KelCommandObjectV2(42, L"later")));
  kelhost::WaitIdle();
  EXPECT_EQ(biz->LastCommand(), 42);
}

TEST_F(PluginLoading, InterfaceTypesAreOneObjectAcrossLibraries) {
  kelhost::PluginInfo alpha, beta;
  ASSERT_TRUE(kelhost::LoadPlugin(PluginPath("testplugin_alpha"), "Alpha", &alpha));
  ASSERT_TRUE(kelhost::LoadPlugin(PluginPath("testplugin_beta"), "Beta", &beta));
  auto* alphaBiz = dynamic_cast<ITestPluginBiz*>(alpha.biz);
  auto* betaBiz = dynamic_cast<ITestPluginBiz*>(beta.biz);
  ASSERT_NE(alphaBiz, nullptr);
  ASSERT_NE(betaBiz, nullptr);
  // Each plug-in casts the other's publisher from inside its own library.
  ASSERT_NE(betaBiz->PeerName("Alpha"), nullptr);
  EXPECT_STREQ(betaBiz->PeerName("Alpha"), "alpha");
  ASSERT_NE(alphaBiz->PeerName("Beta"), nullptr);
  EXPECT_STREQ(alphaBiz->PeerName("Beta"), "beta");
  // The logon publisher is of another type, so the cast inside the plug-in answers null instead of
  // a wrong pointer.
  EXPECT_EQ(alphaBiz->PeerName("logonV2"), nullptr);
  // One type_info object, bound from the interface library by every side.
  EXPECT_EQ(alphaBiz->InterfaceType(), static_cast<const void*>(&typeid(ITestPluginBiz)));
  EXPECT_EQ(betaBiz->InterfaceType(), static_cast<const void*>(&typeid(ITestPluginBiz)));
}

// Compares the whole line, not a part of it, and ignores the position, so other log lines in
// between do no harm.
bool LoggedLine(const std::vector<kelhost::LogLine>& lines, const std::string& text) {
  for (const kelhost::LogLine& line : lines) {
    if (line.text == text)
      return true;
  }
  return false;
}

// Plug-ins reach one tag parser cache through configuration info 13; a parser one
// plug-in made serves the others, and the host lets go of it before the library
// that made it unloads (else stopping the host would run unmapped code).
TEST_F(PluginLoading, PluginsShareTheHostTagCacheUntilTheyUnload) {
  kelhost::PluginInfo alpha, beta;
  ASSERT_TRUE(kelhost::LoadPlugin(PluginPath("testplugin_alpha"), "Alpha", &alpha));
  ASSERT_TRUE(kelhost::LoadPlugin(PluginPath("testplugin_beta"), "Beta", &beta));
  IKelDataRegistry* data = kel::globalFrameworkV2()->GetFrameworkV1()->GetDataRegistry();
  auto* config = dynamic_cast<IKelConfigData*>(data->GetData(101));
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->GetConfigInfo(12), nullptr);
  auto* singletons = dynamic_cast<IKelSingletonInfo*>(config->GetConfigInfo(13));
  ASSERT_NE(singletons, nullptr);
  CTagParserCache* cache = singletons->GetTagContext();
  ASSERT_NE(cache, nullptr);

  // The commands take a pointer to this text, so it must outlive the calls; they run at once, so a
  // local is enough. The mixed case of FONT and Font and the style block exercise the parser.
  std::wstring body = L"<FONT>hi <div>there</div><style>p{}</style></Font><OBJECT TYPE=\"CE\"/>";
  kel::KelCommandObjectV2 filtered(kTestCommandPlainTextFiltered, L"plain text", &body[0]);
  kel::KelCommandObjectV2 plain(kTestCommandPlainText, L"plain text", &body[0]);
  alpha.biz->ObjExecute(&filtered, nullptr);
  EXPECT_EQ(kelhost::TagCacheEntryCount(), 1u);
  beta.biz->ObjExecute(&filtered, nullptr);
  // Body and filter are the same as in alpha's call, so the count stays at 1. The unfiltered
  // command that follows has the same body but adds a second entry, so the filter is part of what
  // tells entries apart.
  EXPECT_EQ(kelhost::TagCacheEntryCount(), 1u);  // alpha's parser served beta
  beta.biz->ObjExecute(&plain, nullptr);
  EXPECT_EQ(kelhost::TagCacheEntryCount(), 2u);
  const std::vector<kelhost::LogLine> lines = kelhost::TakeLogLines();
  EXPECT_TRUE(
      LoggedLine(lines, "[test plug-in alpha] plain text (filter 1, host cache): hi there[表情]"));
  EXPECT_TRUE(
      LoggedLine(lines, "[test plug-in beta] plain text (filter 1, host cache): hi there[表情]"));
  // Without the filter the content of the style block stays in the text, hence "p{}" after
  // "there"; with it that part is dropped. The OBJECT tag gives "[表情]" both ways.
  EXPECT_TRUE(LoggedLine(
      lines, "[test plug-in beta] plain text (filter 0, host cache): hi therep{}[表情]"));

  // This library's own copy of the parser reads the tree alpha made.
  CSharedPtr<CTagParser> parser;
  // Asks for the same body with filter 1, which is already cached, so the count has to stay at 2.
  GetTagParser(parser, cache, body, 1);
  EXPECT_EQ(kelhost::TagCacheEntryCount(), 2u);
  std::wstring text;
  for (const CSharedPtr<CTagNode>& node : parser->GetNodes().items)
    text += node->GetText();
  EXPECT_EQ(text, L"hi there[表情]");
  // This reference must go before the host stops. The parser was made by alpha, and releasing it
  // last, after alpha is unloaded, would run code that is no longer mapped.
  parser.Reset();
  EXPECT_TRUE(kelhost::StopHost());
  EXPECT_EQ(kelhost::TagCacheEntryCount(), 0u);
}

TEST_F(PluginLoading, QueuedCommandCarriesItsBytesIntoThePlugin) {
  kelhost::PluginInfo alpha;
  ASSERT_TRUE(kelhost::LoadPlugin(PluginPath("testplugin_alpha"), "Alpha", &alpha));
  auto* biz = dynamic_cast<ITestPluginBiz*>(alpha.biz);
  ASSERT_NE(biz, nullptr);
  {
    std::string text = "carried text";
    // The command is a temporary and the text a local of this block, so the bytes have to be
    // copied while the call runs. The size leaves out the terminator: 12 bytes for "carried text".
    EXPECT_TRUE(biz->QueueCommandObjExecute(
        kel::KelCommandObjectV2(43, L"carry", text.data(), text.size())));
    // Overwrites the text at the same length, so a queued command still pointing at it would
    // deliver twelve '#' characters instead of the original.
    text.assign(text.size(), '#');
  }
  kelhost::WaitIdle();
  EXPECT_EQ(biz->LastCommand(), 43);
  EXPECT_STREQ(biz->LastPayloadText(), "carried text");
}

TEST_F(PluginLoading, OnlyTheLoaderEntriesAreExported) {
  // Symbols every shared object carries, and what the sanitizer runtime adds.
  auto ignorable = [](const std::string& name) {
    return name == "_init" || name == "_fini" || name == "__bss_start" || name == "_edata" ||
           name == "_end" || name.rfind("__asan", 0) == 0 || name.rfind("__odr_asan", 0) == 0 ||
           name.rfind("__ubsan", 0) == 0 || name.rfind("__sanitizer", 0) == 0;
  };
  struct Case {
    const char* library;
    std::set<std::string> entries;
  } cases[] = {
      {"testplugin_alpha", {"KelLoadModuleV2ByName"}},
      {"testplugin_beta", {"KelLoadModuleV2ByName"}},
      {"testplugin_v1", {"SetFramework", "InitKelModule"}},
  };
  for (const Case& c : cases) {
    std::set<std::string> exported;
    for (const std::string& name : ExportedNames(PluginPath(c.library))) {
      if (!ignorable(name))
        exported.insert(name);
    }
    // Comparing whole sets catches both an extra export and a missing entry point.
    EXPECT_EQ(exported, c.entries) << c.library;
  }
}

TEST_F(PluginLoading, FirstGenerationPluginReceivesTheFrameworkAndRegisters) {
  kelhost::PluginInfo v1;
  std::string error;
  ASSERT_TRUE(kelhost::LoadPlugin(PluginPath("testplugin_v1"), "", &v1, &error)) << error;
  // A first-generation library has no loader object, so the entry reported is the function that
  // received the framework and the loader stays null. That it registered shows in component 99.
  EXPECT_EQ(v1.entry, "SetFramework");
  EXPECT_EQ(v1.loader, nullptr);
  IKelFramework* framework = kel::globalFrameworkV2()->GetFrameworkV1();
  ASSERT_NE(framework, nullptr);
  EXPECT_NE(framework->GetComponentRegistry()->FindComponent(99), nullptr);
}

TEST_F(PluginLoading, BadLibrariesAreRefusedWithAClearError) {
  std::string error;
  kelhost::PluginInfo info;
  EXPECT_FALSE(kelhost::LoadPlugin(PluginPath("no_such_plugin"), "X", &info, &error));
  EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
  // A shared object without any loader entry (the win32 stand-in is one).
  error.clear();
  EXPECT_FALSE(kelhost::LoadPlugin(PluginPath("kelwin32"), "X", &info, &error));
  EXPECT_NE(error.find("no loader entry"), std::string::npos) << error;
  // A refused library must leave nothing behind: no publisher under the name it was to get, and no
  // entry in the list of loaded plug-ins.
  EXPECT_EQ(kel::globalFrameworkV2()->GetBizPublisher("X"), nullptr);
  EXPECT_TRUE(kelhost::LoadedPlugins().empty());
}

}  // namespace
