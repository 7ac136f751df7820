/*
 * Reads a JSON reply as a stream of parser events and builds a document from the members its
 * tables name, plus a null placeholder for unknown ones in some objects. The filter sits between
 * the reader and the document and holds a stack of frames, one for each open container it follows
 * and one for each part it skips. Key decides how the coming value is kept, and take hands that
 * decision to the value's own event. Each container is closed with the count of what was forwarded
 * into it.
 */
#include "InitReplyFilter.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using rapidjson::SizeType;

// What is kept of the value that follows a key or sits in a list.
enum class Keep {
    Nothing,  // passed over
    Scalar,   // a scalar as it is; anything nested becomes null
    Null,     // null whatever it is: keeps a member counted without its contents
    Info,     // an object of scalars
    List,     // an array of objects of scalars, capped
};

struct Shape;

struct Member {
    const char* name;
    Keep keep;
    const Shape* child = nullptr;  // Info: its members; List: an entry's
    size_t cap = 0;                // List
    int counter = -1;              // List: which count of left-out entries
};

// Key marks members in a 32-bit mask by their index, so a shape can have at most 32 of them.
struct Shape {
    const Member* members;
    size_t count;
};

const Member kStatus[] = {{"use_banner", Keep::Scalar},   {"use_interstitial", Keep::Scalar},
                          {"language", Keep::Scalar},     {"version_code", Keep::Scalar},
                          {"active", Keep::Scalar}};
const Member kVideo[] = {{"link", Keep::Scalar}, {"img", Keep::Scalar}};
const Member kMore[] = {{"view_order", Keep::Scalar},
                        {"package", Keep::Scalar},
                        {"icon", Keep::Scalar},
                        {"apple_id", Keep::Scalar}};
const Member kEvent[] = {{"tbl_key", Keep::Scalar},  {"event_name", Keep::Scalar}, {"interval", Keep::Scalar},
                         {"event_link", Keep::Scalar}, {"img_url", Keep::Scalar},  {"btn_text", Keep::Scalar},
                         {"fix_date", Keep::Scalar}};
const Member kPromotion[] = {{"view_order", Keep::Scalar}, {"package", Keep::Scalar}, {"apple_id", Keep::Scalar},
                             {"img_text", Keep::Scalar},   {"img_url", Keep::Scalar}, {"img", Keep::Scalar},
                             {"fix_date", Keep::Scalar}};

template <size_t N>
constexpr Shape shapeOf(const Member (&members)[N]) {
    return Shape{members, N};
}
const Shape kStatusShape = shapeOf(kStatus);
const Shape kVideoShape = shapeOf(kVideo);
const Shape kMoreShape = shapeOf(kMore);
const Shape kEventShape = shapeOf(kEvent);
const Shape kPromotionShape = shapeOf(kPromotion);

constexpr int kEventCounter = 0;
constexpr int kPromotionCounter = 1;

// Names missing here are dropped with their whole value, since the top-level frame does not count
// unknown members.
const Member kTop[] = {
    {"popup_period", Keep::Scalar},
    {"review_period", Keep::Scalar},
    {"time", Keep::Scalar},
    {"status_info", Keep::Info, &kStatusShape},
    {"youtube_info", Keep::Info, &kVideoShape},
    {"more_info", Keep::Info, &kMoreShape},
    {"event_info", Keep::List, &kEventShape, InitReplyFilter::kMaxEvents, kEventCounter},
    {"popup_list", Keep::List, &kPromotionShape, InitReplyFilter::kMaxPromotions, kPromotionCounter},
};
const Shape kTopShape = shapeOf(kTop);

// Between the reader and the document: forwards what is kept, passes over the rest.
class Filter {
public:
    Filter(rapidjson::Document& doc, InitReplyFilter::Result& result) : doc_(doc), result_(result) {}

    // The document call is passed as a lambda so that scalar can decide first whether it runs,
    // turns into a null or is dropped.
    bool Null() { return scalar([&] { doc_.Null(); }); }
    bool Bool(bool b) { return scalar([&] { doc_.Bool(b); }); }
    bool Int(int i) { return scalar([&] { doc_.Int(i); }); }
    bool Uint(unsigned u) { return scalar([&] { doc_.Uint(u); }); }
    bool Int64(int64_t i) { return scalar([&] { doc_.Int64(i); }); }
    bool Uint64(uint64_t u) { return scalar([&] { doc_.Uint64(u); }); }
    bool Double(double d) { return scalar([&] { doc_.Double(d); }); }
    bool RawNumber(const char* s, SizeType n, bool) { return scalar([&] { doc_.RawNumber(s, n, true); }); }
    bool String(const char* s, SizeType n, bool) { return scalar([&] { doc_.String(s, n, true); }); }

    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    // The reader's count is ignored: it includes dropped members, while close uses the number
    // forwarded.
    bool EndObject(SizeType) { return close(); }
    bool EndArray(SizeType) { return close(); }

    bool Key(const char* s, SizeType n, bool) {
        Frame& f = frames_.back();
        if (f.skipDepth > 0) return true;
        // Set before the search so that a duplicate or unknown name leaves its value to be
        // dropped, not kept under the previous member's rule.
        next_ = Member{"", Keep::Nothing};
        for (size_t i = 0; f.shape && i < f.shape->count; ++i) {
            const Member& m = f.shape->members[i];
            if (std::strlen(m.name) != n || std::memcmp(m.name, s, n) != 0) continue;
            // A later member of the same name is never the one a lookup finds.
            if (f.seen & (1u << i)) return true;
            f.seen |= 1u << i;
            forwardKey(f, s, n);
            next_ = m;
            return true;
        }
        // Unknown members of these objects count: "has at least one member" reads them.
        if (f.countsUnknown && !f.unknownKept) {
            // One placeholder is enough: {"a":1,"b":2} with neither name known becomes one member
            // with an empty name and a null value.
            f.unknownKept = true;
            forwardKey(f, "", 0);
            next_ = Member{"", Keep::Null};
        }
        return true;
    }

    // True when the body was one object and it was forwarded whole.
    bool rootWasObject() const { return rootObject_; }

private:
    struct Frame {
        const Shape* shape = nullptr;  // object frames: the members kept
        bool isList = false;
        const Shape* entry = nullptr;  // lists: an entry's members
        size_t cap = 0;
        int counter = -1;
        size_t seenEntries = 0;
        uint32_t seen = 0;
        SizeType forwarded = 0;
        bool countsUnknown = false;
        bool unknownKept = false;
        int skipDepth = 0;  // > 0: inside a part passed over
    };

    // What to keep of the value starting now.
    Member take() {
        if (frames_.empty()) return Member{"", Keep::Nothing};
        Frame& f = frames_.back();
        if (!f.isList) return next_;
        // Runs once per entry, whatever its type. With a cap of 2 the third entry sees 2 >= 2,
        // adds to its counter and is dropped.
        if (f.seenEntries++ >= f.cap) {
            if (f.counter == kEventCounter) ++result_.eventsLeftOut;
            if (f.counter == kPromotionCounter) ++result_.promotionsLeftOut;
            return Member{"", Keep::Nothing};
        }
        // Every entry within the cap yields one value, an object or a null, so it can be counted
        // before its type is known.
        ++f.forwarded;
        return Member{"", Keep::Info, f.entry};
    }

    void forwardKey(Frame& f, const char* s, SizeType n) {
        doc_.Key(s, n, true);
        ++f.forwarded;
    }

    template <typename Forward>
    bool scalar(Forward forward) {
        if (frames_.empty()) return true;  // a root that is not an object
        if (frames_.back().skipDepth > 0) return true;
        Member m = take();
        // For a kept key that wants an object or list, a scalar still has to write a null, because
        // its key is already in the document.
        if (m.keep == Keep::Scalar) forward();
        else if (m.keep != Keep::Nothing) doc_.Null();
        return true;
    }

    bool open(bool object) {
        if (frames_.empty()) {
            if (rootSeen_) return true;
            rootSeen_ = true;
            if (!object) {
                frames_.push_back(Frame());
                frames_.back().skipDepth = 1;
                return true;
            }
            rootObject_ = true;
            doc_.StartObject();
            Frame top;
            top.shape = &kTopShape;
            frames_.push_back(top);
            return true;
        }
        if (frames_.back().skipDepth > 0) {
            // Nesting in a skipped part only raises the depth: for [[{}]] it goes 1, 2, 3 and
            // back, with a single frame pushed.
            ++frames_.back().skipDepth;
            return true;
        }
        Member m = take();
        Frame child;
        if (object && m.keep == Keep::Info) {
            doc_.StartObject();
            child.shape = m.child;
            // The promotion and video objects are read when they have any member at all.
            child.countsUnknown = frames_.back().shape == &kTopShape;
        } else if (!object && m.keep == Keep::List) {
            doc_.StartArray();
            child.isList = true;
            child.entry = m.child;
            child.cap = m.cap;
            child.counter = m.counter;
        } else {
            // Wrong kind of value, such as an array where an object is expected: the null
            // completes the key and the contents are skipped.
            if (m.keep != Keep::Nothing) doc_.Null();
            child.skipDepth = 1;
        }
        frames_.push_back(child);
        return true;
    }

    bool close() {
        Frame& f = frames_.back();
        if (f.skipDepth > 1) {
            --f.skipDepth;
            return true;
        }
        // Copied out before pop_back, which ends the life of the frame that f refers to.
        const bool forwarded = f.skipDepth == 0;
        const bool list = f.isList;
        const SizeType count = f.forwarded;
        frames_.pop_back();
        if (forwarded) {
            // The document takes this many values off its stack, so the number must be exact.
            if (list) doc_.EndArray(count);
            else doc_.EndObject(count);
        }
        return true;
    }

    rapidjson::Document& doc_;
    InitReplyFilter::Result& result_;
    std::vector<Frame> frames_;
    Member next_{"", Keep::Nothing};
    bool rootSeen_ = false;
    bool rootObject_ = false;
};

}  // namespace

std::shared_ptr<const InitReplyFilter::Result> InitReplyFilter::read(const char* body, size_t size) {
    auto result = std::make_shared<Result>();
    auto generate = [&](rapidjson::Document& doc) {
        Filter filter(doc, *result);
        rapidjson::Reader reader;
        // The size bounds the read, so the body needs no terminating zero.
        rapidjson::MemoryStream stream(body, size);
        // Skips a UTF-8 byte order mark if the body starts with one.
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(stream);
        // Iterative parsing keeps its state on the heap, so deep nesting in the reply does not use
        // up the call stack.
        rapidjson::ParseResult parsed = reader.Parse<rapidjson::kParseIterativeFlag>(input, filter);
        // Checked before rootWasObject, which is already true once the opening brace is read: a
        // body cut off after {"time":1 ends here with isObject untouched.
        if (parsed.IsError()) {
            result->error = std::string(rapidjson::GetParseError_En(parsed.Code())) + " at byte " +
                            std::to_string(parsed.Offset());
            return false;
        }
        // A valid reply whose root is not an object sets no error text, yet still returns false,
        // and Populate then moves no root value into the document.
        result->isObject = filter.rootWasObject();
        return result->isObject;
    };
    result->doc.Populate(generate);
    if (!result->isObject) result->doc.SetNull();
    return result;
}
