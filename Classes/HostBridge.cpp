/*
 * Resolves the current bridge on each call, with a static base bridge behind it.
 */
#include "HostBridge.h"

namespace {
HostBridge g_baseBridge;
HostBridge* g_bridge = nullptr;
}  // namespace

HostBridge* HostBridge::get() { return g_bridge ? g_bridge : &g_baseBridge; }

void HostBridge::set(HostBridge* bridge) { g_bridge = bridge; }
