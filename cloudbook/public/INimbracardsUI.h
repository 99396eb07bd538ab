// The cloud address-book plug-in's UI publisher, as the contacts tab reaches it by the
// name "Nimbracards" (dynamic_cast of kel::KelFrameworkV2::GetUIPublisher's answer).
//
// Threads: UI thread (queue 1) only. Ownership: the sub-plug-in is the address-book
// library's static object; callers borrow it while that library is loaded. The texts
// are taken by value. Declaration order is slot order.
#pragma once

#include <string>

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

class IRolodeskPlugin;  // mainwindow/public/IRolodeskPlugin.h

class KEL_IFACE INimbracardsUI : public kel::KelUIPublisherV2 {
 public:
  ~INimbracardsUI() override;
  // The address book's contact sub-plug-in (id 5).
  virtual IRolodeskPlugin* GetContactPlugin() = 0;
  // Deletes the contacts selected in the address-book panel (nothing without a panel).
  virtual void DeleteSelectedContacts();
  // Opens the new-contact form with this mobile number and name (nothing while the
  // address book has no panel).
  virtual void ShowContact(std::string mobile, std::string name) = 0;
  // Opens the selected contact for editing (nothing without a panel).
  virtual void EditSelectedContact();
  // Opens the new-contact form empty (nothing without a panel).
  virtual void NewContact();
};
