#pragma once
// The shared timeline recorder: while a playthrough runs in the headless driver it writes
// down what starts when, as a person would notice it. Sounds come from the virtual audio
// device's log (clip, music or effect, virtual time, when it ended); pieces come from
// sampling the running scene after every frame (appearing, going, fading, moving, scaling,
// changing picture or z, a skeleton starting an animation on a track), in design space
// with their opacity, z and place in the drawing order.
//
// A test then compares the record with a table of rows written from what the game must do:
//
//     EXPECT_TRUE(rec.matches({
//         Row("music starts").when(0).plays("sound/play0.mp3").music(),
//         Row("narration 2 s in").when(2.0).plays("game_Tavo01_01/narr_bus_*.mp3"),
//         Row("the cross flashes").when("wrong drop", 0).fades("x.png").to(255).lasting(0.5),
//         Row("the ending 5 s after the last piece").when("last piece", 5.0).appears("colour 0,0,0").z(99),
//     }));
//
// Times are seconds after the recorder's origin (when it was made, or setOrigin) or after a
// mark the test set (mark("wrong drop") just before or after the step it names); each row
// takes the first event it fits within the tolerance (two frames unless the row says), and
// an event serves one row only. A failed row says what it expected and what happened near.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppDriver.h"
#include "core/EngineCore.h"

namespace timeline {

enum class Kind {
    Play,     // a clip starts; channel "music" or "effect"
    Stop,     // a clip is stopped before its end
    Finish,   // a clip played to its end
    Pause,
    Resume,
    Volume,   // a clip's volume changes; value = the new volume
    Appear,   // a piece is drawn from now on (in the tree, visible through its parents)
    Go,       // a piece is no longer drawn (removed or hidden)
    Fade,     // opacity changes from `from` to `to` between `time` and `until`
    Move,     // design-space position changes from `at` to `to` between `time` and `until`
    Scale,    // scale (vertical) changes from `from` to `value`
    Turn,     // rotation changes from `from` to `value` degrees
    Picture,  // a sprite shows another picture (animation frames, a switched button)
    Reorder,  // local z changes; value = the new z
    Animate,  // a skeleton starts animation `detail` on `track`
};
const char* kindName(Kind kind);

struct Event {
    Kind kind = Kind::Play;
    double time = 0;   // virtual time (director's total time)
    double until = 0;  // end of a change; for a clip, when it finished or stopped (0: still on)
    std::string subject;  // a clip's asset name, or a piece's name (see Recorder::nameOf)
    std::string detail;   // "music"/"effect" for clips; the animation for Animate
    int track = 0;
    bool loop = false;
    engine::Vec2 at;  // where the piece is (Appear, Go; start of Move)
    engine::Vec2 to;  // end of Move
    float from = 0;   // opacity or scale before a change
    float value = 0;  // opacity (Appear, Fade), scale, volume, z after it
    int z = 0;        // local z when it appeared
    int rank = -1;    // place in the drawing order when it appeared (higher is in front)
    int parentRank = -1;  // Appear: its parent's place in that frame's drawing order
    int tag = -1;
    const engine::Node* node = nullptr;  // only for comparing; may be gone
    // Appear: the names of every piece drawn in that frame, in drawing order.
    std::shared_ptr<const std::vector<std::string>> drawn;
};

class Recorder;

// One expected step, read like the description it comes from.
class Row {
public:
    explicit Row(std::string says) : says_(std::move(says)) {}

    // When: seconds after the origin, or after a mark.
    Row& when(double seconds) { since_.clear(); at_ = seconds; return *this; }
    Row& when(const std::string& mark, double seconds) { since_ = mark; at_ = seconds; return *this; }
    // At any time after the origin (or the mark).
    Row& anytime() { anytime_ = true; return *this; }
    Row& within(double tolerance) { tolerance_ = tolerance; return *this; }

    // What. A subject may hold '*' wildcards: "game_Tavo01_03/narr_*.mp3".
    Row& plays(const std::string& clip) { return what(Kind::Play, clip); }
    Row& stops(const std::string& clip) { return what(Kind::Stop, clip); }
    Row& finishes(const std::string& clip) { return what(Kind::Finish, clip); }
    Row& appears(const std::string& piece) { return what(Kind::Appear, piece); }
    Row& goes(const std::string& piece) { return what(Kind::Go, piece); }
    Row& fades(const std::string& piece) { return what(Kind::Fade, piece); }
    Row& moves(const std::string& piece) { return what(Kind::Move, piece); }
    Row& scales(const std::string& piece) { return what(Kind::Scale, piece); }
    Row& turns(const std::string& piece) { return what(Kind::Turn, piece); }
    Row& shows(const std::string& piece) { return what(Kind::Picture, piece); }
    Row& reorders(const std::string& piece) { return what(Kind::Reorder, piece); }
    Row& volume(const std::string& clip, float v) { what(Kind::Volume, clip); value_ = v; return *this; }
    Row& animates(const std::string& skeleton, int track, const std::string& animation) {
        what(Kind::Animate, skeleton);
        track_ = track;
        detail_ = animation;
        return *this;
    }

    // How, each optional.
    Row& music() { detail_ = "music"; return *this; }
    Row& effect() { detail_ = "effect"; return *this; }
    Row& looping(bool on = true) { loop_ = on; return *this; }
    // Appear: its opacity; Fade: the opacity reached; Scale: the scale reached; Turn: the angle.
    Row& to(float value) { value_ = value; return *this; }
    Row& from(float value) { from_ = value; return *this; }
    // Appear/Go: where; Move: where it starts.
    Row& where(const engine::Vec2& p, float tolerance = 0.5f) { where_ = p; whereTol_ = tolerance; return *this; }
    // Move: where it ends.
    Row& toward(const engine::Vec2& p, float tolerance = 0.5f) { toward_ = p; towardTol_ = tolerance; return *this; }
    // Fade, Move, Scale: how long the change took; a clip: how long it played.
    Row& lasting(double seconds) { lasting_ = seconds; return *this; }
    Row& z(int z) { z_ = z; return *this; }
    Row& tag(int tag) { tag_ = tag; return *this; }
    // Appear: drawn in front of every piece named `other` drawn in that frame.
    Row& inFrontOf(const std::string& other) { inFront_ = other; return *this; }
    // Appear: drawn over the piece it belongs to (its parent), not hidden behind it.
    Row& overItsParent() { overParent_ = true; return *this; }
    // This many events fit the row at once (n stars bursting together).
    Row& times(int n) { times_ = n; return *this; }
    // No event fits from the row's time for `window` seconds.
    Row& never(double window) { never_ = window; return *this; }

    const std::string& says() const { return says_; }

private:
    friend class Recorder;
    Row& what(Kind kind, const std::string& subject) { kind_ = kind; subject_ = subject; return *this; }

    std::string says_;
    std::string since_;
    double at_ = 0;
    bool anytime_ = false;
    std::optional<double> tolerance_;
    Kind kind_ = Kind::Play;
    std::string subject_;
    std::optional<std::string> detail_;
    std::optional<int> track_;
    std::optional<bool> loop_;
    std::optional<float> value_;
    std::optional<float> from_;
    std::optional<engine::Vec2> where_;
    float whereTol_ = 0.5f;
    std::optional<engine::Vec2> toward_;
    float towardTol_ = 0.5f;
    std::optional<double> lasting_;
    std::optional<int> z_;
    std::optional<int> tag_;
    std::optional<std::string> inFront_;
    bool overParent_ = false;
    int times_ = 1;
    std::optional<double> never_;
};

class Recorder {
public:
    // Starts recording with the next frame the driver steps; the origin is now.
    explicit Recorder(AppDriver& app);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Names a piece: whatever `find` returns each frame is recorded under `name` (null:
    // the piece is not there). Unnamed pieces go by nameOf.
    void name(const std::string& name, std::function<engine::Node*()> find);
    // Records only pieces whose name passes (default: all). Clips are always recorded.
    void only(std::function<bool(const std::string&)> keep) { keep_ = std::move(keep); }

    void setOrigin(double time) { origin_ = time; }
    // Times count from the first play of the music every game starts with; false when it
    // has not played.
    bool startAtGameMusic();
    double origin() const { return origin_; }
    void mark(const std::string& name) { marks_[name] = app_.now(); }
    void mark(const std::string& name, double time) { marks_[name] = time; }
    double markTime(const std::string& name) const;

    // Everything recorded so far, in time order (changes still going on included).
    std::vector<Event> events() const;
    std::vector<Event> events(Kind kind, const std::string& subject) const;
    // The time of the first event that fits, after `after`; nullopt for none.
    std::optional<double> firstTime(Kind kind, const std::string& subject, double after = -1) const;

    // Every row against the record; a failure lists each row that found no event.
    ::testing::AssertionResult matches(const std::vector<Row>& rows) const;
    // The record as text, times after the origin, one event a line (from..to: a window).
    std::string describe(double from = -1e9, double to = 1e9) const;

    // A piece's name as the record gives it: a sprite's frame or picture file, "button "
    // and its picture, "label \"text\"", "colour r,g,b" for a colour layer, a skeleton's
    // file, "stencil " and the stencil's name, or else the class name.
    static std::string nameOf(const engine::Node* node);
    // Place of `node` in the drawing order of the running scene now (-1: not drawn).
    static int drawRank(const engine::Node* node);

private:
    struct Change {
        bool open = false;
        double start = 0, last = 0;
        float fromValue = 0, toValue = 0;
        engine::Vec2 fromAt, toAt;
    };
    struct Piece {
        std::string name;
        const void* picture = nullptr;
        engine::Vec2 at;
        float opacity = 0, scale = 1, rotation = 0;
        int z = 0;
        int rank = -1;
        int tag = -1;
        std::map<int, std::pair<std::string, double>> tracks;  // animation and its time
        Change fade, move, grow, turn;
        bool seen = false;
    };
    void sample();
    void collectAudio();
    // Records one drawn piece; returns its name.
    const std::string& samplePiece(const engine::Node* node, const std::string& name, int rank, double t);
    // Ends every change still going on (the piece goes).
    // A change of `p` (a fade, scale, turn or move) as the event it records.
    static Event changeEvent(const Piece& p, const Change& c, Kind kind);
    void closeChanges(Piece& p);
    void emit(Event e) { events_.push_back(std::move(e)); }
    bool fits(const Row& row, const Event& e, double base) const;
    std::string explain(const Row& row, double base) const;
    double baseOf(const Row& row, std::string* problem) const;

    AppDriver& app_;
    double origin_ = 0;
    double lastTime_ = 0;
    size_t audioSeen_ = 0;
    std::map<int, size_t> clipStarts_;  // device handle -> index of its Play event
    std::vector<Event> events_;
    std::map<const engine::Node*, Piece> pieces_;
    std::vector<std::pair<std::string, std::function<engine::Node*()>>> named_;
    std::function<bool(const std::string&)> keep_;
    std::map<std::string, double> marks_;
};

// True when `text` fits `pattern`, where '*' stands for any run of characters.
bool wildcardMatch(const std::string& pattern, const std::string& text);

}  // namespace timeline
