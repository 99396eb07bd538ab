// The host's name service (1) and command service (18): what they copy of the records
// they are given, and their absence.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "framework/KelServices.h"
#include "platform/host/control/ServiceControl.h"
#include "platform/testkit/HostFixture.h"

namespace {

// Looks the service up afresh on each call and keeps no pointer, so switching a service absent or
// present shows in the very next call. The pointers on the way are not checked, so a running host
// is a precondition.
IKelService* Service(int id) {
  return kel::globalFrameworkV2()->GetFrameworkV1()->GetServiceRegistry()->GetService(id);
}

class HostServicesTest : public kelhost::HostFixture {};

TEST_F(HostServicesTest, TheNameServiceCopiesEachRegistration) {
  // The cast gives null both for an absent service and for one of another type, so the assert
  // below covers both.
  auto* names = dynamic_cast<IKelNameService*>(Service(kKelNameServiceId));
  ASSERT_NE(names, nullptr);
  KelEventListener listener;
  listener.kind = 1;
  wcscpy(listener.name, L"Bulksend");
  KelEventListener full;  // a name field without a terminating zero
  full.kind = 2;
  full.module = 214;
  // Points at the record itself just to have a known address to compare with later.
  full.registry = &full;
  for (wchar_t& unit : full.name)
    unit = L'名';
  EXPECT_EQ(names->Register(200, &listener), 0);
  listener.name[0] = L'X';  // the service keeps its own copy
  EXPECT_EQ(names->Register(2006, &full), 0);
  // A null listener is refused and leaves no record, which is why two records are expected below
  // and not three.
  EXPECT_NE(names->Register(200, nullptr), 0);

  const auto records = kelhost::TakeNameRegistrations();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].event, 200);
  EXPECT_EQ(records[0].kind, 1);
  // The test sets neither module nor registry on this listener, so the zeros are what a
  // default-constructed one holds.
  EXPECT_EQ(records[0].module, 0);
  EXPECT_EQ(records[0].registry, 0);
  EXPECT_EQ(records[0].name, "Bulksend");
  EXPECT_EQ(records[1].event, 2006);
  EXPECT_EQ(records[1].module, 214);
  EXPECT_EQ(records[1].registry, reinterpret_cast<intptr_t>(&full));
  // The copy has to stop at the end of the 64-unit field, as no zero ends it. Each unit becomes
  // three bytes of UTF-8, so the expected name is 192 bytes long.
  std::string expected;
  for (int i = 0; i < 64; ++i)
    expected += "名";
  EXPECT_EQ(records[1].name, expected);
  // Taking the registrations also empties the store, so a second take finds nothing.
  EXPECT_TRUE(kelhost::TakeNameRegistrations().empty());
}

TEST_F(HostServicesTest, TheCommandServiceCopiesForwardedMediaAndRecordsOtherCommands) {
  auto* commands = dynamic_cast<IKelCommandService*>(Service(kKelCommandServiceId));
  ASSERT_NE(commands, nullptr);
  KelForwardMediaArgs args;
  args.bodies.push_back(L"<OBJECT ID='x'/>");
  args.kind = 7;
  args.peerUri = L"mass:1";
  std::vector<kel::KelString> empty;
  KelServiceCommand forward{kKelCommandForwardMedia, &args, &empty};
  EXPECT_EQ(commands->Execute(&forward), 0);
  args.bodies.clear();  // copied during the call
  int word = 5;
  KelServiceCommand unknown{9, &word, nullptr};
  // An unknown command fails but is still recorded, while a null command fails without a record;
  // hence two records below.
  EXPECT_NE(commands->Execute(&unknown), 0);
  EXPECT_NE(commands->Execute(nullptr), 0);

  const auto records = kelhost::TakeServiceCommands();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].command, kKelCommandForwardMedia);
  EXPECT_EQ(records[0].bodies, std::vector<std::string>{"<OBJECT ID='x'/>"});
  EXPECT_EQ(records[0].kind, 7);
  EXPECT_EQ(records[0].peerUri, "mass:1");
  EXPECT_EQ(records[0].thirdCount, 0u);
  EXPECT_EQ(records[0].answer, 0);
  EXPECT_EQ(records[1].command, 9);
  // For a command it does not know the service keeps the payload's address and copies nothing from
  // behind it.
  EXPECT_EQ(records[1].payload, reinterpret_cast<intptr_t>(&word));
  EXPECT_TRUE(records[1].bodies.empty());
  EXPECT_EQ(records[1].answer, 1);
}

TEST_F(HostServicesTest, TheCommandServiceCopiesEachUploadRequestAndLeavesItToTheCaller) {
  auto* commands = dynamic_cast<IKelCommandService*>(Service(kKelCommandServiceId));
  ASSERT_NE(commands, nullptr);
  auto* request = new KelAttachmentUploadRequest();
  request->peer = kel::KelString::FromUTF8("mass-1");
  request->key = kel::KelString::FromUTF8("/tmp/图片.jpg");
  request->kind = 2;
  request->name = kel::KelString::FromUTF8("图片.jpg");
  // The payload is the address of the request pointer, not the request itself. That gives two ways
  // to pass no request: a null pointer behind a valid payload, and a null payload.
  KelServiceCommand upload{kKelCommandUploadAttachment, &request, nullptr};
  EXPECT_EQ(commands->Execute(&upload), 0);
  // The caller's record is untouched and still the caller's to free.
  request->key = L"changed";
  delete request;
  // A payload without a request is refused (nothing to copy).
  KelAttachmentUploadRequest* none = nullptr;
  KelServiceCommand empty{kKelCommandUploadAttachment, &none, nullptr};
  EXPECT_NE(commands->Execute(&empty), 0);
  KelServiceCommand noPayload{kKelCommandUploadAttachment, nullptr, nullptr};
  EXPECT_NE(commands->Execute(&noPayload), 0);

  const auto uploads = kelhost::TakeAttachmentUploads();
  ASSERT_EQ(uploads.size(), 1u);
  // The test sets only peer, key, kind and name; source, option and the reserved fields show what
  // is recorded when the caller leaves the rest alone.
  EXPECT_EQ(uploads[0].source, 7);
  EXPECT_EQ(uploads[0].peer, "mass-1");
  EXPECT_EQ(uploads[0].key, "/tmp/图片.jpg");
  EXPECT_EQ(uploads[0].kind, 2);
  EXPECT_EQ(uploads[0].name, "图片.jpg");
  EXPECT_EQ(uploads[0].option, 1);
  EXPECT_EQ(uploads[0].reserved, std::string(16, '\0'));
  EXPECT_EQ(uploads[0].reserved2, 0);
  EXPECT_TRUE(kelhost::TakeAttachmentUploads().empty());
  const auto records = kelhost::TakeServiceCommands();
  // Refused uploads still leave a command record with answer 1, though only the accepted one left
  // an upload.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].command, kKelCommandUploadAttachment);
  // This is the address of the local pointer variable, so it can be compared although the request
  // is deleted.
  EXPECT_EQ(records[0].payload, reinterpret_cast<intptr_t>(&request));
  EXPECT_EQ(records[0].answer, 0);
  EXPECT_EQ(records[1].answer, 1);
  EXPECT_EQ(records[2].answer, 1);
}

TEST_F(HostServicesTest, AbsentServicesAreNotFound) {
  for (int id : {kKelNameServiceId, kKelCommandServiceId}) {
    SCOPED_TRACE(id);
    // Checked first so that the null further down can only come from the switch.
    ASSERT_NE(Service(id), nullptr);
    kelhost::SetServiceAbsent(id, true);
    EXPECT_EQ(Service(id), nullptr);
    kelhost::SetServiceAbsent(id, false);
    EXPECT_NE(Service(id), nullptr);
  }
}

}  // namespace
