// The per-signal evaluation of the model's device: mode 1's analog signals
// and mode 5's threshold tables. Each is a walk that mostly waits on the
// host's callbacks, so this unit is compiled for size (see CMakeLists.txt),
// like the settings step.
#include "driver/hzqr_tvkprobe3.h"

template void UniDataDevice<hzqr_tvkprobe3_Data_t, KtoBacNetDevice, 5156>::EvaluateAnalogSignals();
template void UniDataDevice<hzqr_tvkprobe3_Data_t, KtoBacNetDevice, 5156>::CheckSignalThresholdMap(
    ThresholdTable&, bool);
