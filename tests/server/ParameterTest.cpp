// Request bodies: sorted keys, first value kept, numbers formatted when put, the language
// entry last, and field separators in outside values encoded.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AppDriver.h"
#include "Parameter.h"
#include "Util.h"
#include "core/Log.h"
#include "services/UserDefault.h"

using engine::UserDefault;

namespace {

// Compares the text that Parameter::makeParameters returns with exact expected bodies, so order,
// number format and encoding are all pinned. Entries go in through putData, while the closing
// language entry follows the stored kIsKorean setting. GoogleTest builds a new fixture, and with
// it a new AppDriver, for each test. The setting is reached through the UserDefault singleton, so
// a test settles it before creating its Parameter.
class ParameterBody : public ::testing::Test {
protected:
    AppDriver app;
};

struct BodyCase {
    const char* name;
    // Only 1 gives korean; 0, 2 and a missing value all end in language=english.
    int isKorean;  // -100: never written
    std::function<void(Parameter&)> fill;
    const char* body;
};

TEST_F(ParameterBody, BodiesAreSortedFirstValueWinsAndEndWithTheLanguage) {
    const std::vector<BodyCase> cases = {
        {"empty, never set", -100, [](Parameter&) {}, "language=english"},
        {"empty, korean", 1, [](Parameter&) {}, "language=korean"},
        {"other language value", 2, [](Parameter&) {}, "language=english"},
        {"b then a", 1,
         [](Parameter& p) {
             p.putData("b", "2");
             p.putData("a", "1");
         },
         "a=1&b=2&language=korean"},
        {"second put ignored", 0,
         [](Parameter& p) {
             p.putData("k", "first");
             p.putData("k", "second");
             // The number overload obeys the same rule: the key is taken, so 3 does not replace
             // "first".
             p.putData("k", 3);
         },
         "k=first&language=english"},
        {"language key too", 1, [](Parameter& p) { p.putData("language", "x"); }, "language=x&language=korean"},
        {"numbers", 1,
         [](Parameter& p) {
             p.putData("f", 0.1f);
             p.putData("i", -3);
             // 1767225600000 is far above the 32-bit limit of 2147483647, so it goes in as int64_t
             // and must come out with all its digits.
             p.putData("l", int64_t(1767225600000));
             p.putData("d", 0.25);
             p.putData("h", 1.5f);
         },
         "d=0.250000&f=0.100000&h=1.500000&i=-3&l=1767225600000&language=korean"},
        {"empty value", 1, [](Parameter& p) { p.putData("k", ""); }, "k=&language=korean"},
        {"byte order", 1,
         [](Parameter& p) {
             // Keys compare by byte: 'Z' (0x5A) sorts before 'c' (0x63), and "package" before
             // "package_name" because a prefix comes first.
             for (const char* k : {"package_name", "home", "package", "country", "Zed"}) p.putData(k, "v");
         },
         "Zed=v&country=v&home=v&package=v&package_name=v&language=korean"},
        {"init call", 1,
         [](Parameter& p) {
             p.putData("package_name", Util::getPackageID());
             p.putData("os", Util::getOS());
         },
         "os=android&package_name=org.tavo.app&language=korean"},
        {"click report", 0,
         [](Parameter& p) {
             p.putData("package", "org.tavo.app");
             p.putData("os", "android");
             p.putData("country", "english");
             p.putData("home", 1);
             p.putData("list", 0);
             p.putData("banner", 0);
             p.putData("popup", 0);
             p.putData("click_package", "org.tavo.more");
         },
         "banner=0&click_package=org.tavo.more&country=english&home=1&list=0&os=android&package=org.tavo.app&"
         "popup=0&language=english"},
    };
    for (const BodyCase& c : cases) {
        UserDefault* store = UserDefault::getInstance();
        // The store outlives a single case, so without this a case marked -100 could read the
        // value an earlier one left.
        store->deleteValueForKey(SettingsKey::kIsKorean);
        if (c.isKorean != -100) store->setIntegerForKey(SettingsKey::kIsKorean, c.isKorean);
        Parameter p;
        c.fill(p);
        EXPECT_EQ(p.makeParameters(), c.body) << c.name;
        // Would fail if makeParameters kept its language entry among the put ones, since the
        // second body would then carry it twice.
        EXPECT_EQ(p.makeParameters(), c.body) << c.name << ": a second call gives the same text";
    }
}

// Encoding '%' as well keeps the body reversible: "100%+1" becomes 100%25%2B1. Control bytes are
// encoded too, while spaces, slashes, colons, '?' and UTF-8 text pass through unchanged.
TEST_F(ParameterBody, FieldSeparatorsInValuesAndKeysAreEncodedOtherBytesGoAsTheyAre) {
    struct Case {
        std::string key, value, body;
    } cases[] = {
        {"event_name", "a&type=click", "event_name=a%26type%3Dclick"},
        {"v", "100%+1", "v=100%25%2B1"},
        {"v", std::string("line\nbreak\x01\x7f"), "v=line%0Abreak%01%7F"},
        {"a=b&c", "1", "a%3Db%26c=1"},
        {"v", "소풍 가기 / http://x:1/?q", "v=소풍 가기 / http://x:1/?q"},
        {"v", "org.tavo.app", "v=org.tavo.app"},
    };
    UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, 1);
    for (const Case& c : cases) {
        Parameter p;
        p.putData(c.key, c.value);
        std::string body = p.makeParameters();
        EXPECT_EQ(body, c.body + "&language=korean") << c.value;
        // However the value reads, the body holds exactly one field besides the language.
        size_t fields = 1;
        // The comparison adds 1 for each '&', and n separators mean n + 1 fields, hence the start
        // at 1.
        for (char ch : body) fields += ch == '&';
        EXPECT_EQ(fields, 2u) << c.value;
    }
}

TEST_F(ParameterBody, TheFinishedBodyIsLogged) {
    std::vector<std::string> lines;
    auto old = engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
    UserDefault::getInstance()->setIntegerForKey(SettingsKey::kIsKorean, 1);
    Parameter p;
    p.putData("os", "android");
    p.makeParameters();
    // The sink writes into the local vector, so the old one goes back before the assertion below,
    // which leaves the test at once when it fails.
    engine::setLogSink(old);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "____ makeParameters, Make Parametar :: os=android&language=korean");
}

}  // namespace
