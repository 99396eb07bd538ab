// Finding UI objects by name under the root of a 5 000-object layout, against a plain
// std::unordered_map lookup of the same names.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/uikernel/control/UiKernelControl.h"
#include "uikernel/UIApplication.h"

namespace {

constexpr int kPanels = 50;
constexpr int kSubPanels = 10;
constexpr int kLeaves = 9;  // 50 + 500 + 4 500 objects under the root

// The loaded layout's root and the sample of names that both benches look up, so that the two
// search for the same strings.
struct Tree {
  UI::IObject* root = nullptr;
  std::vector<std::wstring> names;  // looked up in this order
};

// Builds the layout text, loads it and picks the names once, on the first call, before either
// bench starts its timed loop. A null root is how a failed load shows.
const Tree& BigTree() {
  static const Tree tree = [] {
    Tree made;
    std::string xml = "<layout><Window id=\"root\">";
    int n = 0;
    // Gives every object its own id from the shared counter and records it in document order:
    // object_0 is the first panel, object_1 its first sub-panel, object_2 to object_10 that one's
    // leaves. Copying char by char into a wide string works because the ids are ASCII.
    auto name = [&](std::vector<std::wstring>* names) {
      const std::string id = "object_" + std::to_string(n++);
      names->push_back(std::wstring(id.begin(), id.end()));
      return id;
    };
    std::vector<std::wstring> all;
    for (int p = 0; p < kPanels; ++p) {
      xml += "<Panel id=\"" + name(&all) + "\">";
      for (int s = 0; s < kSubPanels; ++s) {
        xml += "<Panel id=\"" + name(&all) + "\">";
        for (int l = 0; l < kLeaves; ++l)
          xml += "<Object id=\"" + name(&all) + "\"/>";
        xml += "</Panel>";
      }
      xml += "</Panel>";
    }
    xml += "</Window></layout>";
    kelui::WindowingCalls none;
    kelui::SetWindowingCalls(&none);
    kelui::SetLayoutText(L"BenchTree", xml);
    GetUIApplication()->GetDUIRes()->LoadWindowLayout(
        L"BenchTree", reinterpret_cast<HWND>(uintptr_t{0x4242}), &made.root);
    // A spread of names from every depth, in a scattered order.
    for (size_t i = 0; i < all.size(); i += 7)
      made.names.push_back(all[(i * 7919) % all.size()]);
    // The loop above took 722 of the 5 050 names. 7919 shares no factor with 5 050, so no name
    // comes twice: i = 0 picks index 0, i = 7 picks 55 433 % 5 050 = 4 933.
    return made;
  }();
  return tree;
}

void FindByNameProject(benchmark::State& state) {
  const Tree& tree = BigTree();
  if (!tree.root) {
    state.SkipWithError("layout did not load");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    UI::IObject* found = tree.root->FindDecendantUIObject(tree.names[i].c_str());
    benchmark::DoNotOptimize(found);
    // Goes round the names again once all have been asked for, as the iteration count is not tied
    // to their number.
    if (++i == tree.names.size())
      i = 0;
  }
}

void FindByNameBaseline(benchmark::State& state) {
  const Tree& tree = BigTree();
  std::unordered_map<std::wstring, const void*> map;
  // The stored addresses stay valid because the names live in the static tree.
  for (const std::wstring& name : tree.names)
    map[name] = &name;
  // Adds 50 * 10 * 10 = 5 000 keys; their prefix keeps them from clashing with the object_ names.
  for (int n = 0; n < kPanels * kSubPanels * (kLeaves + 1); ++n)
    map[L"filler_" + std::to_wstring(n)] = nullptr;  // as many entries as the tree has
  size_t i = 0;
  for (auto _ : state) {
    auto found = map.find(tree.names[i]);
    benchmark::DoNotOptimize(found);
    if (++i == tree.names.size())
      i = 0;
  }
}

}  // namespace

BENCHMARK(FindByNameProject)->Name("UiObjectFindByName/project");
BENCHMARK(FindByNameBaseline)->Name("UiObjectFindByName/baseline");
