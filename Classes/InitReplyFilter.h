#pragma once
// Reads an init reply body into a document that holds only what the app reads from it:
// the members it knows (the first of each name, as a lookup by name finds it), scalars
// where it reads scalars, the first kMaxEvents events and the first kMaxPromotions
// promotions. Unknown members, nested parts and entries past a cap are passed over
// without being kept, so however large the body, the document costs no more than the
// parts the app uses. The reader is rapidjson's iterative one: depth costs no stack.
// Plain data only: it runs on the HTTP worker.
#include <cstddef>
#include <memory>
#include <string>

#include "core/Json.h"

class InitReplyFilter {
public:
    // More than a child could ever page through in one visit to the menu.
    static constexpr size_t kMaxEvents = 50;
    static constexpr size_t kMaxPromotions = 50;

    struct Result {
        // The kept parts; an object when isObject.
        rapidjson::Document doc;
        bool isObject = false;
        // Why the body is not a JSON object (empty when it is one, or a value of another kind).
        std::string error;
        // Entries past the caps, left out.
        size_t eventsLeftOut = 0;
        size_t promotionsLeftOut = 0;
    };

    static std::shared_ptr<const Result> read(const char* body, size_t size);
};
