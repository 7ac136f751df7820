// Asset roots, whole-file reads, the writable folder, and the checked join that keeps
// outside-supplied names inside their folder.
#include <sys/stat.h>

#include "MediaFixture.h"

using namespace engine;
using namespace mediatest;

namespace {

// Exercises file lookup, reading, writing and the writable folder against real files on disk. The
// fixture gives each test a temporary writable folder, under which the tests build the roots,
// files and links they need. Lookups that fail or are refused yield an empty result and a log
// line, so several tests check both the value and the captured log.
class FileUtilsPaths : public MediaFixture {};

TEST_F(FileUtilsPaths, RootsAreSearchedInOrder) {
    FileUtils* fu = FileUtils::getInstance();
    std::string first = fu->getWritablePath() + "first/", second = fu->getWritablePath() + "second/";
    ASSERT_TRUE(fu->createDirectory(first + "img"));
    ASSERT_TRUE(fu->createDirectory(second + "img"));
    ASSERT_TRUE(fu->writeStringToFile("one", first + "img/a.txt"));
    ASSERT_TRUE(fu->writeStringToFile("two", second + "img/a.txt"));
    ASSERT_TRUE(fu->writeStringToFile("only", second + "img/b.txt"));
    // a.txt exists under both roots and b.txt only under the second, so the reads below show that
    // the first match wins and that a miss falls through to the next root.
    fu->setSearchPaths({first, second.substr(0, second.size() - 1)});  // with and without the slash
    EXPECT_EQ(fu->getStringFromFile("img/a.txt"), "one");
    EXPECT_EQ(fu->getStringFromFile("img/b.txt"), "only");
    EXPECT_EQ(fu->fullPathForFilename("img/b.txt"), second + "img/b.txt");
    // Dots that stay inside the root are allowed: "./img/../img/b.txt" comes down to "img/b.txt".
    EXPECT_EQ(fu->fullPathForFilename("./img/../img/b.txt"), second + "img/b.txt");
    // The true flag puts the root in front of the others, so the same name now finds "two".
    fu->addSearchPath(second, true);
    EXPECT_EQ(fu->getStringFromFile("img/a.txt"), "two");
    // Absolute paths are taken as they are.
    EXPECT_EQ(fu->getStringFromFile(first + "img/a.txt"), "one");
    EXPECT_TRUE(fu->isFileExist("img/a.txt"));
    EXPECT_FALSE(fu->isFileExist("img/c.txt"));
    EXPECT_FALSE(fu->isFileExist("img"));  // a folder is not a file
}

TEST_F(FileUtilsPaths, NamesCannotClimbOutOfTheirRoot) {
    FileUtils* fu = FileUtils::getInstance();
    std::string root = fu->getWritablePath() + "root/";
    ASSERT_TRUE(fu->createDirectory(root));
    // The file really exists one level above the root, so an empty answer below means the name was
    // refused, not that nothing was there.
    ASSERT_TRUE(fu->writeStringToFile("secret", fu->getWritablePath() + "outside.txt"));
    fu->setSearchPaths({root});
    // Each name ends up above the root once its dots are resolved; "a/../../outside.txt" goes down
    // one folder and up two.
    for (const char* name : {"../outside.txt", "a/../../outside.txt", "./../outside.txt", ".."})
        EXPECT_EQ(fu->fullPathForFilename(name), "") << name;
    EXPECT_EQ(fu->getStringFromFile("../outside.txt"), "");
    EXPECT_GE(logsMentioning("../outside.txt"), 1);
}

TEST_F(FileUtilsPaths, MissingFilesReadAsEmptyWithALogLine) {
    // Filled beforehand to show that a failed read clears the caller's buffer instead of leaving
    // old bytes in it.
    std::vector<uint8_t> data{1, 2, 3};
    EXPECT_FALSE(FileUtils::getInstance()->readFile("nothing/here.bin", data));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(logsMentioning("nothing/here.bin"), 1);
}

TEST_F(FileUtilsPaths, CheckedJoinRefusesAnythingButAPlainName) {
    const std::string folder = FileUtils::getInstance()->getWritablePath();
    EXPECT_EQ(FileUtils::joinFileName(folder, "event_12.png"), folder + "event_12.png");
    EXPECT_EQ(FileUtils::joinFileName(folder.substr(0, folder.size() - 1), "a b.jpg"), folder + "a b.jpg");
    // The string with the zero byte needs its explicit length 3; without it, it would end at "x",
    // which is a plain name. The last entry fails by its length of 300 alone.
    for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("../x.png"),
                                  std::string("sub/x.png"), std::string("/etc/passwd"), std::string("a\\b.png"),
                                  std::string("x\n.png"), std::string("x\0y", 3), std::string(300, 'a')}) {
        // Cleared for each name so that exactly one line per refusal can be demanded.
        logLines.clear();
        EXPECT_EQ(FileUtils::joinFileName(folder, bad), "") << bad;
        EXPECT_EQ(logLines.size(), 1u) << bad;
        // The name "x\n.png" must not split its log entry in two.
        for (const auto& l : logLines) EXPECT_EQ(l.find('\n'), std::string::npos);
    }
}

TEST_F(FileUtilsPaths, WritesReplaceWholeFilesOrFailCleanly) {
    FileUtils* fu = FileUtils::getInstance();
    std::string path = fu->getWritablePath() + "data.bin";
    ASSERT_TRUE(fu->writeStringToFile("first version", path));
    ASSERT_TRUE(fu->writeStringToFile("second", path));
    EXPECT_EQ(fu->getStringFromFile(path), "second");
    // No temporary file may remain beside the finished one.
    EXPECT_FALSE(fu->isFileExist(path + ".part"));
    EXPECT_FALSE(fu->writeStringToFile("x", fu->getWritablePath() + "no/such/folder/f.bin"));
    EXPECT_GE(logsMentioning("f.bin"), 1);
    EXPECT_TRUE(fu->removeFile(path));
    EXPECT_FALSE(fu->isFileExist(path));
}

TEST_F(FileUtilsPaths, WritableFolderIsATemporaryOneInTestsAndGoesWithIt) {
    std::string path = FileUtils::getInstance()->getWritablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '/');
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Destroying the instance deletes the temporary folder, so stat must now fail on the path
    // copied earlier.
    FileUtils::destroyInstance();
    EXPECT_NE(::stat(path.c_str(), &st), 0);
    // A chosen folder is created on the spot.
    std::string chosen = std::string(::testing::TempDir()) + "tavo-chosen-" + std::to_string(::getpid()) + "/x";
    // This getInstance call makes a new instance. The path is given without a slash and comes back
    // with one.
    FileUtils::getInstance()->setWritablePath(chosen);
    EXPECT_EQ(FileUtils::getInstance()->getWritablePath(), chosen + "/");
    EXPECT_EQ(::stat(chosen.c_str(), &st), 0);
    ::rmdir(chosen.c_str());
    ::rmdir(chosen.substr(0, chosen.size() - 2).c_str());
}

// A write killed before its rename leaves its temporary file behind: taking the folder
// removes such files (a planted link itself, never what it points to) and nothing else.
TEST_F(FileUtilsPaths, TakingTheWritableFolderRemovesWhatInterruptedWritesLeft) {
    FileUtils* fu = FileUtils::getInstance();
    const std::string folder = fu->getWritablePath() + "kept/", outside = fu->getWritablePath() + "outside.png";
    ASSERT_TRUE(fu->createDirectory(folder + ".part-dir123"));
    ASSERT_TRUE(fu->writeStringToFile("target", outside));
    // Only ".part-" followed by exactly six characters counts as a leftover: "a1B2c3" has six,
    // "short" five and "toolong1" eight. The folder "dir123" also has six but stays because it is
    // not a file.
    for (const char* name : {".part-a1B2c3", ".part-short", ".part-toolong1", "picture.png", "settings.txt"})
        ASSERT_TRUE(fu->writeStringToFile("x", folder + name)) << name;
    ASSERT_EQ(::symlink(outside.c_str(), (folder + ".part-link99").c_str()), 0);

    fu->setWritablePath(folder);
    // Had the link survived, this check would follow it to the existing outside.png and report a
    // file, so false proves that the link itself is gone.
    for (const char* gone : {".part-a1B2c3", ".part-link99"}) EXPECT_FALSE(fu->isFileExist(folder + gone)) << gone;
    for (const char* kept : {".part-short", ".part-toolong1", "picture.png", "settings.txt"})
        EXPECT_TRUE(fu->isFileExist(folder + kept)) << kept;
    struct stat st {};
    EXPECT_EQ(::stat((folder + ".part-dir123").c_str(), &st), 0) << "a folder stays";
    EXPECT_EQ(fu->getStringFromFile(outside), "target") << "a link's target stays";
}

}  // namespace
