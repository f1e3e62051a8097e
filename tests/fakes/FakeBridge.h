#pragma once
// Test-side handle on a fake bridge library: loads it into the bridge and reaches its
// Fake* control entries through a second dlopen of the same file (same instance).

#include "bridge/BridgeLibrary.h"

#include <dlfcn.h>
#include <stdexcept>
#include <string>

using namespace zelto;

#ifndef FAKE_BRIDGE_DIR
#error "FAKE_BRIDGE_DIR must name the folder of the fake bridge libraries"
#endif

inline std::string FakeBridgePath(const std::string &kind)
{
    return std::string(FAKE_BRIDGE_DIR) + "/fake_bridge_" + kind + ".so";
}

class FakeBridge {
public:
    // Loads the fake of the given kind as the bridge: "full" (the four entries, no
    // extension), "no_code", "no_array", "extension" (the extension, whose result carries
    // the response and the diagnostics), "older_extension" (the extension of its first
    // version: measures and stop, no response, no diagnostics), "block_extension" (the
    // extension's fourth version: output in blocks to a caller that asks for them).
    explicit FakeBridge(const std::string &kind) : path_(FakeBridgePath(kind))
    {
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            throw std::runtime_error(dlerror());
        call<void (*)()>("FakeReset")();
        loadBridgeFrom(path_.c_str());
    }
    ~FakeBridge()
    {
        unloadBridge();
        dlclose(handle_);
    }
    FakeBridge(const FakeBridge &) = delete;
    FakeBridge &operator=(const FakeBridge &) = delete;

    void SetArray(const char *text) { call<void (*)(const char *)>("FakeSetArray")(text); }
    void SetThrowInGetArray(bool on) { call<void (*)(int)>("FakeSetThrowInGetArray")(on ? 1 : 0); }
    // The extension's result says the run left the variables as they were sent.
    void SetVariablesAsSent(bool on) { call<void (*)(int)>("FakeSetVariablesAsSent")(on ? 1 : 0); }
    // The extension's result counts diagnostics but gives no table for them.
    void SetBrokenDiagnostics(bool on) { call<void (*)(int)>("FakeSetBrokenDiagnostics")(on ? 1 : 0); }
    std::string LastRegistered() { return call<const char *(*)()>("FakeLastRegistered")(); }
    int RegisterCount() { return call<int (*)()>("FakeRegisterCount")(); }
    // The web request of the last ExecuteRun ("METHOD|query|type|body|cookie|referer";
    // empty when it had none).
    std::string LastRequest() { return call<const char *(*)()>("FakeLastRequest")(); }
    // How many blocks the last run handed over (only the "block_extension" kind).
    int BlockCount() { return call<int (*)()>("FakeBlockCount")(); }
    // The response the extension's result carries (only the "extension" kind has one).
    void SetResponse(std::int32_t status, const std::string &headers, const std::string &errors)
    {
        call<void (*)(std::int32_t, const char *, const char *, std::uint64_t)>("FakeSetResponse")(
            status, headers.c_str(), errors.data(), errors.size());
    }

private:
    template <class F>
    F call(const char *name)
    {
        auto f = reinterpret_cast<F>(dlsym(handle_, name));
        if (!f)
            throw std::runtime_error(std::string("fake bridge lacks ") + name);
        return f;
    }

    std::string path_;
    void *handle_ = nullptr;
};
