#pragma once

// The host's controller that owns a group of devices. Plug-ins only pass it
// through to the base class's Init.
class __attribute__((visibility("default"))) KtoController {
public:
    virtual ~KtoController();
};
