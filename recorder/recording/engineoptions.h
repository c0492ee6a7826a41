#pragma once

// The engine's options that the main window's menus and capture modes set
// outside a recording's road: sound sources, quality, frame rate, the level
// meter and the capture mode. Plain calls on the engine's C interface; GUI
// thread.

namespace engineoptions {

// Audio type 0 system and microphone, 1 system, 2 microphone, 3 none; other
// values change nothing.
void applyAudioType(int type);
// The level (0-100) of the source the audio type shows: the microphone for
// 0 and 2, the system for 1, 0 when that source is not recorded or for 3.
int soundLevel(int type);
void applyVideoQuality(int quality);
void applyVideoFrameRate(double framesPerSecond);
// Region capture: never game capture. Screen capture: no window, no region,
// game capture on request.
void applyRegionCapture();
void applyScreenCapture(bool game);

} // namespace engineoptions
