/*
 * Turns Settings into key=value text and back, and finds, reads and writes the file that holds it.
 * serialize writes one line per field, with bools as 0 or 1 and colours as #rrggbb. parse accepts
 * those lines in any order and keeps the current value of any field whose line is missing or
 * unreadable. settingsPathForKey maps a registry-style key to a path under userConfigDir, where
 * loadSettingsFile and saveSettingsFile read and write the text.
 */
#include "core/settings.h"

#include "core/fileutil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace scnlib {

namespace {

// Only the low 24 bits are written, always as six lowercase digits: 0xFF3B30 gives "#ff3b30", and
// so does 0x1FF3B30.
std::string hex6(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "#%06x", v & 0xFFFFFF);
    return b;
}

bool parseInt(const std::string &v, long &out)
{
    char *end = nullptr;
    // errno is cleared so that only an overflow from this call rejects the value. Empty text also
    // rejects it, and so does any trailing character, such as the "\r" of a CRLF line.
    errno = 0;
    long r = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || errno || *end)
        return false;
    out = r;
    return true;
}

bool parseColor(const std::string &v, uint32_t &out)
{
    // The value must be "#" followed by exactly six characters, which strtoul reads as hex;
    // anything left over after the digits rejects it.
    if (v.size() != 7 || v[0] != '#')
        return false;
    char *end = nullptr;
    unsigned long r = std::strtoul(v.c_str() + 1, &end, 16);
    if (*end)
        return false;
    out = static_cast<uint32_t>(r);
    return true;
}

} // namespace

std::string Settings::serialize() const
{
    std::ostringstream o;
    o << "# Corrabec recording engine settings\n";
    o << "quality=" << quality << "\n";
    // fps is written with the stream's default six significant digits, so 29.97 stays "29.97".
    o << "fps=" << fps << "\n";
    o << "gpu=" << gpu << "\n";
    o << "systemSound=" << recordSource[1] << "\n";
    o << "systemVolume=" << volume[1] << "\n";
    o << "microphone=" << recordSource[0] << "\n";
    o << "microphoneVolume=" << volume[0] << "\n";
    o << "monitorLevels=" << monitorLevels << "\n";
    o << "regionFrame=" << showRegionFrame << "\n";
    o << "gameMode=" << gameMode << "\n";
    o << "cursor=" << recordCursor << "\n";
    o << "highlight=" << highlight << "\n";
    o << "clickRings=" << clickRings << "\n";
    o << "moveTrail=" << moveTrail << "\n";
    o << "clickSound=" << clickSound << "\n";
    o << "highlightColor=" << hex6(highlightColor) << "\n";
    o << "leftClickColor=" << hex6(leftColor) << "\n";
    o << "rightClickColor=" << hex6(rightColor) << "\n";
    o << "moveTrailColor=" << hex6(trailColor) << "\n";
    o << "webcamFlipH=" << webcamFlipH << "\n";
    o << "webcamFlipV=" << webcamFlipV << "\n";
    o << "logo=" << logo << "\n";
    return o.str();
}

bool Settings::parse(const std::string &text)
{
    std::istringstream in(text);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // The key is everything before the first "=" and the value is everything after it,
        // untrimmed. So "quality = 23" has the key "quality " and is skipped as unknown.
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        long n = 0;
        // Any integer is accepted, and nonzero means true; text such as "true" leaves the field as
        // it was.
        auto flag = [&](bool &f) {
            if (parseInt(v, n))
                f = n != 0;
        };
        // Out-of-range values are ignored, not clamped: quality=60 keeps the previous quality.
        auto integer = [&](int &i, long lo, long hi) {
            if (parseInt(v, n) && n >= lo && n <= hi)
                i = int(n);
        };
        auto color = [&](uint32_t &c) { parseColor(v, c); };
        // This is set for every line with an "=", whether or not the key is known, so the result
        // only tells whether the text had such a line.
        any = true;
        if (k == "quality")
            integer(quality, 0, 51);
        else if (k == "fps") {
            // strtod has no end check, so "30fps" reads as 30. Text with no leading number reads
            // as 0, which falls outside 1-120 and is ignored.
            double f = std::strtod(v.c_str(), nullptr);
            if (f >= 1 && f <= 120)
                fps = f;
        } else if (k == "gpu")
            flag(gpu);
        else if (k == "systemSound")
            flag(recordSource[1]);
        else if (k == "systemVolume")
            integer(volume[1], 0, 100);
        else if (k == "microphone")
            flag(recordSource[0]);
        else if (k == "microphoneVolume")
            integer(volume[0], 0, 100);
        else if (k == "monitorLevels")
            flag(monitorLevels);
        else if (k == "regionFrame")
            flag(showRegionFrame);
        else if (k == "gameMode")
            flag(gameMode);
        else if (k == "cursor")
            flag(recordCursor);
        else if (k == "highlight")
            flag(highlight);
        else if (k == "clickRings")
            flag(clickRings);
        else if (k == "moveTrail")
            flag(moveTrail);
        else if (k == "clickSound")
            flag(clickSound);
        else if (k == "highlightColor")
            color(highlightColor);
        else if (k == "leftClickColor")
            color(leftColor);
        else if (k == "rightClickColor")
            color(rightColor);
        else if (k == "moveTrailColor")
            color(trailColor);
        else if (k == "webcamFlipH")
            flag(webcamFlipH);
        else if (k == "webcamFlipV")
            flag(webcamFlipV);
        else if (k == "logo")
            logo = v;
    }
    return any;
}

std::string userConfigDir()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME is used; otherwise the result is $HOME/.config, or
    // /tmp/.config when HOME is unset or empty.
    if (xdg && *xdg == '/')
        return xdg;
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config";
}

std::string settingsPathForKey(const std::string &key)
{
    std::vector<std::string> parts;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty())
            parts.push_back(cur);
        cur.clear();
    };
    // Both separators split the key and empty components are dropped, so "Software\Maker\" and
    // "Software/Maker" both give Software, Maker.
    for (char c : key) {
        if (c == '\\' || c == '/')
            flush();
        else
            cur += c;
    }
    flush();
    // The registry's "Software" level has no counterpart under ~/.config.
    if (!parts.empty() && strcasecmp(parts[0].c_str(), "software") == 0)
        parts.erase(parts.begin());
    if (parts.empty())
        return {};
    std::string path = userConfigDir();
    for (const std::string &p : parts) {
        // Every component must be built from the allowed characters only, or the whole key yields
        // an empty path. For example, "Software\Maker\App" gives <config>/Maker/App/scnlib.conf.
        if (p == "." || p == "..")
            return {};
        for (char c : p) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                || c == '_' || c == '-' || c == ' ';
            if (!ok)
                return {};
        }
        path += "/" + p;
    }
    return path + "/scnlib.conf";
}

bool loadSettingsFile(const std::string &path, Settings &out, std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        // A missing file is not an error and leaves out as it was. An existing file is parsed over
        // out, so keys it lacks keep their values and an empty file still returns true.
        if (errno == ENOENT)
            return true; // no file yet: defaults
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    out.parse(ss.str());
    return true;
}

bool saveSettingsFile(const std::string &path, const Settings &settings, std::string &error)
{
    size_t cut = path.rfind('/');
    // A path with no slash is written relative to the working directory, and no folders are made.
    if (cut != std::string::npos && !makeDirs(path.substr(0, cut), error))
        return false;
    return writeFileAtomically(path, settings.serialize(), error);
}

} // namespace scnlib
