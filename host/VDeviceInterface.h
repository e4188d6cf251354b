#pragma once

#include <stdexcept>
#include <string>

// Root of every device the host manages. The order of the virtual operations
// below is the host's binary contract with its plug-ins.
class __attribute__((visibility("default"))) VDeviceInterface {
public:
    virtual float Get_Value(unsigned int, const std::string&) const
    {
        throw std::out_of_range("数据未就绪");
    }
    virtual int LoadFromCache(const std::string& bytes)
    {
        return LoadFromCache(reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<int>(bytes.size()));
    }
    virtual int LoadFromCache(const unsigned char* data, int len) = 0;
    virtual unsigned int DataId() const { return dataId_; }
    virtual const std::string& DeviceType() const { return deviceType_; }
    virtual int DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                                int& returned) = 0;
    virtual void RoundDone() = 0;
    virtual bool UseControllerDb() const { return useControllerDb_; }
    virtual ~VDeviceInterface();

protected:
    unsigned int dataId_ = 0;
    std::string deviceType_;
    bool useControllerDb_ = false;
};
