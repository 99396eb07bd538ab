// The readable class name of a plug-in object, for log lines.
#pragma once

#include <string>
#include <typeinfo>

namespace sidedock {

// The demangled name of the object's dynamic type (empty for null). Reads only
// the object's type information, so call it while the object is alive.
template <class T>
std::string ClassNameOf(T* object);

std::string DemangledName(const std::type_info& type);

template <class T>
std::string ClassNameOf(T* object) {
  return object ? DemangledName(typeid(*object)) : std::string();
}

}  // namespace sidedock
