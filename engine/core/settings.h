// The engine's own options, kept between runs in a small key=value file.
#pragma once

#include <cstdint>
#include <string>

namespace scnlib {

struct Settings {
    int quality = 23;
    double fps = 30;
    bool gpu = false;
    bool recordSource[2] = {true, true}; // [SCNLIB_SOURCE_MIC], [SCNLIB_SOURCE_SYSTEM]
    int volume[2] = {100, 100};
    int device[2] = {-1, -1};
    bool monitorLevels = false;
    bool showRegionFrame = false;
    bool gameMode = false;
    bool recordCursor = true;
    bool highlight = false, clickRings = false, moveTrail = false, clickSound = false;
    // Colours as 0x00RRGGBB.
    uint32_t highlightColor = 0xFFFF00, leftColor = 0xFF3B30, rightColor = 0x007AFF, trailColor = 0x1E90FF;
    bool webcamFlipH = false, webcamFlipV = false;
    std::string logo;

    std::string serialize() const;
    // Unknown keys and unreadable values are skipped; returns false for no content.
    bool parse(const std::string &text);
};

// The settings file named by a registry-style key ("Software\Maker\" ->
// <config>/Maker/scnlib.conf). Components are restricted to a safe character
// set; an empty result means the key names no usable file.
std::string settingsPathForKey(const std::string &key);
// $XDG_CONFIG_HOME, or $HOME/.config.
std::string userConfigDir();

bool loadSettingsFile(const std::string &path, Settings &out, std::string &error);
bool saveSettingsFile(const std::string &path, const Settings &settings, std::string &error);

} // namespace scnlib
