#pragma once
// One cross-promotion popup entry from the configuration server.
#include <string>

struct PopupInfo {
    int view_order = 0;
    std::string package;
    std::string apple_id;
    std::string img_text;
    std::string img_url;
    std::string img;
    float fix_date = 0.f;
};
