// The settings store on a real file: restarts, damaged files, interrupted and failed flushes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <climits>
#include <filesystem>

#include "Support.h"
#include "services/UserDefault.h"

using engine::UserDefault;
using support::LogCapture;
using support::TempFolder;
namespace fs = std::filesystem;

namespace {

// Keys and values that break naive formats: markup, quotes, separators, controls, Korean.
const std::vector<std::pair<std::string, std::string>> kAwkwardStrings = {
    {"plain", "value"},
    {"한국어 키", "안녕하세요, 타보!"},
    {"quotes\"'", "say \"hi\" & 'bye'"},
    {"<markup>&amp;", "<a href=\"x\">&lt;</a>"},
    {"  spaces  ", "  leading and trailing  "},
    {"line\nbreak\r\t", "two\nlines\r\n"},
    {"percent%41", "100%25 %"},
    {std::string("nul\0byte", 8), std::string("\0\x01\x7F\xFF", 4)},
    {"empty value", ""},
    {"", "empty key"},
};

// POSIX open hands out the lowest unused number, and closing at once frees it again, so the result
// is the descriptor the next open would get, or -1 if this open fails. As a soft limit on open
// files it blocks that next open: with 0 to 4 in use the result is 5, and a limit of 5 allows only
// 0 to 4.
int lowestFreeDescriptor() {
    int fd = open("/dev/null", O_RDONLY);
    if (fd >= 0) close(fd);
    return fd;
}

// Writes the values that expectEveryType reads back, so the two lists must change together. The
// numbers sit at the edges of their types: 1577836800 is exact as a float, whose neighbours there
// are 128 apart, 0.1 has no exact binary form, and 5e-324 reads as the smallest positive double,
// so text with too few digits would lose them.
void fillEveryType(UserDefault& s) {
    s.setBoolForKey("isCheckPrivacy", true);
    s.setBoolForKey("isBackSound", false);
    s.setIntegerForKey("is_korean", 1);
    s.setIntegerForKey("popup_index", -1);
    s.setIntegerForKey("int_min", INT_MIN);
    s.setIntegerForKey("int_max", INT_MAX);
    s.setFloatForKey("interval_popup_time", 1577836800.f);
    s.setFloatForKey("event_summer_1577836800.000000", 0.1f);
    s.setDoubleForKey("double", 0.1);
    s.setDoubleForKey("tiny", 5e-324);
    for (const auto& kv : kAwkwardStrings) s.setStringForKey(kv.first, kv.second);
}

// Compares floats and doubles exactly, since a restart may not change a single bit. Where a
// default is passed it differs from the stored value, so a lost key fails the check: isBackSound
// was stored as false and is asked for with true, and "<missing>" tells a lost string from one
// stored empty.
void expectEveryType(const UserDefault& s) {
    EXPECT_TRUE(s.getBoolForKey("isCheckPrivacy", false));
    EXPECT_FALSE(s.getBoolForKey("isBackSound", true));
    EXPECT_EQ(s.getIntegerForKey("is_korean", 0), 1);
    EXPECT_EQ(s.getIntegerForKey("popup_index", 7), -1);
    EXPECT_EQ(s.getIntegerForKey("int_min"), INT_MIN);
    EXPECT_EQ(s.getIntegerForKey("int_max"), INT_MAX);
    EXPECT_EQ(s.getFloatForKey("interval_popup_time"), 1577836800.f);
    EXPECT_EQ(s.getFloatForKey("event_summer_1577836800.000000"), 0.1f);
    EXPECT_EQ(s.getDoubleForKey("double"), 0.1);
    EXPECT_EQ(s.getDoubleForKey("tiny"), 5e-324);
    for (const auto& kv : kAwkwardStrings) EXPECT_EQ(s.getStringForKey(kv.first, "<missing>"), kv.second) << kv.first;
}

// GoogleTest builds a new fixture for each test, so dir and logs start anew every time. A restart
// is played by building another UserDefault on the same path() while the folder stays.
class UserDefaultFile : public ::testing::Test {
protected:
    std::string path() const { return dir.file("settings.txt"); }
    std::vector<std::string> setAsideFiles() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().find(".damaged-") != std::string::npos) out.push_back(e.path().string());
        // Directory iteration has no set order, so the paths are sorted to make the result
        // repeatable.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Everything in the folder besides the settings file and its damaged copies.
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir.path())) {
            std::string name = e.path().filename().string();
            // The folder lock's own file may lie beside the settings, so it doesn't count as a
            // stray. Bare names are returned, not paths, so that tests can compare them with plain
            // literals.
            if (name != "settings.txt" && name != engine::FolderLock::kFileName &&
                name.find(".damaged-") == std::string::npos)
                out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    TempFolder dir;
    LogCapture logs;
};

TEST_F(UserDefaultFile, EveryTypeAndAnyBytesSurviveARestart) {
    {
        // The inner scope destroys the first store before the second is built, so the values
        // checked below can only have come from the file.
        UserDefault store(path());
        fillEveryType(store);
        ASSERT_TRUE(store.flush());
    }
    UserDefault reopened(path());
    expectEveryType(reopened);
    // An empty set-aside path means the load accepted the file and moved nothing away.
    EXPECT_TRUE(reopened.getSetAsidePath().empty());
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
}

// A stored value that can't be read as the requested type counts as absent: "abc" gives 42 as an
// integer, and 1.5 gives 42 as well rather than being cut to 1. Reading a float as a double does
// work, and 1.5 is exact in both types, so the equality check holds.
TEST_F(UserDefaultFile, MissingKeysAndUnreadableValuesGiveTheDefault) {
    UserDefault store(path());
    store.setStringForKey("word", "abc");
    store.setFloatForKey("fraction", 1.5f);
    EXPECT_EQ(store.getIntegerForKey("absent", -1), -1);
    EXPECT_EQ(store.getFloatForKey("popup_setting_time", -1.f), -1.f);
    EXPECT_TRUE(store.getBoolForKey("isBackSound", true));
    EXPECT_EQ(store.getIntegerForKey("word", 42), 42);
    EXPECT_EQ(store.getIntegerForKey("fraction", 42), 42);
    EXPECT_TRUE(store.getBoolForKey("word", true));
    EXPECT_EQ(store.getDoubleForKey("fraction"), 1.5);
    store.deleteValueForKey("word");
    EXPECT_EQ(store.getStringForKey("word", "gone"), "gone");
}

TEST_F(UserDefaultFile, LaterFlushesReplaceEarlierValues) {
    UserDefault store(path());
    store.setIntegerForKey("popup_index", 1);
    store.setStringForKey("drop me", "x");
    ASSERT_TRUE(store.flush());
    store.setIntegerForKey("popup_index", 2);
    store.deleteValueForKey("drop me");
    ASSERT_TRUE(store.flush());
    // The first store is still alive here, so the file must be complete as soon as flush returns,
    // not only once its store is gone. It must also have been written afresh, or the deleted key
    // would come back.
    UserDefault reopened(path());
    EXPECT_EQ(reopened.getIntegerForKey("popup_index"), 2);
    EXPECT_FALSE(reopened.hasKey("drop me"));
}

// Every way a file can be damaged: each loads defaults, keeps the damaged bytes aside
// under another name and says so in the log.
TEST_F(UserDefaultFile, DamagedFileLoadsDefaultsAndIsKeptAside) {
    {
        UserDefault store(path());
        fillEveryType(store);
        ASSERT_TRUE(store.flush());
    }
    const std::string good = support::readFile(path());
    // Makes sure the file is long enough for the cuts below to give truly different contents.
    ASSERT_GT(good.size(), 40u);
    std::string flipped = good;
    // This changes the first UTF-8 byte of the greeting from EC to ED. The length stays the same
    // and the bytes still form a valid character, so neither a size check nor a text check would
    // notice. The search relies on the file holding the Korean text unescaped.
    flipped[good.find("안녕")] ^= 0x01;
    std::string recounted = good;
    // The extra line goes in right after the first line, while the trailer still belongs to the
    // file without it.
    recounted.insert(good.find('\n') + 1, "i extra 1\n");
    // The two trailer cases differ by five bytes: one keeps "end " and a single character after
    // it, the other stops just before "end ".
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"empty", ""},
        {"one byte", good.substr(0, 1)},
        {"half", good.substr(0, good.size() / 2)},
        {"last newline lost", good.substr(0, good.size() - 1)},
        {"trailer cut", good.substr(0, good.rfind("end ") + 5)},
        {"trailer gone", good.substr(0, good.rfind("end "))},
        {"one bit flipped", flipped},
        {"record added", recounted},
        {"not ours", "<?xml version=\"1.0\"?><userDefaultRoot/>\n"},
    };
    // The damaged copies pile up over the rounds, so round i expects i + 1 of them: the first
    // round makes .damaged-1 and the ninth .damaged-9. A copy that reused an earlier name would
    // leave the count short.
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(damaged[i].first);
        support::writeFile(path(), damaged[i].second);
        UserDefault store(path());
        // The sound file held is_korean as 1 and isBackSound as false, so these checks would fail
        // if even part of the damaged file were taken over.
        EXPECT_FALSE(store.hasKey("is_korean"));
        EXPECT_EQ(store.getIntegerForKey("is_korean", -1), -1);
        EXPECT_TRUE(store.getBoolForKey("isBackSound", true));
        auto aside = setAsideFiles();
        ASSERT_EQ(aside.size(), i + 1) << "an earlier damaged copy was overwritten";
        EXPECT_EQ(store.getSetAsidePath(), path() + ".damaged-" + std::to_string(i + 1));
        EXPECT_EQ(support::readFile(store.getSetAsidePath()), damaged[i].second);
        // The damaged file is moved rather than copied, and nothing takes its place until the next
        // flush.
        EXPECT_FALSE(fs::exists(path()));
        EXPECT_NE(logs.find({"settings", path(), "damaged", store.getSetAsidePath()}), "");
        // The store works on from defaults and writes a sound file again.
        store.setIntegerForKey("is_korean", 1);
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(UserDefault(path()).getIntegerForKey("is_korean"), 1);
    }
}

// A crash between writing the new file and renaming it leaves the old file and a
// complete sibling (under this version's names or the fixed one of earlier versions): the
// old values are what loads, the sibling is cleared away, and the next flush goes through.
TEST_F(UserDefaultFile, FlushInterruptedBeforeRenameLeavesOldValues) {
    for (const std::string sibling : {"settings.txt.tmp-a1B2c3", "settings.txt.tmp"}) {
        SCOPED_TRACE(sibling);
        {
            UserDefault store(path());
            store.setIntegerForKey("popup_index", 1);
            store.setStringForKey("name", "old");
            ASSERT_TRUE(store.flush());
        }
        {
            // A store on another name in the same folder makes a complete, valid file, which is
            // then renamed to the sibling. Because it is sound and holds 2 and "new", loading it
            // by mistake would show in the values below, not as damage.
            UserDefault newer(dir.file("elsewhere.txt"));
            newer.setIntegerForKey("popup_index", 2);
            newer.setStringForKey("name", "new");
            ASSERT_TRUE(newer.flush());
            fs::rename(dir.file("elsewhere.txt"), dir.file(sibling));
        }
        UserDefault store(path());
        EXPECT_EQ(store.getIntegerForKey("popup_index"), 1);
        EXPECT_EQ(store.getStringForKey("name"), "old");
        EXPECT_TRUE(store.getSetAsidePath().empty());
        EXPECT_EQ(strayFiles(), std::vector<std::string>{}) << "what the crash left is cleared at the next start";
        store.setStringForKey("name", "newest");
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(UserDefault(path()).getStringForKey("name"), "newest");
        EXPECT_EQ(strayFiles(), std::vector<std::string>{});
    }
}

// A link or file planted where a flush might write first is never written through or
// reused: the file it points to keeps its bytes, and the settings file is a file of ours.
// Only our own leftovers are cleared; a look-alike name, a folder and a link's target stay.
TEST_F(UserDefaultFile, APlantedLinkOrFileBesideTheSettingsIsNeverWrittenThrough) {
    TempFolder outside;
    const std::string victim = outside.file("victim.txt");
    support::writeFile(victim, "not yours");
    fs::create_symlink(victim, path() + ".tmp");
    fs::create_symlink(victim, path() + ".tmp-zZ9yY8");
    // A leftover's name has six characters after ".tmp-", as in a1B2c3. This one has eight, so it
    // must stay. The folder below has a fitting six-character name but isn't a file, so it must
    // stay too.
    support::writeFile(path() + ".tmp-toolong1", "someone else's");
    fs::create_directory(path() + ".tmp-Folder");
    // The first round meets the planted links; the later ones start from a settings file that
    // already exists. The stray list expected in each round leaves both links out, so they must be
    // gone after the first.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        UserDefault store(path());
        store.setIntegerForKey("popup_index", round);
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(support::readFile(victim), "not yours");
        EXPECT_FALSE(fs::is_symlink(path())) << "the settings file became the planted link";
        // This check follows links and would accept a link to the victim file, so it proves a file
        // of our own only together with the symlink check above.
        EXPECT_TRUE(fs::is_regular_file(path()));
        EXPECT_EQ(UserDefault(path()).getIntegerForKey("popup_index", -1), round);
        EXPECT_EQ(strayFiles(), (std::vector<std::string>{"settings.txt.tmp-Folder", "settings.txt.tmp-toolong1"}));
        EXPECT_EQ(support::readFile(path() + ".tmp-toolong1"), "someone else's");
    }
}

// Writing fails (no room for the new file, or the disk fills up): flush reports it, the
// file on disk keeps the previous values, and the values in memory are not lost.
TEST_F(UserDefaultFile, FailedFlushKeepsThePreviousFile) {
    // Each fault comes as a pair, because the limits it sets hold for the whole process: undo has
    // to run before anything else needs a descriptor or writes a file.
    struct Fault {
        const char* name;
        std::function<void()> inject;
        std::function<void()> undo;
    };
    rlimit saved{}, openFiles{};
    getrlimit(RLIMIT_FSIZE, &saved);
    getrlimit(RLIMIT_NOFILE, &openFiles);
    const std::vector<Fault> faults = {
        {"cannot create the new file",
         [&] {
             // No file descriptor left to open one with.
             rlimit none = openFiles;
             // Only the soft limit is lowered. The hard limit stays as it was, which lets undo
             // raise the soft one again without privileges.
             none.rlim_cur = static_cast<rlim_t>(lowestFreeDescriptor());
             setrlimit(RLIMIT_NOFILE, &none);
         },
         [&] { setrlimit(RLIMIT_NOFILE, &openFiles); }},
        {"disk full while writing",
         [&] {
             // By default this signal ends the process when a write passes the size limit.
             // Ignored, it lets the write fail with an error that flush can report.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = saved;
             // The 4096-byte "bulk" value alone takes the new file far past 256 bytes, so the
             // write has to fail partway.
             small.rlim_cur = 256;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             setrlimit(RLIMIT_FSIZE, &saved);
             std::signal(SIGXFSZ, SIG_DFL);
         }},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        {
            UserDefault store(path());
            store.setStringForKey("name", "old");
            ASSERT_TRUE(store.flush());
        }
        const std::string before = support::readFile(path());
        // The store is built before the fault is injected, since loading the file needs a
        // descriptor as well.
        UserDefault store(path());
        store.setStringForKey("name", "new");
        store.setStringForKey("bulk", std::string(4096, 'x'));
        size_t logged = logs.lines().size();
        fault.inject();
        // The result is kept and checked only after undo. The checks read files themselves, and
        // they would fail for want of a descriptor while the limit is on.
        bool ok = store.flush();
        fault.undo();
        EXPECT_FALSE(ok);
        EXPECT_GT(logs.lines().size(), logged);
        EXPECT_EQ(support::readFile(path()), before);
        EXPECT_EQ(strayFiles(), std::vector<std::string>{});
        EXPECT_EQ(store.getStringForKey("name"), "new");
        // Nothing is set again before this second flush, so it succeeds only if the failed one
        // kept the changes as still to be written.
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(UserDefault(path()).getStringForKey("name"), "new");
    }
}

TEST_F(UserDefaultFile, SharedStoreLivesInTheFolderItIsGiven) {
    UserDefault::setStorageFolder(dir.path());
    UserDefault::getInstance()->setBoolForKey("isCheckPrivacy", true);
    ASSERT_TRUE(UserDefault::getInstance()->flush());
    EXPECT_EQ(UserDefault::getInstance()->getFilePath(), dir.file(UserDefault::fileNameInFolder()));
    // Another folder, then back: each keeps its own values.
    TempFolder other;
    UserDefault::setStorageFolder(other.path());
    EXPECT_FALSE(UserDefault::getInstance()->getBoolForKey("isCheckPrivacy", false));
    // The value was flushed before the folder changed, so coming back can read it from the file.
    UserDefault::setStorageFolder(dir.path());
    EXPECT_TRUE(UserDefault::getInstance()->getBoolForKey("isCheckPrivacy", false));
    UserDefault::setStorageFolder("");
    EXPECT_FALSE(UserDefault::getInstance()->flush());
    EXPECT_NE(logs.find({"settings", "memory"}), "");
    // The shared store outlives the fixture, so it is dropped here, before the temporary folders
    // go and before another test could pick it up.
    UserDefault::destroyInstance();
}

}  // namespace
