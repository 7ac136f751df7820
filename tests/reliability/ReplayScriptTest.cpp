// Replay files: what is written reads back the same, floats to the bit; files that are
// not replays are refused with the line that is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReplayScript.h"

namespace {

using Verb = ReplayScript::Verb;

std::string manyInOneFrame(int n) {
    std::string lines;
    for (int i = 0; i < n; ++i) lines += "4 0 splash\n";
    return lines;
}

TEST(ReplayScript, WhatIsWrittenReadsBackTheSame) {
    ReplayScript s;
    // The greatest 64-bit value: a reader that went through a signed number or a double would not
    // give it back. `random` gets the greatest 32-bit value for the same reason.
    s.seed = 18446744073709551615ull;
    s.session = 12;
    s.random = 4294967295u;
    s.server = "badpictures";
    s.versionCode = 0;
    s.consented = false;
    s.sound = true;
    // The verbs of a plain replay; seeds, host answers, keys and ended clips are covered by the
    // journal test below. Nine verbs two frames apart take the frames 1 to 17 and the events 0 to
    // 8, with the end at 19.
    const Verb all[] = {Verb::Down, Verb::Move, Verb::Up, Verb::Cancel, Verb::Back,
                        Verb::Background, Verb::Foreground, Verb::Resumed, Verb::SplashFinished};
    long frame = 1;
    for (Verb v : all) {
        ReplayScript::Input in;
        in.frame = frame;
        in.event = frame / 2;
        in.verb = v;
        // Other verbs keep the default finger and point: their lines have no place for them, so
        // values set here would be lost and the comparison of the inputs would fail.
        if (ReplayScript::takesPoint(v)) {
            in.finger = static_cast<int>(frame % 3);
            // Coordinates without a short decimal form, so that a writer that rounds is caught: at
            // frame 1, x is about 0.1000001 and y about 613.6666.
            in.point = engine::Vec2(0.1f * static_cast<float>(frame) + 1e-7f, 613.99997f - static_cast<float>(frame) / 3.f);
        }
        s.inputs.push_back(in);
        frame += 2;
    }
    s.endFrame = frame;
    s.endHash = "00ff00ff00ff00ff";

    ReplayScript back;
    std::string error;
    ASSERT_TRUE(ReplayScript::parse(s.text(), &back, &error)) << error;
    EXPECT_EQ(back.seed, s.seed);
    EXPECT_EQ(back.session, s.session);
    EXPECT_EQ(back.random, s.random);
    EXPECT_EQ(back.server, s.server);
    EXPECT_EQ(back.versionCode, s.versionCode);
    EXPECT_EQ(back.consented, s.consented);
    EXPECT_EQ(back.sound, s.sound);
    EXPECT_EQ(back.inputs, s.inputs);
    EXPECT_EQ(back.endFrame, s.endFrame);
    EXPECT_EQ(back.endHash, s.endHash);
    // Written out again, the copy must give the same text, which also covers written fields not
    // compared one by one above.
    EXPECT_EQ(back.text(), s.text());
}

TEST(ReplayScript, FilesThatAreNotReplaysAreRefusedWithTheLine) {
    const std::string head = "tavo-replay 1\nseed 1\nserver demo\n";
    struct Case {
        std::string text;
        // A piece the error must contain: mostly the line number, but for faults of the whole
        // file, such as inputs after the end, a part of the message.
        std::string line;
    };
    const std::vector<Case> cases = {
        {"", "line 0"},
        {"tavo-replay 3\nend 1\n", "line 1"},
        {head + "5 0 seed 1\nend 9\n", "line 4"},  // a journal's line in a replay
        {"seed 1\n", "line 1"},
        {head + "server ../etc\nend 5\n", "line 4"},
        {head + "5 0 jump\nend 9\n", "line 4"},
        {head + "5 0 down 0 1\nend 9\n", "line 4"},
        {head + "5 0 down 10 1 1\nend 9\n", "line 4"},
        {head + "5 0 down 0 1 nan\nend 9\n", "line 4"},
        {head + "5 0 back 0 1 1\nend 9\n", "line 4"},
        {head + "5 0 back\n4 0 back\nend 9\n", "line 5"},
        {head + "-5 0 back\nend 9\n", "line 4"},
        {head + "consented 2\nend 9\n", "line 4"},
        {head + "7 0 back\nend 6\n", "inputs after the end"},
        {head + "end 9\n5 0 back\n", "lines after the end"},
        // What would never finish or would fill the memory.
        {head + "end 1099511627776\n", "bad end frame"},
        {head + "end 5184001\n", "bad end frame"},
        {head + "5184001 0 back\nend 5184001\n", "line 4"},
        {head + "5 0 down 0 -1025 1\nend 9\n", "line 4"},
        {head + "5 0 down 0 2049 1\nend 9\n", "line 4"},
        {head + "5 0 down 0 1 -615\nend 9\n", "line 4"},
        {head + "5 0 down 0 1 1229\nend 9\n", "line 4"},
        {head + manyInOneFrame(257) + "end 9\n", "line 260: more than 256 inputs in one frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReplayScript s;
        // A value no case sets: if it is still there after the refusal, parse has not written a
        // half-read script into its output.
        s.session = 99;
        std::string error;
        EXPECT_FALSE(ReplayScript::parse(c.text, &s, &error));
        EXPECT_NE(error.find(c.line), std::string::npos) << error;
        EXPECT_EQ(s.session, 99) << "left untouched";
    }
    ReplayScript s;
    std::string error;
    // Comments and blank lines are skipped, also a comment behind an input, and an input may lie
    // on the end frame itself, here 3.
    EXPECT_TRUE(ReplayScript::parse(head + "# a comment\n\n3 1 back  # and another\nend 3\n", &s, &error)) << error;
    EXPECT_EQ(s.inputs.size(), 1u);
    // Right at the bounds is still a replay.
    EXPECT_TRUE(ReplayScript::parse(head + manyInOneFrame(256) + "5 0 down 9 -1024 1228\n5 0 up 9 2048 -614\n" +
                                        "5184000 0 back\nend 5184000\n",
                                    &s, &error))
        << error;
    // 256 splashes, a down, an up and a back make 259. The script still held one input from the
    // parse before, so 259 and not 260 also shows that parse replaces what was there. The bounds
    // belong to the range: x from -1024 to 2048, y from -614 to 1228, finger 9, frame 5184000; one
    // step beyond is refused above.
    EXPECT_EQ(s.inputs.size(), 259u);
}

// A journal's own lines: every byte of a setting, a picture or a body reads back, and so
// does every kind of input it adds.
TEST(ReplayScript, AJournalReadsBackTheSameByteForByte) {
    ReplayScript s;
    s.journal = true;
    s.consented = true;
    s.sound = false;
    std::string everyByte;
    // The counter is an int because a char could never reach 256. The bytes include zero, the line
    // break, the space, '#' and '%', each of which would break a line if written as it is.
    for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
    // A key with a space and a '#' would be split in two or cut off as a comment if it were not
    // escaped, and the empty text must come back as a setting, not as a missing word.
    s.settings = {{'s', "event_spring 1.5#x", everyByte}, {'b', "isCheckPrivacy", "true"}, {'s', "empty", ""}};
    s.files = {{"ev.png", std::vector<char>(everyByte.begin(), everyByte.end())}, {"none.png", {}}};
    // The event number equals the frame; what only one verb needs is filled in afterwards.
    auto input = [](long frame, Verb verb) {
        ReplayScript::Input in;
        in.frame = frame;
        in.event = frame;
        in.verb = verb;
        return in;
    };
    ReplayScript::Input seed = input(1, Verb::Seed), host = input(2, Verb::Host), key = input(3, Verb::KeyDown),
                        ended = input(4, Verb::Ended), splash = input(5, Verb::SplashFinished);
    seed.seed = 4294967295u;
    host.host = "package";
    host.answer = "org.tavo.app";
    // Three different verbs carry the queued mark and two do not, so a reader that lost it or set
    // it everywhere would fail the comparison of the inputs.
    host.queued = true;
    key.key = 9;
    ended.clip = 12;
    ended.queued = true;
    splash.queued = true;
    s.inputs = {seed, host, key, ended, splash};
    // A step holds from its frame until the next one: frames 1 to 6 take 1/30, frames from 7 on
    // the second value. The lookups of frames 1, 6 and 8 below rest on this.
    s.steps = {{1, 1.f / 30.f}, {7, 0.0166670009f}};
    // One reply that succeeded, with every byte in its body, and one that failed, with no body and
    // an error text that holds spaces, '#' and '%'.
    s.replies = {{6, 1, 200, true, std::vector<char>(everyByte.begin(), everyByte.end()), ""},
                 {7, 2, 0, false, {}, "Could not connect: #1 refused %"}};
    s.checks = {{6, "00ff00ff00ff00ff"}};
    s.endFrame = 9;
    s.endHash = "0123456789abcdef";
    ReplayScript back;
    std::string error;
    ASSERT_TRUE(ReplayScript::parse(s.text(), &back, &error)) << error;
    EXPECT_TRUE(back.journal);
    EXPECT_EQ(back.inputs, s.inputs);
    ASSERT_EQ(back.settings.size(), 3u);
    EXPECT_EQ(back.settings[0].key, s.settings[0].key);
    EXPECT_EQ(back.settings[0].text, everyByte);
    EXPECT_EQ(back.settings[2].text, "");
    ASSERT_EQ(back.files.size(), 2u);
    EXPECT_EQ(back.files[0].bytes, s.files[0].bytes);
    EXPECT_TRUE(back.files[1].bytes.empty());
    ASSERT_EQ(back.replies.size(), 2u);
    EXPECT_EQ(back.replies[0].body, s.replies[0].body);
    EXPECT_EQ(back.replies[1].error, s.replies[1].error);
    EXPECT_FALSE(back.replies[1].succeed);
    // Compared exactly: a playback must take the same float the recording had, not one close to
    // it.
    EXPECT_EQ(back.stepOf(1), 1.f / 30.f);
    EXPECT_EQ(back.stepOf(6), 1.f / 30.f);
    EXPECT_EQ(back.stepOf(8), 0.0166670009f);
    EXPECT_EQ(back.checks[0].hash, "00ff00ff00ff00ff");
    EXPECT_EQ(back.text(), s.text());
}

// What a monkey killed in the middle of its session leaves: a replay without its end, which
// plays to its last input and says so.
TEST(ReplayScript, AReplayWithoutItsEndPlaysToItsLastInput) {
    ReplayScript s;
    std::string error;
    // The last line breaks off after "41 2 u" with no line break, so it is dropped whole and the
    // end falls back to frame 40, that of the last complete input.
    ASSERT_TRUE(ReplayScript::parse("tavo-replay 1\nserver demo\n3 1 back\n40 2 down 0 1 2\n41 2 u", &s, &error)) << error;
    EXPECT_TRUE(s.cutShort);
    EXPECT_EQ(s.endFrame, 40);
    EXPECT_EQ(s.inputs.size(), 2u);
    EXPECT_NE(s.cutNote.find("in the middle of a line"), std::string::npos) << s.cutNote;
    // Here each line is whole and only the end is missing, so the note gives another reason and
    // both inputs' worth of the earlier script must be gone: the end is 3, no longer 40.
    ASSERT_TRUE(ReplayScript::parse("tavo-replay 1\nserver demo\n3 1 back\n", &s, &error)) << error;
    EXPECT_EQ(s.endFrame, 3);
    EXPECT_NE(s.cutNote.find("no end line"), std::string::npos) << s.cutNote;
}

TEST(ReplayScript, JournalLinesThatAreWrongAreRefusedWithTheLine) {
    const std::string head = "tavo-replay 2\n";
    // Each text with the reason expected. Two time steps for the same frame are refused, so their
    // frames must rise, and an "at" line may not go back. A cut escape, a path in a file name and
    // a broken base-64 word are refused as well, not repaired.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {head + "setting x key text\nend 1\n", "line 2: bad setting"},
        {head + "setting s key %zz\nend 1\n", "line 2: bad setting"},
        {head + "file ../settings.txt AAAA\nend 1\n", "line 2: bad file name"},
        {head + "file a.png AAA\nend 1\n", "line 2: bad file bytes"},
        {head + "file a.png A=AA\nend 1\n", "line 2: bad file bytes"},
        {head + "dt 5 2\nend 9\n", "line 2: bad time step"},
        {head + "dt 5 0.01\ndt 5 0.02\nend 9\n", "line 3: time steps out of order"},
        {head + "reply 3 0 200 1 - %\nend 9\n", "line 2: bad reply"},
        {head + "reply 3 1 200 2 - %\nend 9\n", "line 2: bad reply"},
        {head + "check 3 0123\nend 9\n", "line 2: bad check"},
        {head + "at 5\nat 4\nend 9\n", "line 3: bad at line"},
        {head + "3 1 host network x\nend 9\n", "line 2: bad host answer"},
        {head + "3 1 host package a/b\nend 9\n", "line 2: bad host answer"},
        {head + "3 1 host shell 1\nend 9\n", "line 2: bad host answer"},
        {head + "3 1 ended 0 queued\nend 9\n", "line 2: bad clip"},
        {head + "3 1 keydown\nend 9\n", "line 2: a key needs its code"},
        {head + "end 9 cut extra\n", "line 2: bad end line"},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text);
        ReplayScript s;
        std::string error;
        EXPECT_FALSE(ReplayScript::parse(text, &s, &error));
        // The reason is looked for together with its line, so a case refused for some other fault
        // does not pass.
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
}

}  // namespace
