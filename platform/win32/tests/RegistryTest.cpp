// Registry values: opening keys, reading with Windows' size rules, writing, and the
// JSON store behind them (read afresh, replaced whole, corrupt files kept aside).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/control/Win32Control.h"
#include "platform/win32/testing/TempFolder.h"
#include "win32/WinReg.h"

namespace {

using kel::win32::testing::ReadBytes;
using kel::win32::testing::TempFolder;
using kel::win32::testing::WriteBytes;

// Three levels deep, so that creating this one key also gives the tests two parents to open.
constexpr wchar_t kKey[] = L"SOFTWARE\\Vorant\\Quillon";

// Points the process-wide store at a file in a new folder. The file does not exist until a test
// writes it. Clearing the path in TearDown returns to the in-memory store before the folder object
// is destroyed.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = temp_.Native("registry.json");
    kel::win32::SetRegistryStorePath(store_);
  }
  void TearDown() override { kel::win32::SetRegistryStorePath(std::string()); }

  LONG OpenKey(const wchar_t* name, REGSAM access, HKEY* key) {
    return RegOpenKeyExW(HKEY_CURRENT_USER, name, 0, access, key);
  }
  // Parses the file directly instead of asking the registry functions, so that a test sees what is
  // really on disk. A parse failure fails the test and prints the text.
  Json::Value StoreJson() {
    Json::Value root;
    std::string errors;
    Json::CharReaderBuilder builder;
    std::string text = ReadBytes(store_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << text;
    return root;
  }

  TempFolder temp_;
  std::string store_;
};

TEST_F(Registry, KeysOpenOnlyWhenTheyExist) {
  // Starts as a non-null value to show that a failed open sets the handle to null.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, OpenKey(kKey, KEY_READ, &key));
  EXPECT_EQ(nullptr, key);
  // Opening never creates anything.
  EXPECT_FALSE(std::filesystem::exists(store_));

  ASSERT_TRUE(kel::win32::RegistryCreateKey(kKey));
  ASSERT_EQ(ERROR_SUCCESS, OpenKey(kKey, KEY_READ, &key));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  // A closed handle is no longer known, so closing it twice is an error and not a silent success.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));

  // Parents exist through their children, names compare without ASCII case, and a
  // sub-key opens relative to an open key.
  HKEY parent = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, OpenKey(L"software\\VORANT", KEY_READ, &parent));
  HKEY child = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(parent, L"quillon", 0, KEY_READ, &child));
  RegCloseKey(child);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(parent, L"Ombrel", 0, KEY_READ, &child));
  RegCloseKey(parent);
  // "SOFTWARE\Vor" is not a parent of "SOFTWARE\Vorant".
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, OpenKey(L"SOFTWARE\\Vor", KEY_READ, &key));
  // A handle that no open call gave out is refused before the sub-key's name matters.
  EXPECT_EQ(ERROR_INVALID_HANDLE,
            RegOpenKeyExW(reinterpret_cast<HKEY>(0x4242), L"x", 0, KEY_READ, &key));
}

TEST_F(Registry, StringValueReadsWithWindowsSizeRules) {
  // The control function takes UTF-8: the three bytes E4 B8 AD are the one character U+4E2D. The
  // wide text thus has 7 characters, and its size counts 8 units with the terminator.
  ASSERT_TRUE(kel::win32::RegistrySetValue(kKey, L"UserPathV5", REG_SZ, "/data/\xE4\xB8\xAD"));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, OpenKey(kKey, KEY_READ, &key));
  const std::wstring expected = L"/data/\x4E2D";
  const DWORD bytes = static_cast<DWORD>((expected.size() + 1) * sizeof(wchar_t));

  DWORD type = 0;
  DWORD size = 0;
  // Without a buffer the call is a size query: it succeeds and fills in the type and the bytes
  // needed.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"UserPathV5", nullptr, &type, nullptr, &size));
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(bytes, size);

  wchar_t small[3];
  size = sizeof(small);
  // Three units cannot hold eight. The call fails but still reports the full size, so that a
  // caller can allocate and try again.
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, L"UserPathV5", nullptr, &type,
                                              reinterpret_cast<BYTE*>(small), &size));
  EXPECT_EQ(bytes, size);

  wchar_t buffer[64];
  size = sizeof(buffer);
  // Value names, like key names, are found whatever their ASCII case.
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"userpathv5", nullptr, &type,
                                            reinterpret_cast<BYTE*>(buffer), &size));
  EXPECT_EQ(bytes, size);
  EXPECT_EQ(expected, std::wstring(buffer));

  // The name asked for is the beginning of a stored one, which must not count as a match.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"UserPath", nullptr, &type,
                                                   reinterpret_cast<BYTE*>(buffer), &size));
  RegCloseKey(key);
}

TEST_F(Registry, SetValueStoresTheTextWithoutItsTerminator) {
  ASSERT_TRUE(kel::win32::RegistryCreateKey(kKey));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, OpenKey(kKey, KEY_READ | KEY_SET_VALUE, &key));
  const std::wstring text = L"/home/u/Documents/Quillon/";
  // The size passed in includes the terminator, as is usual for REG_SZ. The store drops it, and
  // reading puts it back.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"UserPathV5", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(text.c_str()),
                                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
  RegCloseKey(key);

  // The whole key path is one member name with backslashes in it; keys are not nested as objects
  // inside each other.
  Json::Value entry = StoreJson()["HKEY_CURRENT_USER"]["SOFTWARE\\Vorant\\Quillon"]["UserPathV5"];
  EXPECT_EQ("REG_SZ", entry["type"].asString());
  EXPECT_EQ("/home/u/Documents/Quillon/", entry["data"].asString());
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(kel::win32::RegistryGetValue(kKey, L"UserPathV5", &type, &data));
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ("/home/u/Documents/Quillon/", data);
  // Nothing but the store is left in the folder (the sibling was renamed over it).
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(temp_.path()))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(1, files);
}

TEST_F(Registry, OtherTypesTravelAsBytes) {
  // The length is given because the data holds zero bytes, at which a plain literal would end.
  // Read back on a little-endian machine, 07 00 00 00 is the number 7.
  ASSERT_TRUE(
      kel::win32::RegistrySetValue(kKey, L"Count", REG_DWORD, std::string("\x07\0\0\0", 4)));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, OpenKey(kKey, KEY_READ, &key));
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD type = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"Count", nullptr, &type,
                                            reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(REG_DWORD, type);
  EXPECT_EQ(7u, value);
  EXPECT_EQ(4u, size);
  RegCloseKey(key);
}

// Rights belong to the handle and not to the key: the same key is opened twice, once without the
// right to write and once without the right to read.
TEST_F(Registry, RightsOfTheHandleAreEnforced) {
  ASSERT_TRUE(kel::win32::RegistrySetValue(kKey, L"v", REG_SZ, "x"));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, OpenKey(kKey, KEY_QUERY_VALUE, &key));
  const wchar_t text[] = L"y";
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(key, L"v", 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(text), sizeof(text)));
  RegCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, OpenKey(kKey, KEY_SET_VALUE, &key));
  DWORD size = 0;
  // Asking just for the size also needs the right to query.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, &size));
  RegCloseKey(key);
}

TEST_F(Registry, EveryCallSeesChangesMadeToTheFileMeanwhile) {
  ASSERT_TRUE(kel::win32::RegistryCreateKey(kKey));
  HKEY key = nullptr;
  // The handle must stand for the key's name and not for a copy of its values, or the change to
  // the file below would go unseen.
  ASSERT_EQ(ERROR_SUCCESS, OpenKey(kKey, KEY_READ | KEY_SET_VALUE, &key));
  // Another process writes the file while the key is open.
  WriteBytes(store_, R"({"HKEY_CURRENT_USER": {"SOFTWARE\\Vorant\\Quillon":
                         {"UserPath": {"type": "REG_EXPAND_SZ", "data": "%HOME%/Old"}}},
                         "HKEY_CLASSES_ROOT": {"kept": {}}})");
  wchar_t buffer[32];
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"UserPath", nullptr, &type,
                                            reinterpret_cast<BYTE*>(buffer), &size));
  EXPECT_EQ(REG_EXPAND_SZ, type);
  EXPECT_EQ(std::wstring(L"%HOME%/Old"), std::wstring(buffer));  // not expanded

  // A write keeps what it does not know about.
  const wchar_t text[] = L"/new";
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"UserPathV5", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(text), sizeof(text)));
  // The write has to start from the file as it is now. Saving an older picture of it would lose
  // both the other root and the value put in by the outside writer.
  Json::Value root = StoreJson();
  EXPECT_TRUE(root["HKEY_CLASSES_ROOT"].isMember("kept"));
  EXPECT_EQ("%HOME%/Old",
            root["HKEY_CURRENT_USER"]["SOFTWARE\\Vorant\\Quillon"]["UserPath"]["data"].asString());

  // The key deleted under an open handle.
  ASSERT_TRUE(kel::win32::RegistryDeleteKey(L"SOFTWARE\\Vorant"));
  // Deleting the parent took this key with it. An open handle reports that its key was deleted,
  // while a new open further down just finds nothing.
  EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExW(key, L"UserPathV5", 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(text), sizeof(text)));
  RegCloseKey(key);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, OpenKey(kKey, KEY_READ, &key));
}

TEST_F(Registry, CorruptStoreReadsAsEmptyAndIsKeptAsideBeforeAWrite) {
  // The text breaks off after a key's name, as if a write had been interrupted, so it cannot be
  // parsed although its start looks right.
  const std::string corrupt = "{\"HKEY_CURRENT_USER\": {\"SOFTWARE\\\\Vorant\\\\Quillon\": ";
  WriteBytes(store_, corrupt);
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, OpenKey(kKey, KEY_READ, &key));
  EXPECT_EQ(corrupt, ReadBytes(store_));  // reading changes nothing

  // Takes the first backup name, so the store has to move on to ".corrupt.1" instead of replacing
  // the earlier backup.
  WriteBytes(store_ + ".corrupt", "an earlier one");
  ASSERT_TRUE(kel::win32::RegistrySetValue(kKey, L"UserPathV5", REG_SZ, "/d"));
  EXPECT_EQ(corrupt, ReadBytes(store_ + ".corrupt.1"));
  EXPECT_EQ("an earlier one", ReadBytes(store_ + ".corrupt"));
  ASSERT_EQ(ERROR_SUCCESS, OpenKey(kKey, KEY_READ, &key));
  RegCloseKey(key);

  // A store of the wrong shape counts as corrupt too.
  WriteBytes(store_, R"({"HKEY_CURRENT_USER": {"K": {"v": {"type": "REG_DWORD", "data": "zz"}}}})");
  // K is listed in the file, yet it is not found: one bad value makes the whole store read as
  // empty.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, OpenKey(L"K", KEY_READ, &key));
}

// Differs from a corrupt store, whose bytes can be read and set aside. Here the content is
// unknown, so writes must fail and leave everything in place.
TEST_F(Registry, UnreadableStoreIsNeverOverwritten) {
  // A folder where the file should be: it exists but cannot be read as a file.
  std::filesystem::create_directory(store_);
  // A file inside shows afterwards that the folder was neither replaced nor emptied.
  WriteBytes(store_ + "/inside", "keep");
  EXPECT_FALSE(kel::win32::RegistrySetValue(kKey, L"UserPathV5", REG_SZ, "/d"));
  EXPECT_FALSE(kel::win32::RegistryCreateKey(kKey));
  EXPECT_EQ("keep", ReadBytes(store_ + "/inside"));
}

TEST_F(Registry, StoreFolderIsCreatedOnTheFirstWrite) {
  // Neither "host" nor "host/data" exists yet, so the write must create both levels. store_ is
  // changed as well because StoreJson reads from it.
  store_ = temp_.Native("host/data/registry.json");
  kel::win32::SetRegistryStorePath(store_);
  ASSERT_TRUE(kel::win32::RegistryCreateKey(kKey));
  EXPECT_TRUE(StoreJson()["HKEY_CURRENT_USER"].isMember("SOFTWARE\\Vorant\\Quillon"));
}

// Does without the fixture, which would set a file. An empty path selects the in-memory store;
// that outlives a single test, so it is cleared at the start and again at the end.
TEST(RegistryInMemory, WithoutAFileTheStoreLivesInTheProcess) {
  kel::win32::SetRegistryStorePath(std::string());
  ASSERT_TRUE(kel::win32::RegistryClear());
  ASSERT_TRUE(kel::win32::RegistrySetValue(L"A\\B", L"v", REG_SZ, "text"));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"A", 0, KEY_READ, &key));
  RegCloseKey(key);
  std::string data;
  // Names given in another case still match, and a null type pointer is accepted when the caller
  // wants the data alone.
  EXPECT_TRUE(kel::win32::RegistryGetValue(L"a\\b", L"V", nullptr, &data));
  EXPECT_EQ("text", data);
  ASSERT_TRUE(kel::win32::RegistryClear());
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, L"A", 0, KEY_READ, &key));
}

// Stores that are hostile or of a shape the stand-in never writes: every read answers
// as for an empty store, without harm, and the next write keeps the bytes aside.
TEST_F(Registry, DamagedStoresReadAsEmptyAndAreKeptAsideBeforeAWrite) {
  // A parser that calls itself for each level could run out of stack on input like this, so depth
  // has to be bounded.
  const std::string deepArrays = std::string(1000, '[') + std::string(1000, ']');
  std::string deepObjects;
  for (int i = 0; i < 1000; ++i)
    deepObjects += "{\"a\":";
  // The innermost value is 1, followed by one closing brace for each of the 1000 objects opened.
  deepObjects += "1" + std::string(1000, '}');
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The rows cover excessive depth, text that is no JSON object, wrong types at the level of root,
  // key, value and field, and a repeated member. The label is printed when a check fails.
  const Case cases[] = {
      {"arrays nested 1000 deep", "{\"HKEY_CLASSES_ROOT\": " + deepArrays + "}"},
      {"objects nested 1000 deep in a value",
       R"({"HKEY_CURRENT_USER": {"SOFTWARE\\Vorant\\Quillon": {"v": )" + deepObjects + "}}}"},
      {"nested just past the limit",
       "{\"x\": " + std::string(65, '[') + std::string(65, ']') + "}"},
      {"empty file", ""},
      {"root is an array", "[]"},
      {"root is text", "\"text\""},
      {"keys are an array", R"({"HKEY_CURRENT_USER": []})"},
      {"a key is text", R"({"HKEY_CURRENT_USER": {"K": "v"}})"},
      {"a value is a number", R"({"HKEY_CURRENT_USER": {"K": {"v": 4}}})"},
      {"type is an object", R"({"HKEY_CURRENT_USER": {"K": {"v": {"type": {}, "data": ""}}}})"},
      {"type is unknown", R"({"HKEY_CURRENT_USER": {"K": {"v": {"type": "REG_X", "data": ""}}}})"},
      {"type is negative", R"({"HKEY_CURRENT_USER": {"K": {"v": {"type": -1, "data": ""}}}})"},
      {"data is missing", R"({"HKEY_CURRENT_USER": {"K": {"v": {"type": "REG_SZ"}}}})"},
      {"data is a number",
       R"({"HKEY_CURRENT_USER": {"K": {"v": {"type": "REG_DWORD", "data": 7}}}})"},
      {"string data is an object",
       R"({"HKEY_CURRENT_USER": {"K": {"v": {"type": "REG_SZ", "data": {"x": 1}}}}})"},
      {"duplicate key", R"({"HKEY_CURRENT_USER": {}, "HKEY_CURRENT_USER": {}})"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Each case gets its own file, so its backup name is still free: case0.json is kept as
    // case0.json.corrupt, with no number added.
    store_ = temp_.Native("case" + std::to_string(index++) + ".json");
    kel::win32::SetRegistryStorePath(store_);
    WriteBytes(store_, c.bytes);
    HKEY key = nullptr;
    // The rows put their damage under K or under kKey, so both are tried; some of them do list the
    // key that must not be found.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, OpenKey(L"K", KEY_READ, &key)) << c.what;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, OpenKey(kKey, KEY_READ, &key)) << c.what;
    EXPECT_FALSE(kel::win32::RegistryGetValue(L"K", L"v", nullptr, nullptr)) << c.what;
    // Has to be checked before the write below, which is the step allowed to move the damaged
    // bytes.
    EXPECT_EQ(c.bytes, ReadBytes(store_)) << c.what;

    ASSERT_TRUE(kel::win32::RegistrySetValue(kKey, L"UserPathV5", REG_SZ, "/d")) << c.what;
    EXPECT_EQ(c.bytes, ReadBytes(store_ + ".corrupt")) << c.what;
    std::string data;
    // The write started a usable store in place of the damaged one, so its value reads back.
    EXPECT_TRUE(kel::win32::RegistryGetValue(kKey, L"UserPathV5", nullptr, &data)) << c.what;
    EXPECT_EQ("/d", data) << c.what;
  }
}

TEST_F(Registry, StoreWithinTheNestingLimitKeepsWhatItDoesNotKnow) {
  // Thirty arrays around the number 1: deep, but accepted, so the file must be carried over whole
  // and not set aside.
  const std::string kept = std::string(30, '[') + "1" + std::string(30, ']');
  WriteBytes(store_, "{\"HKEY_CLASSES_ROOT\": " + kept + "}");
  ASSERT_TRUE(kel::win32::RegistrySetValue(kKey, L"v", REG_SZ, "x"));
  EXPECT_FALSE(std::filesystem::exists(store_ + ".corrupt"));
  Json::Value member = StoreJson()["HKEY_CLASSES_ROOT"];
  // Each pass steps one array inward. After 29 passes member is the thirtieth and innermost array,
  // whose element is the 1.
  for (int depth = 0; depth < 29; ++depth) {
    ASSERT_TRUE(member.isArray()) << depth;
    // The element lives inside member, so it is copied out before member is overwritten.
    member = Json::Value(member[0]);
  }
  ASSERT_TRUE(member.isArray());
  EXPECT_EQ(1, member[0].asInt());
}

// Fixes the umask so that the modes checked do not depend on who runs the tests. It belongs to the
// whole process and is therefore put back afterwards.
class RegistryFile : public Registry {
 protected:
  void SetUp() override {
    Registry::SetUp();
    oldMask_ = umask(022);
  }
  void TearDown() override {
    umask(oldMask_);
    Registry::TearDown();
  }
  mode_t ModeOf(const std::string& path) {
    struct stat st;
    // lstat describes a link itself and not its target. The mask removes the file type and leaves
    // the permission bits with setuid, setgid and sticky.
    EXPECT_EQ(0, lstat(path.c_str(), &st)) << path;
    return st.st_mode & 07777;
  }
  // Sets the last write time of a file to `secondsAgo` before now.
  void Age(const std::string& path, int secondsAgo) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    // utimensat takes the access time first and the write time second; both get the same value.
    times[1] = times[0];
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
  }
  mode_t oldMask_ = 0;
};

TEST_F(RegistryFile, StoreKeepsItsPermissionsAndANewOneIsPrivate) {
  ASSERT_TRUE(kel::win32::RegistryCreateKey(kKey));
  // A file created with the common mode 0666 would be 0644 under this umask, so 0600 shows that
  // the store asks for a private file.
  EXPECT_EQ(0600u, ModeOf(store_));
  // 0640 is neither the private default nor what the umask would give, so finding it after the
  // write means it was carried over to the replacement file.
  ASSERT_EQ(0, chmod(store_.c_str(), 0640));
  ASSERT_TRUE(kel::win32::RegistrySetValue(kKey, L"v", REG_SZ, "x"));
  EXPECT_EQ(0640u, ModeOf(store_));
}

// A rename onto the link's own name would replace the link with a plain file and leave the target
// old. The replacement must therefore happen where the link points.
TEST_F(RegistryFile, StoreBehindALinkIsWrittenThroughIt) {
  std::filesystem::create_directory(temp_.Native("real"));
  const std::string real = temp_.Native("real/registry.json");
  WriteBytes(real, "{}");
  std::filesystem::create_symlink(real, store_);
  ASSERT_TRUE(kel::win32::RegistrySetValue(kKey, L"v", REG_SZ, "x"));
  EXPECT_TRUE(std::filesystem::is_symlink(store_));
  EXPECT_NE(std::string::npos, ReadBytes(real).find("Quillon"));
}

TEST_F(RegistryFile, FirstUseRemovesNewFilesOfWritersThatAreGone) {
  // A process that has ended: its id no longer runs.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit ends the child at once, without running the test program's exit handlers a second time.
  if (child == 0)
    _exit(0);
  // Until it is waited for, an ended child still holds its id and would look alive.
  ASSERT_EQ(child, waitpid(child, nullptr, 0));
  const std::string dead = std::to_string(child);
  const std::string self = std::to_string(getpid());
  // The parent process serves as a writer that is still running.
  const std::string live = std::to_string(getppid());
  struct Leftover {
    std::string name;
    int secondsAgo;
    bool removed;
  };
  // A leftover is named after the store, then ".tmp.", a process id and a number. A dead writer's
  // file goes at any age, and so does one with our own id. With a live id age decides: two hours
  // is removed, 60 seconds is kept. Names of another shape stay: no number, a letter for it,
  // something after it, a zero before the id, or another store's name.
  const Leftover leftovers[] = {
      {"registry.json.tmp." + dead + ".3", 0, true},
      {"registry.json.tmp." + self + ".0", 0, true},  // an earlier process with our id
      {"registry.json.tmp." + live + ".8", 2 * 3600, true},
      {"registry.json.tmp." + live + ".9", 60, false},  // its writer may still run
      {"registry.json.tmp." + dead, 0, false},
      {"registry.json.tmp." + dead + ".x", 0, false},
      {"registry.json.tmp." + dead + ".3.bak", 0, false},
      {"registry.json.tmp.0" + dead + ".3", 0, false},
      {"other.json.tmp." + dead + ".3", 0, false},
      {"registry.json.corrupt", 0, false},
  };
  for (const Leftover& l : leftovers) {
    WriteBytes(temp_.Native(l.name), "partial");
    // Comes after the write, which would set the time to now again.
    Age(temp_.Native(l.name), l.secondsAgo);
  }
  HKEY key = nullptr;
  // Nothing has used the store since SetUp set its path, so this open is the first use, and the
  // files had to be in place before it.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, OpenKey(kKey, KEY_READ, &key));  // a read, no write
  for (const Leftover& l : leftovers)
    EXPECT_EQ(l.removed, !std::filesystem::exists(temp_.Native(l.name))) << l.name;
  // Cleaning up must not create the store as a side effect.
  EXPECT_FALSE(std::filesystem::exists(store_));
}

}  // namespace
