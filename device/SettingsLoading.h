#pragma once

// Applying the device's JSON settings: the evaluation mode and its loading step.

#include "ClassicNumbers.h"
#include "LineText.h"
#include "SettingsInteger.h"

template <typename Record, typename Base, int SpId>
bool UniDataDevice<Record, Base, SpId>::InitSetting(const Json::Value& settings)
{
    {
        std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
        // JSON values become numbers and texts as in the "C" locale: the JSON
        // library writes a real's text with the thread's locale and repairs
        // only a decimal comma ("ID": 1.5 is "1٫5.0" under ps_AF), and atof
        // reads with it. The host's InitSetting below runs in its own locale.
        const ClassicNumbers classic;
        data_.data_id = this->DataId();

        const Json::Value& appSetting = settings["appSetting"];
        if (appSetting.isObject()) {
            const Json::Value& mode = appSetting["b_mode"];
            if (!mode.isNull()) {
                b_mode_ = SettingsInteger(mode.asString());
                LineText line;
                line << "InitSetting " << static_cast<unsigned int>(data_.data_id)
                     << " b_mode_:" << b_mode_;
                line.write();
            }
        }

        switch (b_mode_) {
        case 1:
            LoadSignalFile();
            break;
        case 3:
            LoadAlarmIdMapping(settings);
            break;
        case 5:
            LoadThresholdTables(settings);
            break;
        default:
            break;
        }
    }
    return KtoVDevice::InitSetting(settings);
}
