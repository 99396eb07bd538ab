/*
 * Pins the sizes of two records in pointer-sized words, the first-position marker's value, and the
 * match between the list interface's IID and its named constant.
 */
#include <gtest/gtest.h>

#include "uikernel/UIApplication.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "widgetry/RolodeskList.h"

namespace {

TEST(UiKernelDeclarations, RecordsKeepTheirWordCounts) {
  EXPECT_EQ(sizeof(UI::OfficeMainLeftSideAppPluginItemInfo), 9 * sizeof(void*));
  EXPECT_EQ(sizeof(UI::RolodeskFunctionItemInfo), 5 * sizeof(void*));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(UI::UITVI_FIRST), 0xFFFF0001u);
  EXPECT_TRUE(UI::IListCtrlBase::IID == UI::IID_IListCtrlBase);
}

}  // namespace
