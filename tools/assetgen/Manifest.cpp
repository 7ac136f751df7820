/*
 * Turns the line-based manifest text into the Manifest that the asset generator works from.
 * loadManifest reads the file into memory and hands it to parseManifest, which takes one directive
 * per line, expands brace patterns into lists of names and puts the current folder before them.
 * Lines may refer to texts, pictures and fonts that come later, so such references are queued with
 * their line numbers and resolved once the text has been read. What the presents show is then
 * derived from the story texts, and last come the checks for files or frames listed twice. Parsing
 * stops at the first problem and reports it as one line of text. The small word, path, colour and
 * Korean phrase helpers carry no state between calls.
 */
#include "Manifest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace assetgen {

namespace {

// Carriage return is in the set so that a manifest with CRLF line ends reads the same as one with
// LF; std::getline has already removed the newline.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    // A blank string has no first character to keep, and substr at npos would throw.
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// "\" text \"" keeps its outer spaces; the quotes go.
std::string unquote(const std::string& s) {
    // The length test keeps a lone quote mark as it is, since that one character is both front and
    // back.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// Splits on runs of whitespace, so no word is empty. Quotes mean nothing here: a quoted text
// counts as several words, which is why texts are cut from the line by restAfter and not joined
// from these words.
std::vector<std::string> splitWords(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// "12" -> 12; false for anything but plain digits.
bool parseInt(const std::string& s, int& out) {
    // Six digits at most keep the value at 999999 or below, so atoi cannot overflow. Zero and
    // leading zeros pass, and callers that need a positive number test for it themselves.
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::atoi(s.c_str());
    return true;
}

// The whole word must be a number, so "1.5s" fails because strtod stops at the "s". The range test
// also turns away NaN, whose comparisons are false. `out` may have been written even when the
// result is false.
bool parseSeconds(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && out > 0 && out < 600;
}

// "WxH" with an optional trailing '!'.
bool parseSize(std::string s, int& w, int& h, bool* exact) {
    if (exact) *exact = false;
    if (!s.empty() && s.back() == '!') {
        // A caller that passes no `exact` has no use for the mark, so there "64x64!" is an error
        // and the mark is not silently dropped.
        if (!exact) return false;
        *exact = true;
        s.pop_back();
    }
    // Splits at the first 'x': "32x48" gives 32 and 48, while in "32x48x2" the second part is
    // "48x2", which parseInt refuses.
    size_t x = s.find('x');
    if (x == std::string::npos) return false;
    return parseInt(s.substr(0, x), w) && parseInt(s.substr(x + 1), h) && w > 0 && h > 0 && w <= 4096 &&
           h <= 4096;
}

// Expands one brace group's body: "a,b" or "1..10".
bool expandGroup(const std::string& body, std::vector<std::string>& out) {
    // A comma anywhere makes the body a list, so "1..3,5" gives the two texts "1..3" and "5", not
    // a range.
    size_t dots = body.find("..");
    if (dots != std::string::npos && body.find(',') == std::string::npos) {
        int lo = 0, hi = 0;
        // Both ends are included and the span is capped, so one range yields at most 1001 names.
        // The numbers are written back without padding: "01..03" gives "1", "2", "3".
        if (!parseInt(body.substr(0, dots), lo) || !parseInt(body.substr(dots + 2), hi) || lo > hi ||
            hi - lo > 1000)
            return false;
        for (int i = lo; i <= hi; ++i) out.push_back(std::to_string(i));
        return true;
    }
    // Empty items are kept, so "{,_on}" gives a name without and a name with the suffix, and an
    // empty body gives one empty text.
    size_t start = 0;
    while (true) {
        size_t comma = body.find(',', start);
        out.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// What follows the first `words` words of a line, trimmed and unquoted.
std::string restAfter(const std::string& line, size_t words) {
    // Walks the line itself and not its split words, so the spacing inside the text survives. For
    // "look a.png face Hi  you" and 3 words, `at` ends just after "face" and the result is "Hi
    // you" with both spaces.
    size_t at = 0;
    for (size_t i = 0; i < words; ++i) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) return std::string();
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return std::string();
    }
    return unquote(trim(line.substr(at)));
}

// A text pattern for `count` names: one text for all, or one per name in order.
bool expandPaired(const std::string& pattern, size_t count, std::vector<std::string>& out, std::string& why) {
    // Cleared first because expandBraces appends to what is already there.
    out.clear();
    if (!expandBraces(pattern, out)) {
        why = "bad brace group in " + pattern;
        return false;
    }
    if (out.size() == 1) out.assign(count, out[0]);
    // Names and texts pair up by position, so the counts must agree: "{a,b,c}" against two names
    // fails with "3 texts for 2 names".
    if (out.size() != count) {
        why = std::to_string(out.size()) + " texts for " + std::to_string(count) + " names";
        return false;
    }
    return true;
}

// Accepts 1 to 64 characters of lower-case ASCII letters, digits and underscore. The keys of
// friends and of presents must both pass it.
bool isPlainKey(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Finds the kind by exact, case-sensitive match and leaves `out` alone when the word is unknown. A
// new Look value can be written in a manifest only once it has a row in this table.
bool lookKind(const std::string& word, Look& out) {
    static const std::pair<const char*, Look> kinds[] = {
        {"box", Look::Box},       {"face", Look::Face},     {"silhouette", Look::Silhouette},
        {"number", Look::Number}, {"count", Look::Count},   {"cross", Look::Cross},   {"ring", Look::Ring},
        {"arrow", Look::Arrow},   {"cookie", Look::Cookie}, {"vehicle", Look::Vehicle},
        {"shadow", Look::Shadow}, {"hole", Look::Hole},     {"rim", Look::Rim},       {"animal", Look::Animal},
        {"present", Look::Present}, {"icon", Look::Icon},   {"scene", Look::Scene},   {"lettering", Look::Lettering},
        {"scenery", Look::Scenery}, {"panel", Look::Panel}, {"button", Look::Button}, {"banner", Look::Banner},
        {"thing", Look::Thing},
    };
    for (const auto& k : kinds)
        if (word == k.first) {
            out = k.second;
            return true;
        }
    return false;
}

// "[KEY]" -> the folder's text of KEY, "[edtext]" -> its ending text.
bool resolveTextKeys(const std::string& pattern, const TextsEntry* texts, std::string& out, std::string& why) {
    // Copies plain stretches as they are and swaps each bracketed key for its text. A pattern
    // without brackets succeeds even when the folder has no texts; with `texts` null, a key in
    // brackets fails.
    out.clear();
    size_t i = 0;
    while (i < pattern.size()) {
        size_t open = pattern.find_first_of("[]", i);
        if (open == std::string::npos) {
            out += pattern.substr(i);
            break;
        }
        size_t close = pattern.find(']', open);
        // A closing bracket met first, or an opening one with no partner, is refused rather than
        // spoken literally.
        if (pattern[open] == ']' || close == std::string::npos) {
            why = "unbalanced [ ] in " + pattern;
            return false;
        }
        out += pattern.substr(i, open - i);
        std::string key = pattern.substr(open + 1, close - open - 1);
        const std::string* found = nullptr;
        if (texts) {
            for (const auto& e : texts->entries)
                if (e.first == key) found = &e.second;
            // A texts block may also hold an ordinary key called "edtext". The name would then
            // have two meanings, so that is an error and neither one wins quietly.
            if (key == "edtext" && texts->hasEdText) {
                if (found) {
                    why = "[edtext] is both a key and the ending text";
                    return false;
                }
                found = &texts->edText;
            }
        }
        if (!found) {
            why = "no text " + key + " in this folder's texts";
            return false;
        }
        // The inserted text is not scanned again, so brackets inside a story text stay as they are
        // and cannot start another lookup.
        out += *found;
        i = close + 1;
    }
    return true;
}

}  // namespace

// Splits a name at '_' and '-' and drops the digits that end a word: "car2_01-red" gives "car",
// "01", "red". Empty pieces, as from doubled or trailing separators, are left out.
std::vector<std::string> nameWords(const std::string& stem) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= stem.size()) {
        size_t cut = stem.find_first_of("_-", start);
        std::string word = stem.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        size_t letters = word.find_last_not_of("0123456789");
        // A word made up of digits has no last non-digit, so it is kept whole; otherwise "01"
        // would vanish.
        if (letters != std::string::npos) word.erase(letters + 1);
        if (!word.empty()) out.push_back(word);
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    return out;
}

// Builds the product of the brace groups with the last group varying fastest: "a{1..2}{x,y}" gives
// a1x, a1y, a2x, a2y. That order matters, since expandPaired matches names and texts by position.
// Results are appended to `out` only on success, and a pattern without braces gives itself once.
// Groups cannot nest.
bool expandBraces(const std::string& pattern, std::vector<std::string>& out) {
    // Starts with one empty string, because characters and groups extend what is already here; an
    // empty list would stay empty.
    std::vector<std::string> acc{std::string()};
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '}') return false;
        if (c != '{') {
            // Works byte by byte, which leaves Korean text whole because no byte of a multi-byte
            // UTF-8 character equals an ASCII brace.
            for (auto& a : acc) a += c;
            ++i;
            continue;
        }
        size_t close = pattern.find('}', i);
        if (close == std::string::npos) return false;
        std::string body = pattern.substr(i + 1, close - i - 1);
        if (body.find('{') != std::string::npos) return false;
        std::vector<std::string> alts;
        if (!expandGroup(body, alts)) return false;
        std::vector<std::string> next;
        next.reserve(acc.size() * alts.size());
        for (const auto& a : acc)
            for (const auto& b : alts) next.push_back(a + b);
        acc.swap(next);
        i = close + 1;
    }
    out.insert(out.end(), acc.begin(), acc.end());
    return true;
}

// Accepts only paths whose parts are plain names: "a/b.png" passes, while "/a", "a/", "a//b",
// "./a" and "a/../b" do not. This keeps a joined output path from climbing out of its folder by
// "..". It looks at the text alone and never at the disk.
bool isSafeRelativePath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.back() == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        // The cast matters where char is signed: the bytes of Korean names would be negative there
        // and count as control characters.
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

namespace {

// "rrggbb" -> 0xRRGGBB.
bool parseHex(const std::string& s, uint32_t& out) {
    // Exactly six hex digits are let through, so strtoul has no prefix, sign or overflow to deal
    // with: "ff8000" becomes 0xFF8000.
    if (s.size() != 6 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    out = static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
    return true;
}

// "rrggbb" or "rrggbb/rrggbb" (the text's colour and its outline's).
bool parseInk(const std::string& s, Ink& out) {
    // Starts from a fresh Ink so nothing of an earlier colour remains. A second slash ends up in
    // the outline part, which then is not six hex digits and fails.
    out = Ink();
    size_t slash = s.find('/');
    if (slash == std::string::npos) return parseHex(s, out.fill);
    out.outlined = true;
    return parseHex(s.substr(0, slash), out.fill) && parseHex(s.substr(slash + 1), out.outline);
}

// The presents a placeholder can draw: a colour word (optional) before a thing.
const char* const kPresentColours[] = {"빨간", "노란", "파란", "초록", "주황", "보라", "분홍", "하얀", "검은"};
// decoysFor takes words from the front of these two lists, so their order decides which decoys
// appear. Adding a word also makes drawableWish accept it, so the drawing side has to know it too.
const char* const kPresentThings[] = {"선물", "공", "인형", "책", "모자", "자동차", "풍선"};

bool knownWord(const std::string& w, const char* const* list, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (w == list[i]) return true;
    return false;
}

// A wish the placeholder can draw: "[colour] thing".
bool drawableWish(const std::string& phrase) {
    // One word must be a thing and two must be a colour followed by a thing, so "빨간 공" and "공"
    // pass while "빨간" alone or "공 빨간" do not.
    std::vector<std::string> w = splitWords(phrase);
    if (w.size() == 1) return knownWord(w[0], kPresentThings, std::size(kPresentThings));
    return w.size() == 2 && knownWord(w[0], kPresentColours, std::size(kPresentColours)) &&
           knownWord(w[1], kPresentThings, std::size(kPresentThings));
}

// What a present nobody asked for shows: something of the scene's kind that no friend wants.
std::vector<std::string> decoysFor(const std::string& a, const std::string& b, size_t count) {
    std::vector<std::string> wa = splitWords(a), wb = splitWords(b), candidates;
    // When both wishes name the same thing and differ in colour, the decoys are that thing in
    // other colours. For "빨간 공" and "파란 공" with a count of 2 they are "노란 공" and "초록 공". Otherwise
    // they are plain things without a colour.
    if (wa.size() == 2 && wb.size() == 2 && wa[1] == wb[1]) {
        for (const char* c : kPresentColours) candidates.push_back(std::string(c) + " " + wa[1]);
    } else {
        for (const char* t : kPresentThings) candidates.push_back(t);
    }
    std::vector<std::string> out;
    for (const auto& c : candidates) {
        if (out.size() == count) break;
        std::vector<std::string> wc = splitWords(c);
        // A plain thing also counts as asked for when it is the last word of a wish: with "빨간 공"
        // wanted, a "공" of no stated colour would be a doubtful decoy. The size tests guard back()
        // against an empty list.
        bool asked = c == a || c == b || (wc.size() == 1 && ((wa.size() && wa.back() == c) || (wb.size() && wb.back() == c)));
        if (!asked) out.push_back(c);
    }
    return out;
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
// weights add up to 1, so black gives 0 and white gives 1.
double luminance(uint32_t rgb) {
    auto lin = [](uint32_t v) {
        double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin((rgb >> 16) & 255) + 0.7152 * lin((rgb >> 8) & 255) + 0.0722 * lin(rgb & 255);
}

}  // namespace

// Finds what a friend wants in a Korean sentence: the name, a topic particle, then the words up to
// the object particle. In "곰은 빨간 공을 원해요" with the name "곰", the text after "은 " is read up to "을 "
// and gives "빨간 공". A name that is not followed by this shape is passed over and its next
// occurrence tried.
std::string wishIn(const std::string& text, const std::string& friendName) {
    for (size_t at = text.find(friendName); at != std::string::npos; at = text.find(friendName, at + 1)) {
        size_t p = at + friendName.size();
        for (const char* topic : {"이는 ", "는 ", "은 "}) {
            const std::string t = topic;
            // The position is at most the text's length, so compare is valid even when the name
            // ends the text. The space in each topic particle makes sure the particle closes its
            // word.
            if (text.compare(p, t.size(), t) != 0) continue;
            const size_t from = p + t.size();
            // The wish runs to its object particle: 을 or 를 closing a word.
            for (size_t q = from; q < text.size(); ++q)
                for (const char* particle : {"을", "를"}) {
                    const std::string k = particle;
                    if (text.compare(q, k.size(), k) != 0) continue;
                    const size_t after = q + k.size();
                    // Inside a word 을 or 를 is just a syllable, so it ends the wish only before one
                    // of these characters or at the end of the text. In "노을빛 공을 " the first 을 is
                    // followed by 빛 and the search goes on.
                    if (after == text.size() || text[after] == ',' || text[after] == ' ' || text[after] == '!')
                        return trim(text.substr(from, q - from));
                }
        }
    }
    // Empty means no wish was found, which derivePresents reports as an error.
    return std::string();
}

// The WCAG contrast ratio, from 1 for equal luminance to 21 for black against white (1.05 / 0.05).
// The order of the arguments does not matter.
double contrastRatio(uint32_t a, uint32_t b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Outlined text can be read if either colour stands out, so the better ratio counts: white text
// with a black outline on a white ground scores 21, not 1.
double inkContrast(const Ink& ink, uint32_t ground) {
    double c = contrastRatio(ink.fill, ground);
    return ink.outlined ? std::max(c, contrastRatio(ink.outline, ground)) : c;
}

// The names by which look, note and paint lines refer to pictures: stem and frame name joined by a
// slash for frames, the path for images and the bare stem for skeletons. derivePresents builds its
// frame names in the same form, so the two must change together.
std::vector<std::string> Manifest::pictureKeys() const {
    std::vector<std::string> keys;
    for (const auto& s : sheets)
        for (const auto& f : s.frames) keys.push_back(s.stem + "/" + f.name);
    for (const auto& i : images) keys.push_back(i.path);
    for (const auto& k : skeletons) keys.push_back(k.stem);
    return keys;
}

// The output paths of all entries, which parseManifest checks for duplicates. A new kind of entry
// must be added here, or a clash with its files goes unnoticed.
std::vector<std::string> Manifest::allFiles() const {
    std::vector<std::string> out;
    for (const auto& s : sheets) {
        out.push_back(s.plistPath());
        out.push_back(s.pngPath());
    }
    for (const auto& i : images) out.push_back(i.path);
    for (const auto& k : skeletons) {
        out.push_back(k.jsonPath());
        out.push_back(k.atlasPath());
        out.push_back(k.pngPath());
    }
    for (const auto& s : sounds) out.push_back(s.path);
    for (const auto& f : fonts) out.push_back(f.path);
    for (const auto& t : texts) {
        out.push_back(t.xmlPath());
        out.push_back(t.jsonPath());
    }
    return out;
}

namespace {

// Each present's look, read from what the friends ask for in the scene's two texts.
template <class P>
bool derivePresents(Manifest& out, const std::vector<P>& pending, int& lineNo, std::string& error) {
    // The element type is a template parameter because the struct passed in is local to
    // parseManifest and has no name here. `lineNo` is the caller's own counter, moved back to the
    // presents line so that messages point there.
    auto fail = [&](const std::string& why) {
        error = "manifest line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    for (const auto& pend : pending) {
        lineNo = pend.line;
        const PresentsEntry& p = out.presents[pend.index];
        const TextsEntry* texts = nullptr;
        for (const auto& t : out.texts)
            if (t.folder == pend.text) texts = &t;
        // want[tag]: what the friend of that tag asks for, the same in both variants.
        std::string want[2];
        // The two variants of the scene are the texts KEY_0 and KEY_1, and both must exist and
        // state a wish for both friends.
        for (int g = 0; g < 2; ++g) {
            const std::string key = p.key + "_" + std::to_string(g);
            const std::string* text = nullptr;
            if (texts)
                for (const auto& e : texts->entries)
                    if (e.first == key) text = &e.second;
            if (!text) return fail("presents: no text " + key + " in this folder's texts");
            for (int i = 0; i < 2; ++i) {
                auto name = out.names.find(p.friends[i]);
                if (name == out.names.end()) return fail("presents: no name for " + p.friends[i]);
                const std::string wish = wishIn(*text, name->second);
                if (wish.empty()) return fail("presents: " + key + " says nothing " + name->second + " wants");
                if (!drawableWish(wish)) return fail("presents: no picture for \"" + wish + "\" in " + key);
                // The friends swap tags between the variants. In text 0 the first friend has tag 0
                // and the second tag 1; in text 1 it is the other way round. So if text 0 says the
                // first wants a ball and the second a book, text 1 must give the first the book
                // and the second the ball.
                const int tag = i == 0 ? g : 1 - g;
                // Text 0 fills both slots and text 1 is checked against them.
                if (!want[tag].empty() && want[tag] != wish)
                    return fail("presents: the friend of tag " + std::to_string(tag) + " wants \"" + want[tag] +
                                "\" in one text and \"" + wish + "\" in " + key);
                want[tag] = wish;
            }
        }
        if (want[0] == want[1]) return fail("presents: both friends want \"" + want[0] + "\"");
        // The count is at least 2, checked when the line was read, so the subtraction cannot go
        // below zero.
        std::vector<std::string> decoys = decoysFor(want[0], want[1], static_cast<size_t>(p.count - 2));
        // The word lists set the limit: nine colours less the two wanted allow up to 9 presents of
        // one shared thing, and seven things less two allow up to 7 when the wanted things differ.
        if (decoys.size() + 2 < static_cast<size_t>(p.count)) return fail("presents: too few things nobody wants");
        for (int i = 1; i <= p.count; ++i) {
            LookEntry look;
            look.kind = Look::Present;
            // The first frame shows the wish of tag 1, the last that of tag 0, and decoys fill the
            // middle. With a count of 4, frames 2 and 3 take decoys 0 and 1; with a count of 2
            // there are none.
            look.text = i == 1 ? want[1] : i == p.count ? want[0] : decoys[static_cast<size_t>(i - 2)];
            const std::string frame = p.prefix + "_" + std::to_string(i) + ".png";
            bool known = false;
            for (const auto& s : out.sheets)
                for (const auto& f : s.frames) known = known || s.stem + "/" + f.name == frame;
            if (!known) return fail("presents names no frame " + frame);
            // emplace does not overwrite, so a look line written by hand for one of these frames
            // is reported as a clash.
            if (!out.looks.emplace(frame, look).second) return fail("a second look for " + frame);
        }
    }
    return true;
}

}  // namespace

// Resets `out`, reads the lines, resolves the queued references and then looks for duplicates.
// After a false result `out` holds whatever had been read so far and should not be used.
bool parseManifest(const std::string& text, Manifest& out, std::string& error) {
    out = Manifest();
    std::string folder;
    // Tells which entry the lines that follow belong to: frame needs SHEET, while key, edtext and
    // edlines need TEXTS. These four leave it as it is and the other directives set it anew, so a
    // block ends at the next directive of another kind.
    enum class Block { NONE, SHEET, TEXTS } block = Block::NONE;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = "manifest line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    // The folder goes on after the expansion, and the path check then covers the joined name.
    // Names cannot hold spaces, even within braces, because the line was split into words first.
    auto expandNames = [&](const std::string& pattern, std::vector<std::string>& names) {
        names.clear();
        if (!expandBraces(pattern, names)) return false;
        for (auto& n : names) n = folder + n;
        for (const auto& n : names)
            if (!isSafeRelativePath(n)) return false;
        return true;
    };

    // Entries to resolve at the end: index, folder or picture, line.
    struct Pending {
        // Position in out.sounds for a say and in out.presents for a presents line; the picture
        // check does not read it. It is an index, not a pointer, because those vectors still grow
        // while lines are read.
        size_t index;
        std::string text;
        int line;
    };
    std::vector<Pending> pendingSays, pendingLooks, pendingPresents;
    int widthLine = 0;

    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = trim(raw);
        // '#' starts a comment only as the first character of a line; further on it is part of the
        // text.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> w = splitWords(line);
        const std::string& cmd = w[0];
        std::vector<std::string> names;
        // The optional text after the first `words` words of the line: one per name, or none.
        auto textsAfter = [&](size_t words, const std::vector<std::string>& forNames, std::vector<std::string>& texts,
                              std::string& why) {
            // Gives each name an empty text first, so that a line without the optional part
            // succeeds and callers can index `texts` by name either way.
            texts.assign(forNames.size(), std::string());
            return w.size() <= words || expandPaired(restAfter(line, words), forNames.size(), texts, why);
        };

        if (cmd == "folder") {
            if (w.size() != 2) return fail("folder takes one path");
            block = Block::NONE;
            if (w[1] == "/") {
                folder.clear();
                continue;
            }
            // The final slash is cut off for the check, which refuses one, but stays in `folder`
            // so that names can simply be appended.
            if (w[1].back() != '/' || !isSafeRelativePath(w[1].substr(0, w[1].size() - 1)))
                return fail("folder must be a relative path ending in '/'");
            folder = w[1];
        } else if (cmd == "sheet") {
            if (w.size() != 2 || !expandNames(w[1], names) || names.size() != 1)
                return fail("sheet takes one plain name");
            out.sheets.push_back(SheetEntry{names[0], {}});
            block = Block::SHEET;
        } else if (cmd == "frame") {
            if (block != Block::SHEET) return fail("frame outside a sheet");
            int fw = 0, fh = 0;
            std::vector<std::string> frames;
            if (w.size() != 3 || !expandBraces(w[1], frames) || !parseSize(w[2], fw, fh, nullptr))
                return fail("frame takes NAME WxH");
            for (const auto& f : frames) {
                // Frame names get no folder. A slash is refused because picture keys join the stem
                // and the frame name with one.
                if (f.empty() || f.find('/') != std::string::npos) return fail("bad frame name " + f);
                out.sheets.back().frames.push_back(FrameEntry{f, fw, fh});
            }
        } else if (cmd == "image") {
            block = Block::NONE;
            ImageEntry entry;
            if (w.size() != 3 || !expandNames(w[1], names) ||
                !parseSize(w[2], entry.width, entry.height, &entry.exact))
                return fail("image takes NAME WxH[!]");
            for (const auto& n : names) {
                entry.path = n;
                out.images.push_back(entry);
            }
        } else if (cmd == "skeleton") {
            block = Block::NONE;
            SkeletonEntry entry;
            if (w.size() < 4 || !expandNames(w[1], names) || !parseSize(w[2], entry.width, entry.height, nullptr))
                return fail("skeleton takes NAME WxH ANIMATION... [slot=NAME] [origin=centre]");
            // Slots, origin and animations may come in any order; a word that is neither of the
            // two options is read as an animation.
            for (size_t i = 3; i < w.size(); ++i) {
                const std::string& t = w[i];
                if (t.rfind("slot=", 0) == 0) {
                    if (t.size() == 5) return fail("empty slot name");
                    entry.extraSlots.push_back(t.substr(5));
                    continue;
                }
                if (t == "origin=centre") {
                    entry.originAtCentre = true;
                    continue;
                }
                AnimationEntry a;
                // For "walk:1.5:loop" the name is "walk" and the rest "1.5:loop", which splits
                // again into "1.5" and the flag "loop".
                size_t c1 = t.find(':');
                if (c1 == std::string::npos || c1 == 0) return fail("animation must be NAME:SECONDS[:loop]");
                a.name = t.substr(0, c1);
                std::string rest = t.substr(c1 + 1);
                size_t c2 = rest.find(':');
                if (c2 != std::string::npos) {
                    if (rest.substr(c2 + 1) != "loop") return fail("animation flag must be loop");
                    a.loop = true;
                    rest = rest.substr(0, c2);
                }
                if (!parseSeconds(rest, a.seconds)) return fail("bad animation length " + rest);
                entry.animations.push_back(a);
            }
            // The word count alone does not ensure this, since the fourth word may be a slot or
            // the origin option.
            if (entry.animations.empty()) return fail("a skeleton needs at least one animation");
            for (const auto& n : names) {
                entry.stem = n;
                out.skeletons.push_back(entry);
            }
        } else if (cmd == "sound") {
            block = Block::NONE;
            SoundEntry entry;
            // Three words make a plain tone and five or more a voice. Four fail, so a "say" with
            // no text after it is an error.
            if ((w.size() != 3 && (w.size() < 5 || w[3] != "say")) || !expandNames(w[1], names) ||
                !parseSeconds(w[2], entry.seconds))
                return fail("sound takes NAME SECONDS [say TEXT]");
            std::vector<std::string> says;
            std::string why;
            if (!textsAfter(4, names, says, why)) return fail("say: " + why);
            for (size_t i = 0; i < names.size(); ++i) {
                const std::string& n = names[i];
                // The length is tested first because size() - 4 would wrap round for a shorter
                // name.
                if (n.size() < 4 || n.compare(n.size() - 4, 4, ".mp3") != 0) return fail("sounds are .mp3 files");
                entry.path = n;
                entry.say = says[i];
                // Queued before the push, so the current size is the index this sound is about to
                // get. The wait is needed because the folder's texts may stand further down.
                if (!entry.say.empty()) pendingSays.push_back(Pending{out.sounds.size(), folder, lineNo});
                out.sounds.push_back(entry);
            }
        } else if (cmd == "name") {
            block = Block::NONE;
            std::string text = restAfter(line, 2);
            if (w.size() < 3 || !isPlainKey(w[1]) || text.empty()) return fail("name takes KEY TEXT");
            if (!out.names.emplace(w[1], text).second) return fail("name " + w[1] + " given twice");
        } else if (cmd == "look") {
            block = Block::NONE;
            LookEntry look;
            if (w.size() < 3 || !expandNames(w[1], names) || !lookKind(w[2], look.kind))
                return fail("look takes PICTURE KIND [TEXT]");
            std::vector<std::string> texts;
            std::string why;
            if (!textsAfter(3, names, texts, why)) return fail("look: " + why);
            for (size_t i = 0; i < names.size(); ++i) {
                look.text = texts[i];
                if (!out.looks.emplace(names[i], look).second) return fail("a second look for " + names[i]);
                pendingLooks.push_back(Pending{i, names[i], lineNo});
            }
        } else if (cmd == "secret" || cmd == "stretched" || cmd == "clear" || cmd == "covered" || cmd == "ink") {
            block = Block::NONE;
            int points = 0;
            std::vector<Ink> inks;
            // Checks gather in `ok`, so that the one failure exit below can choose its message by
            // directive. Later tests read w[2] and w[3] only after the word count has been
            // confirmed.
            bool ok = w.size() >= 2 && expandNames(w[1], names);
            if (cmd == "secret" || cmd == "stretched") ok = ok && w.size() == 2;
            if (cmd == "clear")
                ok = ok && w.size() == 4 && (w[2] == "top" || w[2] == "bottom") && parseInt(w[3], points) && points > 0;
            if (cmd == "covered") ok = ok && w.size() == 4 && w[2] == "bottom" && parseInt(w[3], points) && points > 0;
            if (cmd == "ink") {
                ok = ok && w.size() >= 3;
                for (size_t i = 2; ok && i < w.size(); ++i) {
                    Ink ink;
                    ok = parseInk(w[i], ink);
                    inks.push_back(ink);
                }
            }
            if (!ok)
                return fail(cmd == "clear"     ? "clear takes PICTURE top|bottom POINTS"
                            : cmd == "covered" ? "covered takes PICTURE bottom POINTS"
                            : cmd == "ink"     ? "ink takes PICTURE RRGGBB[/RRGGBB]..."
                                               : cmd + " takes PICTURE");
            for (const auto& n : names) {
                // operator[] creates the notes or finds the earlier ones, so several directives
                // can add to one picture. Inks pile up over repeated lines, while a repeated clear
                // or covered value replaces the last.
                PictureNotes& note = out.notes[n];
                if (cmd == "secret") note.secret = true;
                if (cmd == "stretched") note.stretched = true;
                if (cmd == "clear") (w[2] == "top" ? note.clearTop : note.clearBottom) = points;
                if (cmd == "covered") note.coveredBottom = points;
                if (cmd == "ink") note.inks.insert(note.inks.end(), inks.begin(), inks.end());
                pendingLooks.push_back(Pending{0, n, lineNo});
            }
        } else if (cmd == "paint") {
            block = Block::NONE;
            std::vector<std::string> colours;
            std::string why;
            // The colours may be a brace group as well: "paint a{1,2}.png {ff0000,00ff00}" gives
            // each picture its own. The names must be expanded first, because their number decides
            // how many colours are expected.
            if (w.size() < 3 || !expandNames(w[1], names) || !textsAfter(2, names, colours, why))
                return fail("paint takes PICTURE RRGGBB" + (why.empty() ? std::string() : ": " + why));
            for (size_t i = 0; i < names.size(); ++i) {
                PictureNotes& note = out.notes[names[i]];
                if (!parseHex(colours[i], note.paint)) return fail("paint takes PICTURE RRGGBB");
                note.painted = true;
                pendingLooks.push_back(Pending{0, names[i], lineNo});
            }
        } else if (cmd == "presents") {
            block = Block::NONE;
            PresentsEntry p;
            // At least two presents are needed, since each friend's wish takes one frame. The
            // checks against texts, names and frames wait until the end.
            if (w.size() != 6 || !expandNames(w[1], names) || names.size() != 1 || !parseInt(w[2], p.count) ||
                p.count < 2 || !isPlainKey(w[3]) || !isPlainKey(w[4]) || !isPlainKey(w[5]))
                return fail("presents takes SHEET/PREFIX COUNT KEY FRIEND1 FRIEND2");
            p.prefix = names[0];
            p.key = w[3];
            p.friends[0] = w[4];
            p.friends[1] = w[5];
            out.presents.push_back(p);
            pendingPresents.push_back(Pending{out.presents.size() - 1, folder, lineNo});
        } else if (cmd == "linewidth") {
            block = Block::NONE;
            LineWidthEntry lw;
            // parseInt lets zero through, so the size and the width are tested for it here. Only
            // one linewidth is allowed in the whole manifest.
            if (w.size() != 5 || w[1] != "edtext" || !parseInt(w[3], lw.size) || !parseInt(w[4], lw.points) ||
                lw.size == 0 || lw.points == 0 || out.hasEdTextWidth)
                return fail("linewidth takes edtext FONT SIZE POINTS, once");
            lw.font = folder + w[2];
            out.edTextWidth = lw;
            out.hasEdTextWidth = true;
            widthLine = lineNo;
        } else if (cmd == "font") {
            block = Block::NONE;
            // The source is a bare file name that is looked up in the generator's font folders, so
            // it may not carry a path of its own.
            if (w.size() != 3 || !expandNames(w[1], names) || names.size() != 1 ||
                w[2].find('/') != std::string::npos || w[2].find("..") != std::string::npos)
                return fail("font takes NAME SOURCE-FILE-NAME");
            out.fonts.push_back(FontEntry{names[0], w[2]});
        } else if (cmd == "texts") {
            if (w.size() != 1) return fail("texts takes nothing");
            // Texts are found by folder later, so a folder may have just one block for that lookup
            // to be unambiguous.
            for (const auto& t : out.texts)
                if (t.folder == folder) return fail("a second texts block for " + folder);
            TextsEntry t;
            t.folder = folder;
            out.texts.push_back(t);
            block = Block::TEXTS;
        } else if (cmd == "edlines") {
            if (block != Block::TEXTS) return fail("edlines outside a texts block");
            int lines = 0;
            if (w.size() != 2 || !parseInt(w[1], lines) || lines < 1) return fail("edlines takes a number of lines");
            out.texts.back().edTextLines = lines;
        } else if (cmd == "key" || cmd == "edtext") {
            if (block != Block::TEXTS) return fail(cmd + " outside a texts block");
            TextsEntry& t = out.texts.back();
            if (cmd == "edtext") {
                // Skips the six letters of "edtext" and takes the rest of the line, so the ending
                // text needs no quotes unless its outer spaces count.
                std::string value = unquote(trim(line.substr(6)));
                if (value.empty() || t.hasEdText) return fail("edtext needs one text");
                t.edText = value;
                t.hasEdText = true;
                continue;
            }
            if (w.size() < 3) return fail("key takes KEY TEXT");
            // The search starts after the word "key", or a key such as "e" would be found inside
            // the directive itself. In "key e Hello" it is found at 4, and the text starts from 5.
            // The three words checked above ensure that it is found.
            size_t at = line.find(w[1], 3) + w[1].size();
            std::string value = unquote(trim(line.substr(at)));
            for (const auto& e : t.entries)
                if (e.first == w[1]) return fail("key " + w[1] + " given twice");
            t.entries.emplace_back(w[1], value);
        } else {
            return fail("unknown directive " + cmd);
        }
    }

    // Names that refer to other entries, checked once everything is read.
    for (const auto& p : pendingSays) {
        SoundEntry& sound = out.sounds[p.index];
        const TextsEntry* texts = nullptr;
        for (const auto& t : out.texts)
            if (t.folder == p.text) texts = &t;
        std::string resolved, why;
        // Set before anything can fail, so the message names the line of the sound and not the
        // last line read.
        lineNo = p.line;
        if (!resolveTextKeys(sound.say, texts, resolved, why)) return fail("say: " + why);
        // From here on the sound holds the final words with the keys filled in.
        sound.say = resolved;
    }
    if (!pendingLooks.empty()) {
        // Built after the last line, so a look or note may stand before the sheet or picture it
        // names.
        const std::vector<std::string> keys = out.pictureKeys();
        const std::set<std::string> pictures(keys.begin(), keys.end());
        for (const auto& p : pendingLooks) {
            lineNo = p.line;
            if (!pictures.count(p.text)) return fail("look names no frame, picture or skeleton " + p.text);
        }
    }
    // Needs the names, texts, sheets and hand-written looks complete, so it must come after the
    // reading loop.
    if (!derivePresents(out, pendingPresents, lineNo, error)) return false;
    if (out.hasEdTextWidth) {
        bool known = false;
        for (const auto& f : out.fonts) known = known || f.path == out.edTextWidth.font;
        // Moved back to the linewidth line before the failure below reports it.
        lineNo = widthLine;
        if (!known) return fail("linewidth names no font entry " + out.edTextWidth.font);
    }

    // A clash involves two entries, so these messages name the file and not a line.
    std::set<std::string> seen;
    for (const auto& f : out.allFiles())
        if (!seen.insert(f).second) {
            error = "manifest: " + f + " is listed twice";
            return false;
        }
    // Frame names need to be unique only within their sheet, because keys include the stem. Two
    // sheets with the same stem have already failed the file check.
    for (const auto& s : out.sheets) {
        std::set<std::string> names;
        for (const auto& f : s.frames)
            if (!names.insert(f.name).second) {
                error = "manifest: frame " + f.name + " twice in " + s.plistPath();
                return false;
            }
    }
    return true;
}

// Opened as binary so the bytes arrive unchanged on any platform; trim deals with carriage
// returns. An empty file parses to an empty manifest and counts as success.
bool loadManifest(const std::string& path, Manifest& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read manifest " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parseManifest(ss.str(), out, error);
}

}  // namespace assetgen
