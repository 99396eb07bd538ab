/*
 * Answers every ping with true, through one object made on first use.
 */
#include "mainwindow/platform/MainBiz.h"

namespace sidedock {

MainBiz::~MainBiz() = default;

bool MainBiz::Ping(intptr_t) {
  return true;
}

MainBiz* MainBizInstance() {
  static MainBiz biz;
  return &biz;
}

}  // namespace sidedock
