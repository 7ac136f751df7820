/*
 * Turns the bytes of an XML dictionary and of a JSON object into strings. Both readers clear the
 * output first and fill in the reason only when they return false.
 */
#include "StoryTexts.h"

#include <pugixml.hpp>

#include "core/Json.h"

namespace {

// The next element after `node`, skipping anything that is not an element.
pugi::xml_node nextElement(pugi::xml_node node) {
    pugi::xml_node n = node.next_sibling();
    while (n && n.type() != pugi::node_element) n = n.next_sibling();
    return n;
}

pugi::xml_node firstDict(const pugi::xml_node& root) {
    // Searches the whole tree, so the dict may sit at any depth.
    return root.find_node([](const pugi::xml_node& n) {
        return n.type() == pugi::node_element && std::string(n.name()) == "dict";
    });
}

}  // namespace

bool StoryTexts::readDictionary(const uint8_t* data, size_t size, Dictionary* out, std::string* why) {
    out->clear();
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(data, size);
    if (!parsed) {
        *why = std::string("does not parse (") + parsed.description() + " at byte " +
               std::to_string(static_cast<long>(parsed.offset)) + ")";
        return false;
    }
    pugi::xml_node dict = firstDict(doc);
    if (!dict) {
        *why = "has no dict element";
        return false;
    }
    pugi::xml_node key = dict.child("key");
    while (key) {
        // Elements are taken in pairs: key a, text b, key c gives a = b and c = "". After the
        // first key the element names are not checked, and a repeated key keeps its last text.
        pugi::xml_node value = nextElement(key);
        (*out)[key.text().get()] = value ? value.text().get() : "";
        if (!value) break;
        key = nextElement(value);
    }
    return true;
}

bool StoryTexts::readEndingText(const uint8_t* data, size_t size, std::string* out, std::string* why) {
    out->clear();
    rapidjson::Document doc;
    if (!engine::parseJson(doc, reinterpret_cast<const char*>(data), size) || !doc.IsObject()) {
        *why = "is not a JSON object";
        return false;
    }
    auto it = doc.FindMember("edText");
    // The length is passed along so that a zero character inside the text does not cut it short.
    if (it != doc.MemberEnd() && it->value.IsString()) out->assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}
