// The address-book API stand-in, driven with a plain HTTP client.
#include "platform/servers/addrbook/AddressBookServer.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressBookServerTest, Listens) {
  kelstub::AddressBookServer server("10001");
  EXPECT_TRUE(server.IsListening());
}

}  // namespace
