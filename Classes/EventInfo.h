#pragma once
// One event popup offered by the configuration server.
#include <string>

struct EventInfo {
    std::string tbl_key;
    std::string event_name;
    float interval = 0.f;
    std::string event_link;
    std::string img_url;
    std::string btn_text;
    float fix_date = 0.f;
};
