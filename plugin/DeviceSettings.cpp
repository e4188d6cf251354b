// The settings step of the model's device: the loading of its signal file,
// threshold tables and alarm-id mapping, with the INI reader, JSON walks and
// tables they build. It runs once per InitSetting, so this unit is compiled
// for size (see CMakeLists.txt); the sampling pass and its round stay in
// driver/hzqr_tvkprobe3.cpp, compiled for speed.
#include "driver/hzqr_tvkprobe3.h"

template bool UniDataDevice<hzqr_tvkprobe3_Data_t, KtoBacNetDevice, 5156>::InitSetting(const Json::Value&);
