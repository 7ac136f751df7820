/*
 * Feeds a parsed script back into the running app and checks that the app's state follows the
 * recording. prepare restores the recorded start and puts recorded sources in place of the live
 * ones for seeds, host answers, clip ends and HTTP replies, which the app then pulls when it asks.
 * The frame loop pushes the rest, with giveInputs before a frame and check once it has run.
 * Inputs, seeds and clip ends share the list script_.inputs, each walked by a cursor of its own
 * that only moves forward.
 */
#include "JournalPlayer.h"

#include <fstream>

#include "JournalHostBridge.h"
#include "RandomSeed.h"
#include "SceneDigest.h"
#include "Util.h"
#include "core/EngineCore.h"
#include "services/AudioDevice.h"
#include "services/HttpClient.h"
#include "services/UserDefault.h"

using Verb = ReplayScript::Verb;

// The script is kept by reference, so it must outlive the player.
JournalPlayer::JournalPlayer(const ReplayScript& script) : script_(script), counter_(script.random) {}

JournalPlayer::~JournalPlayer() {
    // The installed sources call into this object, so they have to go before its members do.
    RandomSeed::setSource(nullptr);
    engine::setClipEndSource(nullptr);
    if (engine::HttpClient* http = engine::HttpClient::peekInstance()) http->setReplySource(nullptr);
    // The host's bridge goes back only while ours is still the one in place; one set since then
    // stays.
    if (bridge_ && HostBridge::get() == bridge_.get()) HostBridge::set(bridge_->inner());
}

unsigned JournalPlayer::nextSeed() {
    // The seeds as recorded; past them (a replay has none), one more at each reseed.
    while (nextSeedInput_ < script_.inputs.size()) {
        const ReplayScript::Input& in = script_.inputs[nextSeedInput_++];
        if (in.verb == Verb::Seed) return in.seed;
    }
    // With random 7 and no seed lines, the reseeds get 7, 8, 9.
    return counter_++;
}

// Moves the cursor past what it returns, so a clip end is reported once. Stopping at the first
// later frame relies on the inputs being in frame order.
std::vector<int> JournalPlayer::clipsEnded(long frame) {
    std::vector<int> ended;
    for (; nextEnded_ < script_.inputs.size() && script_.inputs[nextEnded_].frame <= frame; ++nextEnded_)
        if (script_.inputs[nextEnded_].verb == Verb::Ended) ended.push_back(script_.inputs[nextEnded_].clip);
    return ended;
}

void JournalPlayer::prepare(const std::string& writableFolder) {
    RandomSeed::setSource([this] { return nextSeed(); });
    engine::UserDefault* store = engine::UserDefault::getInstance();
    if (!script_.journal) {
        store->setBoolForKey(SettingsKey::kIsCheckPrivacy, script_.consented);
        store->setBoolForKey(SettingsKey::kIsBackSound, script_.sound);
        return;
    }
    for (const ReplayScript::Setting& s : script_.settings) store->putRecord(s.type, s.key, s.text);
    for (const ReplayScript::File& f : script_.files)
        std::ofstream(writableFolder + f.name, std::ios::binary | std::ios::trunc)
            .write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
    // The director counts frames from this launch.
    const unsigned long base = engine::Director::getInstance()->getTotalFrames();
    std::vector<ReplayScript::Input> answers;
    for (const ReplayScript::Input& in : script_.inputs)
        if (in.verb == Verb::Host) answers.push_back(in);
    // HostBridge::get() is read before the set below, so the host's own bridge becomes the inner
    // one.
    bridge_ = std::make_unique<JournalHostBridge>(HostBridge::get(), std::move(answers), [base] {
        engine::Director* d = engine::Director::getInstance();
        // With base 10 and a total of 15 this gives frame 4 inside a frame and 5 between frames.
        return static_cast<long>(d->getTotalFrames() - base) - (d->isInFrame() ? 1 : 0);
    });
    HostBridge::set(bridge_.get());
    // Clips end where they ended on the recording's device, whatever this one decodes.
    engine::setClipEndSource([this, base] {
        return clipsEnded(static_cast<long>(engine::Director::getInstance()->getTotalFrames() - base) - 1);
    });
    // Request n takes the recorded reply n.
    engine::HttpClient::getInstance()->setReplySource(
        [this, base](uint64_t sequence, const std::string&, engine::HttpClient::RecordedReply* out) {
            for (const ReplayScript::Reply& r : script_.replies) {
                // A request is known by its sequence number alone; the callback's string argument
                // is ignored.
                if (r.sequence != sequence) continue;
                out->frame = base + static_cast<unsigned long>(r.frame);
                out->succeed = r.succeed;
                out->code = r.status;
                out->body = r.body;
                out->error = r.error;
                return true;
            }
            return false;
        });
}

void JournalPlayer::giveInputs(long framesDone) {
    while (nextInput_ < script_.inputs.size() && script_.inputs[nextInput_].frame <= framesDone) {
        const ReplayScript::Input& in = script_.inputs[nextInput_++];
        if (in.verb == Verb::Host || in.verb == Verb::Seed || in.verb == Verb::Ended) {
            // Answers the bridge and the seed source give when asked.
        } else if (in.queued) {
            engine::Director::getInstance()->performInMainThread([in] { ReplayScript::inject(in); });
        } else {
            ReplayScript::inject(in);
        }
    }
}

void JournalPlayer::compare(long frame, const std::string& recorded) {
    ++checked_;
    const std::string played = scenestate::hex(scenestate::sessionHash());
    // The count goes up before this test, so checked_ keeps growing after a difference while the
    // report stays with the first one.
    if (played == recorded || firstDifference_ >= 0) return;
    firstDifference_ = frame;
    difference_ = "the state first differs at frame " + std::to_string(frame) + " (recorded " + recorded +
                  ", played " + played + ")";
}

void JournalPlayer::check(long framesDone) {
    while (nextCheck_ < script_.checks.size() && script_.checks[nextCheck_].frame <= framesDone) {
        const ReplayScript::Check& c = script_.checks[nextCheck_++];
        // A checkpoint of an earlier frame is passed over uncompared, since its state is gone:
        // with checks at 3 and 5, a first call of check(5) compares 5 alone.
        if (c.frame == framesDone) compare(c.frame, c.hash);
    }
    // The end's digest counts as a checkpoint of its own, even when a check line names the same
    // frame.
    if (script_.journal && framesDone == script_.endFrame && !script_.endHash.empty())
        compare(framesDone, script_.endHash);
}

std::string JournalPlayer::verdict() const {
    std::string out;
    if (checked_ == 0) out = "nothing was checked (the file holds no state digest to compare)";
    else if (firstDifference_ >= 0) out = difference_ + "; " + std::to_string(checked_) + " checkpoints compared";
    else out = "all " + std::to_string(checked_) + " checkpoints match";
    if (script_.cutShort) out += "; " + script_.cutNote;
    return out;
}

int JournalPlayer::exitStatus(long firstDifference, int checked, bool uncheckedOk) {
    if (firstDifference >= 0) return 1;
    return checked > 0 || uncheckedOk ? 0 : 3;
}
