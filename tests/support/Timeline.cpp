/*
 * Turns a running scene and an audio log into a list of timed events, and checks tables of
 * expected rows against that list. After each frame a hook first copies new audio log entries,
 * then walks the scene in drawing order and compares each drawn node with what was stored for it
 * one frame earlier. Differences become events at once, or open a change that is recorded when it
 * stops, turns back or its node goes. Queries work on a sorted copy that also holds the changes
 * still open, so a test may ask in the middle of a run. Matching, failure texts and dumps all
 * start from that copy and count time from the origin or a mark.
 */
#include "Timeline.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "media/ClippingNode.h"
#include "media/Label.h"
#include "media/RenderTexture.h"
#include "media/Sprite.h"
#include "media/SpriteFrameCache.h"
#include "media/Texture2D.h"
#include "skeleton/SkeletonNode.h"

using engine::Node;
using engine::Vec2;

namespace timeline {

namespace {
// The extra 1e-6 lets an event exactly two frames off still pass when the sums of frame times
// round badly.
constexpr double kDefaultTolerance = 2.0 * AppDriver::kFrame + 1e-6;
// Games play on tracks 0 to 100 (a short reaction over the idle one on 100, a cheer on 10).
constexpr int kTracks = 101;
// These two thresholds apply to the step between neighbouring frames, not to the distance since a
// change began. A step of 0.01 or less on both axes counts as standing still and ends a move.
constexpr float kMoveEpsilon = 0.01f;
constexpr float kScaleEpsilon = 1e-4f;
// A fade cut short by its node's removal ends a frame early: 1/60 of the way off.
constexpr float kOpacitySlack = 6.f;
// A spin stopped on landing is last seen a frame before: up to 12 degrees short.
constexpr float kTurnSlack = 15.f;

// Dereferencing the node makes typeid give its run-time class. The demangled text is allocated
// with malloc, hence std::free as the deleter. Everything up to the last "::" is cut, so
// engine::LayerColor becomes LayerColor; if demangling fails the raw name is used.
std::string className(const Node* node) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*node).name(), nullptr, nullptr, &status),
                                                std::free);
    std::string s = status == 0 && name ? name.get() : typeid(*node).name();
    const size_t colon = s.rfind("::");
    return colon == std::string::npos ? s : s.substr(colon + 2);
}

// The sprite frame's name goes first, because many frames can share one texture and the texture's
// key would not tell them apart. The plain word "sprite" is left for pictures that neither cache
// knows.
std::string pictureName(const engine::Sprite* sprite) {
    std::string name = engine::SpriteFrameCache::getInstance()->nameOf(sprite->getSpriteFrame());
    if (!name.empty()) return name;
    name = engine::TextureCache::getInstance()->keyOf(sprite->getTexture());
    if (!name.empty()) return AppDriver::assetName(name);
    return "sprite";
}

// Gives an identity to compare from frame to frame, not something to read through. Nodes without a
// picture give null each time, so they cause no Picture event.
const void* pictureOf(const Node* node) {
    if (auto* s = dynamic_cast<const engine::Sprite*>(node))
        return s->getSpriteFrame() ? static_cast<const void*>(s->getSpriteFrame())
                                   : static_cast<const void*>(s->getTexture());
    if (auto* item = dynamic_cast<const engine::MenuItemSprite*>(node)) return pictureOf(item->getNormalImage());
    return nullptr;
}

// Children in drawing order: by z, then by when they were added.
std::vector<Node*> drawOrder(const Node* node) {
    std::vector<Node*> kids(node->getChildren().begin(), node->getChildren().end());
    std::stable_sort(kids.begin(), kids.end(), [](const Node* a, const Node* b) {
        if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() < b->getLocalZOrder();
        return a->getOrderOfArrival() < b->getOrderOfArrival();
    });
    return kids;
}

// Visits every drawn node in drawing order with its rank; a clipping node's stencil (not
// drawn, but it decides what is) is visited with rank -1.
void walk(const Node* node, int& rank, const std::function<void(const Node*, int, bool)>& visit,
          bool stencil = false) {
    // A hidden node hides its whole subtree and uses up no rank.
    if (!node->isVisible()) return;
    std::vector<Node*> kids = drawOrder(node);
    size_t i = 0;
    // Children with negative z lie behind their parent, so they are visited before it and get
    // lower ranks. With childless children at z -1, 0 and 2, the ranks are 0 for the first, 1 for
    // the node itself, then 2 and 3.
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) walk(kids[i], rank, visit, stencil);
    // For a stencil the increment is not evaluated, so the ranks of drawn nodes stay without gaps;
    // sample() uses them as indexes.
    visit(node, stencil ? -1 : rank++, stencil);
    // A transition draws the scenes it joins beneath its cover.
    if (auto* transition = dynamic_cast<const engine::TransitionScene*>(node)) {
        if (const Node* out = transition->getOutScene()) walk(out, rank, visit, stencil);
        if (const Node* in = transition->getInScene()) walk(in, rank, visit, stencil);
    }
    if (auto* clip = dynamic_cast<const engine::ClippingNode*>(node))
        if (const Node* s = clip->getStencil()) {
            // A counter of its own for the stencil's subtree, so the caller's rank is left as it
            // was.
            int none = -1;
            walk(s, none, visit, true);
        }
    for (; i < kids.size(); ++i) walk(kids[i], rank, visit, stencil);
}

std::string point(const Vec2& p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.y));
    return buf;
}

std::string seconds(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", t);
    return buf;
}

// The end time is printed when it lies after the start, so a clip still playing (until is 0) shows
// just its start. With origin 10, a fade from 12 to 12.5 begins "2.000..2.500 fade".
std::string describeEvent(const Event& e, double origin) {
    std::ostringstream out;
    out << seconds(e.time - origin);
    if (e.until > e.time) out << ".." << seconds(e.until - origin);
    out << " " << kindName(e.kind) << " " << e.subject;
    switch (e.kind) {
        case Kind::Play: out << " [" << e.detail << (e.loop ? ", loop" : "") << "]"; break;
        case Kind::Volume: out << " " << e.value; break;
        case Kind::Appear:
            out << " at " << point(e.at) << " opacity " << e.value << " z " << e.z << " rank " << e.rank << " tag "
                << e.tag;
            break;
        case Kind::Go: out << " from " << point(e.at); break;
        case Kind::Fade:
        case Kind::Turn:
        case Kind::Scale: out << " " << e.from << " -> " << e.value << " at " << point(e.at); break;
        case Kind::Move: out << " " << point(e.at) << " -> " << point(e.to); break;
        case Kind::Reorder: out << " z " << e.value; break;
        case Kind::Animate: out << " track " << e.track << " \"" << e.detail << "\"" << (e.loop ? " loop" : ""); break;
        default: break;
    }
    return out.str();
}
}  // namespace

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Play: return "play";
        case Kind::Stop: return "stop";
        case Kind::Finish: return "finish";
        case Kind::Pause: return "pause";
        case Kind::Resume: return "resume";
        case Kind::Volume: return "volume";
        case Kind::Appear: return "appear";
        case Kind::Go: return "go";
        case Kind::Fade: return "fade";
        case Kind::Move: return "move";
        case Kind::Scale: return "scale";
        case Kind::Turn: return "turn";
        case Kind::Picture: return "picture";
        case Kind::Reorder: return "z";
        case Kind::Animate: return "animate";
    }
    return "?";
}

// Matches greedily and goes back to the latest star on a mismatch, without recursion. For "a*c"
// and "abcc" the star first takes nothing, then "b", then "bc" once the pattern has run out with a
// "c" left over, and the match succeeds.
bool wildcardMatch(const std::string& pattern, const std::string& text) {
    size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star begins by standing for nothing; its place and the text position are kept
            // for a retry. A later star replaces an earlier one, which is enough because the part
            // before it has already matched as early as possible.
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            // Lets the star swallow one more character and tries the rest of the pattern again
            // from there.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The whole text must be used up, so a pattern without stars is an exact comparison and an
    // empty pattern fits just an empty text.
    return p == pattern.size();
}

// Sounds logged before this point are skipped, while pieces already on screen are recorded at once
// as appearing at the origin. That first sample runs before a test can call name() or only(), so
// it holds every drawn piece under its computed name.
Recorder::Recorder(AppDriver& app) : app_(app) {
    origin_ = lastTime_ = app_.now();
    audioSeen_ = app_.audioEvents().size();
    sample();
    app_.setAfterFrame([this] {
        collectAudio();
        sample();
    });
}

Recorder::~Recorder() {
    // The hook holds a pointer to this object, so it is taken off before anything is torn down.
    // The release then pairs with the retain in samplePiece for the pieces still tracked.
    app_.setAfterFrame(nullptr);
    for (auto& entry : pieces_) const_cast<Node*>(entry.first)->release();
}

// Takes effect with the next sample. A piece already tracked goes on under the new name without a
// new Appear event, and if two finders return the same node the later registration wins. Whatever
// `find` captures must live as long as the recorder samples.
void Recorder::name(const std::string& name, std::function<Node*()> find) {
    named_.emplace_back(name, std::move(find));
}

// An unknown mark gives the origin without complaint; matches() goes through baseOf, which reports
// it.
double Recorder::markTime(const std::string& name) const {
    auto it = marks_.find(name);
    return it == marks_.end() ? origin_ : it->second;
}

// The first type that fits decides, so the order of the tests matters for classes derived from
// several of these. A menu item is named through its normal image, for example "button x.png", and
// a black colour layer is "colour 0,0,0".
std::string Recorder::nameOf(const Node* node) {
    if (!node) return "none";
    if (auto* item = dynamic_cast<const engine::MenuItemSprite*>(node))
        return item->getNormalImage() ? "button " + nameOf(item->getNormalImage()) : "button";
    if (auto* label = dynamic_cast<const engine::Label*>(node)) return "label \"" + label->getString() + "\"";
    if (auto* skel = dynamic_cast<const skeleton::SkeletonNode*>(node))
        return skel->getSkeletonFile().empty() ? "skeleton" : skel->getSkeletonFile();
    if (dynamic_cast<const engine::RenderTexture*>(node)) return "render texture";
    if (auto* layer = dynamic_cast<const engine::LayerColor*>(node)) {
        const engine::Color3B c = layer->getColor();
        return "colour " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    }
    if (auto* sprite = dynamic_cast<const engine::Sprite*>(node)) return pictureName(sprite);
    return className(node);
}

// Walks the whole scene on each call. A stencil gives -1 just like a node that is not drawn.
int Recorder::drawRank(const Node* node) {
    const Node* scene = engine::Director::getInstance()->getRunningScene();
    int found = -1, rank = 0;
    if (scene) walk(scene, rank, [&](const Node* n, int r, bool) {
        if (n == node) found = r;
    });
    return found;
}

void Recorder::collectAudio() {
    const auto& log = app_.audioEvents();
    // The position is kept between frames, so each log entry is handled once, including those
    // skipped below as unknown.
    for (; audioSeen_ < log.size(); ++audioSeen_) {
        const auto& a = log[audioSeen_];
        Event e;
        e.time = a.time;
        e.subject = AppDriver::assetName(a.path);
        e.detail = a.kind == engine::AudioDevice::Kind::Music ? "music" : "effect";
        e.loop = a.loop;
        e.value = a.volume;
        if (a.what == "play" || a.what == "fail") {
            // A clip that failed to start is still recorded as a play, marked "missing"; fits()
            // refuses it unless the row asks for that.
            e.kind = Kind::Play;
            if (a.what == "fail") e.detail = "missing";
            // The index is taken before emit() appends the event, so it is the place this Play
            // event is about to get. An index stays good when the vector grows, where a pointer
            // would not.
            clipStarts_[a.handle] = events_.size();
        } else if (a.what == "stop" || a.what == "finish") {
            e.kind = a.what == "stop" ? Kind::Stop : Kind::Finish;
            auto it = clipStarts_.find(a.handle);
            if (it != clipStarts_.end()) {
                // The end is written back into the Play event, which is how a row can ask how long
                // a clip lasted. A clip started before the recorder has no entry here, but its
                // stop or finish is still recorded.
                events_[it->second].until = a.time;
                clipStarts_.erase(it);
            }
        } else if (a.what == "pause") {
            e.kind = Kind::Pause;
        } else if (a.what == "resume") {
            e.kind = Kind::Resume;
        } else if (a.what == "volume") {
            e.kind = Kind::Volume;
        } else {
            continue;
        }
        emit(e);
    }
}

void Recorder::sample() {
    const double t = app_.now();
    // Each walk sets `seen` again on the pieces it meets; whatever is left unset afterwards has
    // gone.
    for (auto& entry : pieces_) entry.second.seen = false;
    std::map<const Node*, std::string> names;
    for (const auto& named : named_)
        if (Node* n = named.second()) names[n] = named.first;
    const size_t before = events_.size();
    // One list is shared by all Appear events of this frame, filled while walking and attached
    // afterwards.
    auto drawn = std::make_shared<std::vector<std::string>>();
    std::map<const Node*, int> ranks;
    if (const Node* scene = engine::Director::getInstance()->getRunningScene()) {
        int rank = 0;
        walk(scene, rank, [&](const Node* n, int r, bool) {
            auto it = names.find(n);
            // A piece rejected by the filter comes back as an empty name but keeps its slot, so
            // the index in the list stays equal to the rank. Its rank is noted too, so a filtered
            // parent still counts for overItsParent.
            const std::string& name = samplePiece(n, it != names.end() ? it->second : std::string(), r, t);
            if (r < 0) return;
            drawn->resize(static_cast<size_t>(r) + 1);
            (*drawn)[static_cast<size_t>(r)] = name;
            ranks[n] = r;
        });
    }
    // This needs a second pass: the list is complete only after the walk, and a child with
    // negative z is visited before its parent's rank is known.
    for (size_t i = before; i < events_.size(); ++i) {
        Event& e = events_[i];
        if (e.kind != Kind::Appear) continue;
        e.drawn = drawn;
        auto parent = ranks.find(e.node ? e.node->getParent() : nullptr);
        if (parent != ranks.end()) e.parentRank = parent->second;
    }
    for (auto it = pieces_.begin(); it != pieces_.end();) {
        Piece& p = it->second;
        if (p.seen) {
            ++it;
            continue;
        }
        // Going while it fades out, it is gone: seen, the fade ends at nothing.
        if (p.fade.open && p.fade.toValue < p.fade.fromValue) {
            // For example, a fade from 255 last seen at 4 is recorded as 255 -> 0, ending in this
            // frame. A rising fade keeps the last value seen.
            p.fade.toValue = 0;
            p.fade.last = t;
        }
        // Open changes are recorded before the Go event and before the piece is erased, or they
        // would be lost.
        closeChanges(p);
        Event e;
        e.kind = Kind::Go;
        e.time = t;
        e.subject = p.name;
        e.at = p.at;
        e.tag = p.tag;
        e.z = p.z;
        e.node = it->first;
        emit(e);
        // From here the node may be destroyed, so the pointer kept in events serves for comparing.
        // If it is drawn again later it counts as a fresh piece with a new Appear.
        const_cast<Node*>(it->first)->release();
        it = pieces_.erase(it);
    }
    // Set last, because samplePiece uses the previous frame's time as the start of a change.
    lastTime_ = t;
}

namespace {
// Direction of a change: +1, -1 or 0.
int sign(float d, float eps) { return d > eps ? 1 : d < -eps ? -1 : 0; }
}  // namespace

// The returned reference points into the map entry, which stays put when other pieces are added.
// The static empty string serves the same purpose for rejected pieces.
const std::string& Recorder::samplePiece(const Node* node, const std::string& given, int rank, double t) {
    static const std::string skipped;
    auto it = pieces_.find(node);
    const bool fresh = it == pieces_.end();
    const void* picture = pictureOf(node);
    std::string name = given;
    if (name.empty()) {
        // The stored name is reused while the picture stays the same. It may already carry the
        // "stencil " prefix, hence the check before adding it below.
        if (!fresh && it->second.picture == picture && !it->second.name.empty())
            name = it->second.name;  // only pictures change a computed name
        else
            name = nameOf(node);
        // A stencil is never drawn, but it cuts what is: its moves matter.
        if (rank < 0 && name.rfind("stencil ", 0) != 0) name = "stencil " + name;
    }
    // This returns before `seen` is set, so a tracked piece that the filter starts to reject is
    // recorded as going in the same frame.
    if (keep_ && !keep_(name)) return skipped;

    const Vec2 at = engine::HeadlessDriver::worldCentre(node);
    const float opacity = node->getDisplayedOpacity();
    // Only the vertical scale is followed; a change of width alone gives no Scale event.
    const float scale = node->getScaleY();
    const float rotation = node->getRotation();
    if (fresh) {
        const_cast<Node*>(node)->retain();  // an address is not reused while it is tracked
        Piece p;
        p.name = name;
        p.picture = picture;
        p.at = at;
        p.opacity = opacity;
        p.scale = scale;
        p.rotation = rotation;
        p.z = node->getLocalZOrder();
        p.rank = rank;
        p.tag = node->getTag();
        p.seen = true;
        Event e;
        e.kind = Kind::Appear;
        e.time = t;
        e.subject = name;
        e.at = at;
        e.value = opacity;
        e.z = p.z;
        e.rank = rank;
        e.tag = p.tag;
        e.node = node;
        emit(e);
        it = pieces_.emplace(node, std::move(p)).first;
    }
    Piece& p = it->second;
    p.seen = true;
    p.rank = rank;
    p.tag = node->getTag();

    // The event carries the name of the new picture, unless the test gave the piece a name of its
    // own.
    if (!fresh && picture != p.picture) {
        Event e;
        e.kind = Kind::Picture;
        e.time = t;
        e.subject = name;
        e.at = at;
        e.node = node;
        emit(e);
        p.picture = picture;
    }
    p.name = name;

    if (node->getLocalZOrder() != p.z) {
        Event e;
        e.kind = Kind::Reorder;
        e.time = t;
        e.subject = name;
        e.value = static_cast<float>(node->getLocalZOrder());
        e.from = static_cast<float>(p.z);
        e.node = node;
        emit(e);
        p.z = node->getLocalZOrder();
    }

    // A change opens on the frame before the first one that differs and closes on the first
    // frame that shows no difference, or when it turns back.
    auto track = [&](Change& c, float before, float now, float eps, Kind kind) {
        // Compares the direction of this frame's step with that of the whole change so far.
        // Opacity 0, 100, 200, 200 opens at the first step, grows to 200 and closes in the fourth
        // frame as one fade 0 -> 200, whose end is the time 200 was first seen.
        const int dir = sign(now - before, eps);
        const int was = c.open ? sign(c.toValue - c.fromValue, eps) : 0;
        if (c.open && (dir == 0 || dir != was)) {
            Event e;
            e.kind = kind;
            e.time = c.start;
            e.until = c.last;
            e.subject = name;
            e.z = p.z;
            e.tag = p.tag;
            e.rank = p.rank;
            e.from = c.fromValue;
            e.value = c.toValue;
            e.at = at;
            e.node = node;
            emit(e);
            c.open = false;
        }
        // Runs after a close too, so a change that turns back ends and its successor begins in the
        // same frame, at the same time and value.
        if (dir != 0) {
            if (!c.open) {
                c.open = true;
                // Starting at the previous frame counts every step: a change over 30 frames lasts
                // 30 frames, not 29.
                c.start = lastTime_;
                c.fromValue = before;
            }
            c.last = t;
            c.toValue = now;
        }
    };
    // A fresh piece has just been stored with its present values, so there is nothing to compare
    // yet.
    if (!fresh) {
        track(p.fade, p.opacity, opacity, 0.5f, Kind::Fade);
        track(p.grow, p.scale, scale, kScaleEpsilon, Kind::Scale);
        track(p.turn, p.rotation, rotation, 0.01f, Kind::Turn);
        // Moves: one per straight-ish run; a turn back (a jump's top) closes it.
        const Vec2 d = at - p.at;
        const bool moved = std::fabs(d.x) > kMoveEpsilon || std::fabs(d.y) > kMoveEpsilon;
        Change& m = p.move;
        const Vec2 was = m.toAt - m.fromAt;
        // A negative dot product means the step points more than 90 degrees away from the run so
        // far. After rising from (0, 0) to (0, 50), a step of (0, -5) gives -250 and ends the move
        // at the top; a step of (5, 0) gives 0 and the run goes on.
        const bool turned = m.open && moved && (d.x * was.x + d.y * was.y) < 0;
        if (m.open && (!moved || turned)) {
            Event e;
            e.kind = Kind::Move;
            e.time = m.start;
            e.until = m.last;
            e.subject = name;
            e.z = p.z;
            e.tag = p.tag;
            e.rank = p.rank;
            e.at = m.fromAt;
            e.to = m.toAt;
            e.node = node;
            emit(e);
            m.open = false;
        }
        if (moved) {
            if (!m.open) {
                m.open = true;
                m.start = lastTime_;
                m.fromAt = p.at;
            }
            m.last = t;
            m.toAt = at;
        }
    }
    // Stored every frame, changed or not, so the next sample compares with its direct neighbour.
    p.at = at;
    p.opacity = opacity;
    p.scale = scale;
    p.rotation = rotation;

    if (auto* skel = dynamic_cast<const skeleton::SkeletonNode*>(node)) {
        for (int track = 0; track < kTracks; ++track) {
            const skeleton::TrackEntry* entry = skel->getCurrent(track);
            if (!entry || !entry->animation) {
                // Forgetting an empty track makes the same animation count as a new start when it
                // comes back.
                p.tracks.erase(track);
                continue;
            }
            auto known = p.tracks.find(track);
            // An animation starts when the track was empty, the name differs or its time ran
            // backwards. The same name going from 1.2 s to 0.02 s is thus a second start; the 1e-6
            // keeps rounding from looking like one.
            const bool restarted = known == p.tracks.end() || known->second.first != entry->animation->name ||
                                   entry->time + 1e-6 < known->second.second;
            if (restarted) {
                Event e;
                e.kind = Kind::Animate;
                e.time = t;
                e.subject = name;
                e.track = track;
                e.detail = entry->animation->name;
                e.loop = entry->loop;
                e.node = node;
                emit(e);
            }
            p.tracks[track] = {entry->animation->name, entry->time};
        }
    }
    return p.name;
}

// `at` is where a move began, but for the other kinds it is the piece's latest position. `to` has
// a meaning for moves alone.
Event Recorder::changeEvent(const Piece& p, const Change& c, Kind kind) {
    Event e;
    e.kind = kind;
    e.time = c.start;
    e.until = c.last;
    e.subject = p.name;
    e.z = p.z;
    e.tag = p.tag;
    e.rank = p.rank;
    e.from = c.fromValue;
    e.value = c.toValue;
    e.at = kind == Kind::Move ? c.fromAt : p.at;
    e.to = c.toAt;
    return e;
}

void Recorder::closeChanges(Piece& p) {
    auto close = [&](Change& c, Kind kind) {
        if (!c.open) return;
        emit(changeEvent(p, c, kind));
        c.open = false;
    };
    close(p.fade, Kind::Fade);
    close(p.grow, Kind::Scale);
    close(p.turn, Kind::Turn);
    close(p.move, Kind::Move);
}

// Changes are stored when they close but carry the time they began, so the stored order is not
// time order and the copy is sorted. The stable sort leaves events of equal time in the order they
// were added. Open changes are copied without closing them, so asking does not disturb the
// recording.
std::vector<Event> Recorder::events() const {
    std::vector<Event> out = events_;
    for (const auto& entry : pieces_) {
        const Piece& p = entry.second;
        auto open = [&](const Change& c, Kind kind) {
            if (!c.open) return;
            Event e = changeEvent(p, c, kind);
            e.node = entry.first;
            out.push_back(e);
        };
        open(p.fade, Kind::Fade);
        open(p.grow, Kind::Scale);
        open(p.turn, Kind::Turn);
        open(p.move, Kind::Move);
    }
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    return out;
}

std::vector<Event> Recorder::events(Kind kind, const std::string& subject) const {
    std::vector<Event> out;
    for (const Event& e : events())
        if (e.kind == kind && wildcardMatch(subject, e.subject)) out.push_back(e);
    return out;
}

// Moves the origin only when the music is found. Marks hold absolute times, so they stay where
// they are.
bool Recorder::startAtGameMusic() {
    const auto music = firstTime(Kind::Play, "sound/play0.mp3");
    if (music) origin_ = *music;
    return music.has_value();
}

std::optional<double> Recorder::firstTime(Kind kind, const std::string& subject, double after) const {
    // Strictly later: passing the time of one event finds the next one, but skips others of that
    // same moment.
    for (const Event& e : events(kind, subject))
        if (e.time > after) return e.time;
    return std::nullopt;
}

double Recorder::baseOf(const Row& row, std::string* problem) const {
    if (row.since_.empty()) return origin_;
    auto it = marks_.find(row.since_);
    if (it == marks_.end()) {
        // The origin is still returned, but matches() checks the problem text first and fails the
        // row without searching.
        if (problem) *problem = "no mark \"" + row.since_ + "\"";
        return origin_;
    }
    return it->second;
}

// Conditions the row did not set are not tested, so a bare row checks kind, subject and time.
bool Recorder::fits(const Row& row, const Event& e, double base) const {
    if (e.kind != row.kind_ || !wildcardMatch(row.subject_, e.subject)) return false;
    // An unset detail also differs from "missing", so a plain plays() row is not satisfied by a
    // clip that failed.
    if (e.kind == Kind::Play && e.detail == "missing" && row.detail_ != std::string("missing")) return false;
    const double tol = row.tolerance_.value_or(kDefaultTolerance);
    const double want = base + row.at_;
    // An anytime row has a lower limit and no upper one. A never row skips the time test here
    // because matches() has already applied its window.
    if (row.anytime_) {
        if (e.time < base - tol) return false;
    } else if (!row.never_ && std::fabs(e.time - want) > tol) {
        return false;
    }
    if (row.detail_ && e.detail != *row.detail_) return false;
    if (row.track_ && e.track != *row.track_) return false;
    if (row.loop_ && e.loop != *row.loop_) return false;
    // The slack depends on the kind: a fade to 0 accepts an end at 4, while a scale or volume must
    // agree within 0.001.
    if (row.value_ && std::fabs(e.value - *row.value_) > (e.kind == Kind::Fade || e.kind == Kind::Appear ? kOpacitySlack
                                                          : e.kind == Kind::Turn                          ? kTurnSlack
                                                                                                          : 1e-3f))
        return false;
    if (row.from_ && std::fabs(e.from - *row.from_) > (e.kind == Kind::Fade ? kOpacitySlack : 1e-3f)) return false;
    if (row.where_ && e.at.distance(*row.where_) > row.whereTol_) return false;
    if (row.toward_ && e.to.distance(*row.toward_) > row.towardTol_) return false;
    if (row.lasting_) {
        // A clip still playing has no end yet, so its length is counted up to the last sampled
        // frame.
        const double end = e.until > 0 ? e.until : lastTime_;
        if (std::fabs((end - e.time) - *row.lasting_) > tol) return false;
    }
    if (row.z_ && e.z != *row.z_) return false;
    if (row.tag_ && e.tag != *row.tag_) return false;
    // A parent that was not drawn leaves parentRank at -1, which any drawn piece passes.
    if (row.overParent_ && (e.rank < 0 || e.rank < e.parentRank)) return false;
    if (row.inFront_) {
        // Every piece of that name drawn in the same frame lies behind it.
        if (!e.drawn || e.rank < 0) return false;
        // Looks at the slots above its own: with rank 3 of 6 pieces, those are 4 and 5. If no
        // piece of that name was drawn at all, the condition holds.
        for (size_t r = static_cast<size_t>(e.rank) + 1; r < e.drawn->size(); ++r)
            if (wildcardMatch(*row.inFront_, (*e.drawn)[r])) return false;
    }
    return true;
}

std::string Recorder::explain(const Row& row, double base) const {
    std::ostringstream out;
    const double want = base + row.at_;
    out << "  \"" << row.says_ << "\": " << kindName(row.kind_) << " " << row.subject_;
    if (row.never_)
        out << " should not happen in " << seconds(want - origin_) << ".." << seconds(want + *row.never_ - origin_);
    else if (row.anytime_)
        out << " after " << seconds(base - origin_);
    else
        out << " at " << seconds(want - origin_);
    out << "\n";
    int shown = 0;
    std::vector<Event> all = events();
    // Holds pointers into `all`, which must not change while they are in use.
    std::vector<const Event*> same;
    for (const Event& e : all)
        if (e.kind == row.kind_ && wildcardMatch(row.subject_, e.subject)) same.push_back(&e);
    std::stable_sort(same.begin(), same.end(), [&](const Event* a, const Event* b) {
        return std::fabs(a->time - want) < std::fabs(b->time - want);
    });
    for (const Event* e : same) {
        // Up to four candidates are shown, nearest in time first. With none, the fallback lists at
        // most twelve events of other kinds or names within half a second of the expected time.
        if (shown++ == 4) break;
        out << "      nearest: " << describeEvent(*e, origin_) << "\n";
    }
    if (same.empty()) {
        out << "      nothing of that kind and name; around then:\n";
        for (const Event& e : all) {
            if (std::fabs(e.time - want) > 0.5 || shown >= 12) continue;
            ++shown;
            out << "      " << describeEvent(e, origin_) << "\n";
        }
    }
    return out.str();
}

::testing::AssertionResult Recorder::matches(const std::vector<Row>& rows) const {
    std::vector<Event> all = events();
    // Runs parallel to `all`, which is fetched once so that the indexes hold for every row.
    std::vector<bool> used(all.size(), false);
    std::ostringstream failures;
    int failed = 0;
    for (const Row& row : rows) {
        std::string problem;
        const double base = baseOf(row, &problem);
        if (!problem.empty()) {
            failures << "  \"" << row.says() << "\": " << problem << "\n";
            ++failed;
            continue;
        }
        if (row.never_) {
            // Both ends belong to the window: when(2.0).never(1.5) covers 2.0 to 3.5. Events
            // already claimed by other rows count here too, and a never row claims none itself.
            const double from = base + row.at_, to = from + *row.never_;
            for (const Event& e : all) {
                if (e.time < from || e.time > to || !fits(row, e, base)) continue;
                failures << "  \"" << row.says() << "\": should not happen, but: " << describeEvent(e, origin_) << "\n";
                ++failed;
                break;
            }
            continue;
        }
        int found = 0;
        std::vector<size_t> taken;
        // Takes the earliest unclaimed events that fit, without going back on earlier choices. The
        // order of rows therefore matters when two of them fit the same event.
        for (size_t i = 0; i < all.size() && found < row.times_; ++i) {
            if (used[i] || !fits(row, all[i], base)) continue;
            taken.push_back(i);
            ++found;
        }
        if (found < row.times_) {
            if (row.times_ > 1) failures << "  (" << found << " of " << row.times_ << " found)\n";
            failures << explain(row, base);
            ++failed;
            continue;
        }
        // Events are claimed only once the full count is found, so a failed row leaves them for
        // the rows after it.
        for (size_t i : taken) used[i] = true;
    }
    if (failed == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failed << " of " << rows.size() << " rows found no event:\n"
                                         << failures.str();
}

std::string Recorder::describe(double from, double to) const {
    std::ostringstream out;
    // The window is measured from the origin and tests the start time, so a change that began
    // before `from` is left out even if it was still going on.
    for (const Event& e : events())
        if (e.time - origin_ >= from && e.time - origin_ <= to) out << describeEvent(e, origin_) << "\n";
    return out.str();
}

}  // namespace timeline
