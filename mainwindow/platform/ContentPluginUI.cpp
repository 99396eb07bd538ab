/*
 * Saves the left pane's width in the host's UI settings when the chat splitter reports a move.
 */
#include "data/KelData.h"
#include "mainwindow/platform/ContentPluginManager.h"
#include "mainwindow/platform/PlatformModule.h"
#include "mainwindow/platform/UiSettings.h"

namespace sidedock {

ContentPluginUI::~ContentPluginUI() = default;

LRESULT ContentPluginUI::ProcessUIMessage(UI::UIMSG* msg, int) {
  if (!msg || !splitter || msg->sender != splitter || msg->code != UI::UI_NM_SPLITTER_MOVED)
    return 0;
  UI::IObject* left = State().leftPane;
  IKelUiSettings* settings = HostUiSettings();
  // The width is read from the pane itself, not from the message.
  if (left && settings)
    settings->SetLeftPaneWidth(left->GetWidth());
  return 0;
}

}  // namespace sidedock
