#pragma once

class KtoSocketDevice;

// Factory handed out by a plug-in's get_providers.
class __attribute__((visibility("default"))) Provider {
public:
    Provider() = default;
    virtual ~Provider() {}
};

class __attribute__((visibility("default"))) KtoSocketDeviceProvider : public Provider {
public:
    KtoSocketDeviceProvider() = default;
    ~KtoSocketDeviceProvider() override {}
    // Returns a new device; the caller owns it.
    virtual KtoSocketDevice* create() const = 0;
};
