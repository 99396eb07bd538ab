// The mass-message plug-in's UI publisher ("Bulksend"): the door through which the
// host's app store and mass-message view ask for work. Requests are copied and moved to
// the worker (queue 2); results come back on the UI thread as commands to the view
// (views/BulksendView.h).
//
// Threads: UI thread (queue 1) only, except QuerySmsDetails (any thread; its statistics
// run on the calling thread). Ownership: see BulksendRecords.h for each record.
// Declaration order is slot order.
#pragma once

#include <cstdint>

#include "bulkmsg/public/BulksendRecords.h"
#include "kel_export.h"
#include "publishers/IAppStoreContent.h"
#include "win32/WinTypes.h"

class KEL_IFACE IBulksendUI : public IAppStoreContentProvider {
 public:
  ~IBulksendUI() override;
  // (IAppStoreContentProvider::GetAppPlugin: starts the list fetch and answers the
  // plug-in object.)
  virtual void LoadMassLists(UPDATE_MASS_LIST_ST* request) = 0;
  virtual void LoadMassMessages(UPDATE_BULKSEND_ST* request) = 0;
  virtual void SendChatMessage(KelSendChatMessageArgs args) = 0;
  // The first operation of the view object the panel placed; 0 without a panel.
  virtual HWND GetViewHandle() = 0;
  virtual void DeleteMessage(KelDeleteMsgArgs args) = 0;
  virtual void DeleteMassList(KelDeleteMsgArgs args) = 0;
  virtual void RemoveMembers(SYNC_DELETE_BULKSEND_MEMBER args) = 0;
  virtual void AddMembers(SYNC_ADD_BULKSEND_MEMBER args) = 0;
  virtual void SearchReceivers(SEARCH_INFO args) = 0;
  virtual void SaveMassList(SYNC_BULKSEND_LIST args) = 0;
  virtual void DeleteMassLists(SYNC_DEL_BULKSEND_LIST args) = 0;
  // Asks for the SMS delivery details of a message (wide uuid); answers its argument.
  // Null does nothing.
  virtual const wchar_t* QuerySmsDetails(const wchar_t* messageUuid) = 0;
};
