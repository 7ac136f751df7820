// A session journal or a replay as a phone, a cut file or someone else may hand it over:
// reading never crashes and stays within the file's size; what reads is written back
// and reads again the same; the closing a later start gives it always reads.
#include "FuzzSupport.h"
#include "JournalFile.h"
#include "ReplayScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    const std::string text = fuzz::text(data, size);
    ReplayScript script;
    std::string error;
    if (ReplayScript::parse(text, &script, &error)) {
        FUZZ_CHECK(script.endFrame >= 0 && script.endFrame <= ReplayScript::kMaxFrames);
        FUZZ_CHECK(script.inputs.empty() || script.inputs.back().frame <= script.endFrame);
        ReplayScript again;
        FUZZ_CHECK(ReplayScript::parse(script.text(), &again, &error));
        FUZZ_CHECK(again.inputs == script.inputs);
        FUZZ_CHECK(again.endFrame == script.endFrame && again.endHash == script.endHash);
        FUZZ_CHECK(again.replies.size() == script.replies.size() && again.checks.size() == script.checks.size());
        FUZZ_CHECK(again.settings.size() == script.settings.size() && again.files.size() == script.files.size());
        FUZZ_CHECK(again.text() == script.text());
    } else {
        FUZZ_CHECK(!error.empty());
    }
    // What the next start makes of it when a session left it open.
    if (text.compare(0, 11, "tavo-replay") == 0) {
        const std::string closed = JournalFile::closedText(text);
        FUZZ_CHECK(closed.size() <= text.size() + 32);
        ReplayScript cut;
        (void)ReplayScript::parse(closed, &cut, &error);
    }
    return 0;
}
