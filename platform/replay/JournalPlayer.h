#pragma once
// Plays a recorded session into a freshly launched app, for the monkey and the desktop: the
// seeds the random generator took, and for a session journal the settings, stored
// pictures and host answers it started from, the replies it received (no server needed)
// and its time steps. After each frame the recorded digest of that frame, if any, is
// compared; the first frame whose state differs is named.
#include <memory>
#include <string>
#include <vector>

#include "ReplayScript.h"

class JournalHostBridge;

class JournalPlayer {
public:
    explicit JournalPlayer(const ReplayScript& script);
    ~JournalPlayer();
    JournalPlayer(const JournalPlayer&) = delete;
    JournalPlayer& operator=(const JournalPlayer&) = delete;

    // Before launch, with the writable folder, the settings store and the host bridge set.
    // A replay (version 1) takes its consent and sound; a journal its whole start.
    void prepare(const std::string& writableFolder);
    // The inputs due once `framesDone` frames have run; queued ones run in the next frame.
    void giveInputs(long framesDone);
    // The time step of the frame after `framesDone`.
    float nextStep(long framesDone) const { return script_.stepOf(framesDone + 1); }
    // Once frame `framesDone` has run: compares its checkpoint, and at the end the end's.
    void check(long framesDone);

    const ReplayScript& script() const { return script_; }
    // Checkpoints compared so far, and the first whose state differed (-1: none).
    int checked() const { return checked_; }
    long firstDifference() const { return firstDifference_; }
    // One line: what was checked and how it went.
    std::string verdict() const;
    // A player's exit status: 1 when a checkpoint differed, 3 when nothing was compared
    // (no pass unless `uncheckedOk`), else 0.
    static int exitStatus(long firstDifference, int checked, bool uncheckedOk);
    int exitStatus(bool uncheckedOk) const { return exitStatus(firstDifference_, checked_, uncheckedOk); }

private:
    unsigned nextSeed();
    std::vector<int> clipsEnded(long frame);
    void compare(long frame, const std::string& recorded);

    const ReplayScript& script_;
    std::unique_ptr<JournalHostBridge> bridge_;
    size_t nextInput_ = 0;
    size_t nextCheck_ = 0;
    size_t nextSeedInput_ = 0;
    size_t nextEnded_ = 0;
    unsigned counter_ = 0;
    int checked_ = 0;
    long firstDifference_ = -1;
    std::string difference_;
};
