#pragma once
// The real PHP bridge library, loaded for a test's lifetime (the tests over the engine
// are built with ZELTOPHP_LIBRARY naming it).
#include "bridge/BridgeLibrary.h"

#include <QTemporaryDir>
#include <QtGlobal>

struct RealEngine {
    RealEngine() { zelto::loadBridgeFrom(ZELTOPHP_LIBRARY); }
    ~RealEngine() { zelto::unloadBridge(); }
};

// The real library loaded for the rest of the test program, its engine started with no
// extensions at all (an empty scan folder of its own): Xdebug comes with a debug run alone.
inline void loadRealEngineWithoutExtensions()
{
    static QTemporaryDir scanFolder;
    qputenv("PHP_INI_SCAN_DIR", scanFolder.path().toLocal8Bit());
    zelto::loadBridgeFrom(ZELTOPHP_LIBRARY);
}
