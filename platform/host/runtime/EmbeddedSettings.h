// The host's embedded default settings: what the host program runs on when no
// settings file is given. Every value can be replaced by a settings file with
// the same members.
#pragma once

// KEL_EMBEDDED_PLUGINS: the plug-in libraries the build produces, as a JSON list
// (written when the build is configured).
#include "kel_embedded_plugins.h"

namespace kelhost {

// Builds one JSON document at compile time from three adjacent string literals: the raw text up to
// "plugins", the macro's list, and a raw tail that closes the object. The macro must therefore
// expand to a string literal holding a complete JSON value, "[]" when there are no plug-ins, or
// the joined text no longer parses. Raw literals process no escapes, so a backslash added here
// reaches the JSON parser as it stands. Numbers need care: the serial 3735928559 exceeds
// 2147483647, so a signed 32-bit read cannot hold it. Group 20003 gives memberCount 12 but lists
// one member, so the two may differ.
inline constexpr const char* kEmbeddedSettings = R"json({
  "dataRoot": "",
  "documentsFolder": "",
  "ansiCodePage": 936,
  "logonHeader": "X-Kel-Logon: demo-session",
  "logonToken": "demo-access-token",
  "config": {
    "server": { "publicPageMatch": "https://pa.ombrel.example/pages",
                "platformAddress": "https://pa.ombrel.example",
                "searchHost": "pa.ombrel.example",
                "customerServiceAddress": "@pa.ombrel.example",
                "platformNumber": "12590",
                "workbenchDefaultServer": "oa.ombrel.example",
                "configServer": "http://config.ombrel.example:80",
                "scheduleServer": "http://schedule.ombrel.example:80",
                "addressBookServer": "http://addrbook.ombrel.example:80",
                "orgAddressServer": "https://orgaddr.ombrel.example",
                "interflowServer": "https://interflow.ombrel.example",
                "passwordFindUrl": "http://passport.ombrel.example/password/find",
                "statisticsAppKey": "a7fdd01e8fae85d357ef2e7eb7f13b27",
                "statisticsSecretKey": "e3867e5d26aabc95464356b93a529c47",
                "statisticsDefaultUploadUrl":
                  "https://analytics.ombrel.example/open/v1/event_statis_srv/upload_event",
                "fileServer": "https://files.ombrel.example",
                "fileServer2": "https://files2.ombrel.example" },
    "proxy": { "switch": 0 },
    "client": { "probeToken": "qvm4738", "addressBookSyncWaitSeconds": 300,
                "clientText": "PC", "clientVersion": "2.6.0.1",
                "localServiceCheck": "kel7Ombrel2Check",
                "defaultDeviceIdentity": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
                "sipcDomain": "sipc.ombrel.example", "offlineCertificateKey": "offline.certificate" }
  },
  "owner": {
    "uri": "uid:10001;tel=+8613800000001",
    "userId": "10001",
    "mobile": "13800000001",
    "displayName": "演示用户",
    "nickname": "演示",
    "memberStatus": "1",
    "memberLevel": "2",
    "gender": "1",
    "impresa": "今天也要加油",
    "birthDate": "1990-05-01",
    "localName": "演示用户",
    "profileText": "今天也要加油",
    "sipcAddress": "sip:10001@sipc.ombrel.example"
  },
  "contacts": [
    { "uri": "uid:10002;tel=+8613800000002", "userId": "10002", "mobile": "13800000002",
      "displayName": "李华", "nickname": "华", "memberStatus": "1", "memberLevel": "1",
      "gender": "1", "impresa": "在开会", "birthDate": "1988-11-20", "localName": "李华（同事）",
      "profileText": "在开会" },
    { "uri": "uid:10003;tel=+8613800000003", "userId": "10003", "mobile": "13800000003",
      "displayName": "王芳", "nickname": "芳芳", "memberStatus": "0", "memberLevel": "0",
      "gender": "2", "impresa": "", "birthDate": "1992-03-08", "localName": "王芳", "profileText": "" }
  ],
  "orgTree": { "members": ["13800000002", "13800000004"] },
  "groups": [
    { "id": "20001", "name": "研发部", "type": "OrgGroup", "ownerFlag": "false",
      "members": [
        { "mobile": "13800000001", "displayName": "演示用户", "userId": "10001",
          "groupNickname": "演示" },
        { "mobile": "13800000002", "displayName": "李华", "userId": "10002",
          "groupNickname": "华工" } ] },
    { "id": "20002", "name": "周末羽毛球", "type": "NormalGroup", "ownerFlag": "true",
      "members": [
        { "mobile": "13800000001", "displayName": "演示用户", "userId": "10001",
          "groupNickname": "队长" },
        { "mobile": "13800000003", "displayName": "王芳", "userId": "10003",
          "groupNickname": "芳" } ] },
    { "id": "20003", "name": "项目讨论", "type": "NormalGroup", "ownerFlag": "false",
      "memberCount": 12, "uri": "sip:PG20003@sipc.ombrel.example", "ownerText": "pg-20003",
      "members": [
        { "mobile": "13800000003", "displayName": "王芳", "userId": "10003",
          "groupNickname": "" } ] }
  ],
  "runtime": { "logonState": 4, "connectionType": "0", "sipcHandle": "1" },
  "osVersion": "10.0.19045",
  "volumeSerials": { "C": 3735928559, "D": 305419896 },
  "carrierTypes": { "13800000001": 1 },
  "numberRanges": {
    "first": { "13000000000": "13999999999", "15000000000": "15999999999",
               "18000000000": "18999999999" },
    "second": { "17000000000": "17999999999" },
    "third": { "19000000000": "19999999999" } },
  "resources": {
    "IDS_ADDRESS_BOOK_LABEL_NETERROR": "网络异常，请稍后重试",
    "IDS_ADDRESS_BOOK_LABEL_LISTISNULL": "通讯录为空",
    "IDS_ADDRESS_BOOK_POPTIP_DOWNLOADFAIL": "同步失败，请稍后重试",
    "IDS_POP_INFO_ADDRBOOK_SUCCESS": "通讯录同步成功",
    "IDS_CHATHISTORY_RECV_ERRORMSG": "[消息接收失败]" },
  "registry": {},
  "plugins": )json" KEL_EMBEDDED_PLUGINS R"json(
})json";

}  // namespace kelhost
