#include "orgbook/ui/OrgrosterUI.h"

COrgrosterUI* COrgrosterUI::Instance() {
  static COrgrosterUI instance;
  return &instance;
}

COrgrosterUI::~COrgrosterUI() = default;
