#!/bin/sh
# Builds the test executables that exercise threads with ThreadSanitizer (in
# build/tsan, without AddressSanitizer) and runs them. Any data race, lock-order
# inversion or other ThreadSanitizer report fails the run.
set -eu
cd "$(dirname "$0")/.."

# The test executables whose code runs on more than one thread: queues, timers and the
# stand-ins' own threads (the browser engine's pipe reader among them).
TSAN_TESTS="host_tests masslist_server_tests winuser_tests win32_tests toolkit_tests transport_tests transport_client_tests relaykit_tests pushservice_tests content_tests uikernel_tests hostui_tests rolodesk_tests webhost_tests webhost_chromium_tests chromium_tests pagebridge_tests pagebridge_chromium_tests jsbridge_business_tests bulksend_tests schedule_server_tests scalora_tests nimbracards_tests addrbook_server_tests buddyin_tests nimbracards_e2e_tests win32_kernel_tests metricbox_core_tests callwindow_control_tests callwindow_window_tests webwell_tests ipc_tests"

JOBS="${KEL_JOBS:-$(nproc)}"
# The statistics plug-in's publishers posting from several threads to its worker, and the
# analytics service it uploads to.
TSAN_TESTS="$TSAN_TESTS metricbox_tests analytics_server_tests"
TSAN_TESTS="$TSAN_TESTS ombrel_tests dxgi_tests"
# Pages in the real browser loading the local service's answers.
TSAN_TESTS="$TSAN_TESTS ombrel_chromium_tests"
TSAN_TESTS="$TSAN_TESTS agorix_tests"
# The enterprise address book: answers writing the organisation tree on the HTTP
# thread while the UI thread reads it.
TSAN_TESTS="$TSAN_TESTS orgroster_tests"
# The file transfer: commands on host threads beside the cloud-file library's callbacks.
TSAN_TESTS="$TSAN_TESTS filetransfer_tests"
TSAN_TESTS="$TSAN_TESTS skyshelf_tests"
TSAN_TESTS="$TSAN_TESTS callwindow_bridge_tests callpane_window_tests"
TSAN_TESTS="$TSAN_TESTS cef_tests cef_chromium_tests callwindow_browser_tests callwindow_browser_chromium_tests"
TSAN_TESTS="$TSAN_TESTS agorix_biz_tests"
# The browser control and the workbench: browser events and page answers reach them on the
# UI thread from the browser host and the bridge's worker.
TSAN_TESTS="$TSAN_TESTS webpanel_tests orgdesk_tests orgdesk_chromium_tests"
# The chat pages and the subscription list: pages closing while the requests they
# posted run on the worker thread.
TSAN_TESTS="$TSAN_TESTS agorix_chat_tests"
TSAN_TESTS="$TSAN_TESTS agorix_ui_tests"
# The public-account panels: their requests cross to the biz on queue 2 as copies.
TSAN_TESTS="$TSAN_TESTS agorix_panels_tests"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_TSAN=ON -DKEL_SANITIZE=OFF \
  -DKEL_WERROR=ON -DKEL_TESTS=ON >/dev/null
# Only these executables (and what they need) are built.
# shellcheck disable=SC2086
cmake --build build/tsan -j "$JOBS" --target $TSAN_TESTS

# halt_on_error stops a test at its first report, so that report fails it.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(pwd)/scripts/tsan.supp"
labels="^($(echo $TSAN_TESTS | tr ' ' '|'))\$"
ctest --test-dir build/tsan -L "$labels" --no-tests=error --output-on-failure -j "$JOBS"
echo "tsan: $TSAN_TESTS ran without a report"
