#pragma once
// The real PHP bridge library, loaded for a test's lifetime (the tests over the engine
// are built with ZELTOPHP_LIBRARY naming it).
#include "bridge/BridgeLibrary.h"

struct RealEngine {
    RealEngine() { zelto::loadBridgeFrom(ZELTOPHP_LIBRARY); }
    ~RealEngine() { zelto::unloadBridge(); }
};
