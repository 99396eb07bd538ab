// Bound member calls keep what they were given, converted at the moment they are made.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/KelFunctionalRunnable.h"

namespace {

struct Target {
  std::vector<std::wstring> wide;
  std::vector<std::string> narrow;
  // TakeWide and TakeBoth record what arrived, so the test can check it after the posted calls
  // have run and the caller's buffers are gone.
  void TakeWide(const std::wstring& text) { wide.push_back(text); }
  void TakeBoth(std::wstring text, const std::string& other) {
    wide.push_back(text);
    narrow.push_back(other);
  }
  // Changes the referenced string before recording it, so whichever string the reference names
  // ends up one character longer.
  void Append(std::string& into) { narrow.push_back(into += "!"); }
};

TEST(BoundCall, PointerArgumentsBecomeTheParameterTypeWhenMade) {
  Target target;
  // The buffers are freed before the call runs: only copies made at post time survive.
  auto wide = std::make_unique<std::vector<wchar_t>>(std::vector<wchar_t>{L'a', L'b', L'\0'});
  auto narrow = std::make_unique<std::string>("xyz");
  std::unique_ptr<kel::KelRunnable> one(
      kel::MakeFunctionalRunnable(&target, &Target::TakeWide, wide->data()));
  // The cast gives this call a const pointer where the call above passed a plain wchar_t*, so both
  // pointer kinds must convert to std::wstring.
  std::unique_ptr<kel::KelRunnable> two(kel::MakeFunctionalRunnable(
      &target, &Target::TakeBoth, static_cast<const wchar_t*>(wide->data()), narrow->c_str()));
  (*wide)[0] = L'z';
  // The first letter was overwritten before the release, so a call that still held the pointer
  // could not produce "ab" by luck.
  wide.reset();
  narrow.reset();
  one->OnRunning();
  two->OnRunning();
  EXPECT_EQ(target.wide, (std::vector<std::wstring>{L"ab", L"ab"}));
  EXPECT_EQ(target.narrow, (std::vector<std::string>{"xyz"}));
}

TEST(BoundCall, ReferenceParametersSeeTheStoredValueNotThePosters) {
  Target target;
  std::string original = "text";
  std::unique_ptr<kel::KelRunnable> append(
      kel::MakeFunctionalRunnable(&target, &Target::Append, original));
  append->OnRunning();
  EXPECT_EQ(original, "text") << "the poster's own string is never touched";
  EXPECT_EQ(target.narrow.back(), "text!");
}

}  // namespace
