/*
 * Supplies the one empty chat page, created on first use.
 */
#include "mainwindow/platform/EmptyChatContentStub.h"

namespace sidedock {

EmptyChatContentStub* EmptyChatContentStub::Instance() {
  static EmptyChatContentStub stub;
  return &stub;
}

}  // namespace sidedock
