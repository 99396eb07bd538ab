#include "bulkmsg/BulksendUI.h"

CBulksendUI* CBulksendUI::Instance() {
  static CBulksendUI ui;
  return &ui;
}

CBulksendUI::CBulksendUI() = default;
CBulksendUI::~CBulksendUI() = default;
