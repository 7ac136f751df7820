/*
 * Holds one process-wide listener pointer without owning it; replacing it deletes nothing.
 */
#include "core/SessionTap.h"

namespace engine {

namespace {
SessionTap* g_tap = nullptr;
}

SessionTap* sessionTap() { return g_tap; }
void setSessionTap(SessionTap* tap) { g_tap = tap; }

}  // namespace engine
