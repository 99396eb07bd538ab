// The loader glue of a second-generation plug-in library.
//
// KEL_DEFINE_COMPONENT_LOADER(Entry, UIInstance, BizInstance) defines the
// library's one loader object (class KelComponentLoaderV2__, a function-local
// static built under thread-safe initialisation on the first call and destroyed
// at unload) and its exported entry `Entry` (KelLoadModuleV2ByName, or
// KelLoadModuleV2 for the two plug-ins that use that name). The loader's two
// operations answer the plug-in's singleton getters unchanged. Use it once per
// library, at namespace scope in one source file.
#pragma once

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

#define KEL_DEFINE_COMPONENT_LOADER(Entry, UIInstance, BizInstance)           \
  namespace {                                                                 \
  class KelComponentLoaderV2__ : public kel::KelComponentLoaderV2 {           \
   public:                                                                    \
    ~KelComponentLoaderV2__() override = default;                             \
    kel::KelUIPublisherV2* GetUIObject() override { return UIInstance(); }    \
    kel::KelBizPublisherV2* GetBizObject() override { return BizInstance(); } \
  };                                                                          \
  }                                                                           \
  KEL_PLUGIN_EXPORT kel::KelComponentLoaderV2* Entry() {                      \
    static KelComponentLoaderV2__ loader;                                     \
    return &loader;                                                           \
  }
