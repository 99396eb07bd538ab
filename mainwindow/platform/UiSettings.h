// The host's UI settings as the content area uses them: the left pane's width.
//
// Threads: UI thread (queue 1).
#pragma once

class IKelUiSettings;

namespace sidedock {

// The width the left pane is laid out with when none is stored.
constexpr int kDefaultLeftPaneWidth = 210;

// The host's UI settings (configuration data 101); null when the host keeps none.
IKelUiSettings* HostUiSettings();
// The stored width of the left pane; kDefaultLeftPaneWidth when the settings are
// missing or the stored width is 0.
int StoredLeftPaneWidth();

}  // namespace sidedock
