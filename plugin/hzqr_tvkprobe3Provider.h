#pragma once

#include "host/Provider.h"

// Makes devices of the hzqr_tvkprobe3 model for the host.
class hzqr_tvkprobe3Provider : public KtoSocketDeviceProvider {
public:
    KtoSocketDevice* create() const override;
};
