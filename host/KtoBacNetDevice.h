#pragma once

#include <boost/thread/mutex.hpp>

#include "KtoSocketDevice.h"

enum BACnetObjectType : int {
    OBJECT_ANALOG_INPUT = 0,
};

enum BACNET_PROPERTY_ID : int {
    PROP_PRESENT_VALUE = 85,
};

// BACNET_ARRAY_ALL: read the whole property, not one array element.
constexpr unsigned int BACNET_ARRAY_ALL = 0xFFFFFFFFu;

// A host device read as a BACnet client. The host owns the transport and
// addresses the device it was initialised for; one request and its answer
// form one exchange under bacnetMutex_.
class __attribute__((visibility("default"))) KtoBacNetDevice : public KtoSocketDevice {
public:
    KtoBacNetDevice();
    ~KtoBacNetDevice() override;

    bool Init(std::weak_ptr<KtoController> controller, unsigned int dataId,
              const Json::Value& config) override;

    // Non-zero when the ReadProperty request was sent.
    int Send_Read_Property_Request_Address(BACnetObjectType objectType, unsigned int instance,
                                           BACNET_PROPERTY_ID property, unsigned int arrayIndex);
    // Non-zero when the answer to the request just sent arrived; its value is
    // then in presentValue_.
    int Receive();

    boost::mutex bacnetMutex_;
    float presentValue_ = 0.0f;
};
