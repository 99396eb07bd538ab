// The key functions of the toast interfaces: their type information and vtables live in
// this one library, so a cast to them works in every plug-in that links it.
#include "mainwindow/scalora/public/IScaloraBiz.h"

namespace Scalora {

IWindowData::~IWindowData() = default;
IWindowProp::~IWindowProp() = default;
IBizCalllback::~IBizCalllback() = default;

}  // namespace Scalora

IScaloraBiz::~IScaloraBiz() = default;
IScaloraUI::~IScaloraUI() = default;
