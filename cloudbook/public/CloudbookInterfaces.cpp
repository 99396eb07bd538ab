// The key functions of the cloud address book's public interfaces: their type
// information and vtables live in this one library, so a cast to them works in every
// plug-in that links it.
#include "cloudbook/public/INimbracardsBiz.h"
#include "cloudbook/public/INimbracardsUI.h"

INimbracardsUI::~INimbracardsUI() = default;
void INimbracardsUI::DeleteSelectedContacts() {}
void INimbracardsUI::EditSelectedContact() {}
void INimbracardsUI::NewContact() {}

INimbracardsBiz::~INimbracardsBiz() = default;
