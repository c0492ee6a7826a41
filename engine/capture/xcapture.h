// Screen capture from the X server through MIT-SHM: the server copies the
// capture area straight into a shared segment that the converter reads, so a
// frame is never copied by the engine itself.
#pragma once

#include "core/engineutil.h"

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;
struct xcb_shm_get_image_cookie_t;
typedef struct _XDisplay Display;

namespace scnlib {

struct PointerState {
    bool valid = false;
    int x = 0, y = 0;                 // hot spot, screen coordinates
    bool left = false, right = false; // held at the moment of the grab
    // Presses since the previous grab, from XInput2 raw events: a click shorter
    // than a frame still counts. pressCounts is false without XInput2; then
    // only the held state above is known.
    bool pressCounts = false;
    int leftPresses = 0, rightPresses = 0;
    // cursor picture (premultiplied 0xAARRGGBB), top-left = (x - xhot, y - yhot)
    int width = 0, height = 0, xhot = 0, yhot = 0;
    uint32_t serial = 0;
    std::vector<uint32_t> pixels;
};

class X11Screen {
public:
    X11Screen() = default;
    ~X11Screen();
    X11Screen(const X11Screen &) = delete;
    X11Screen &operator=(const X11Screen &) = delete;

    // Connects to $DISPLAY.
    bool connect(std::string &error);
    int width() const { return width_; }
    int height() const { return height_; }
    // Monitors (RandR), or the whole screen when RandR reports none.
    std::vector<Rect> monitors();
    // Area of a window in screen coordinates; empty when it is gone.
    Rect windowArea(uint32_t window);
    // The topmost mapped window, not of this process, that covers all of monitor.
    uint32_t fullScreenWindow(const Rect &monitor);

    // Capture of one area into the shared segment.
    bool startCapture(const Rect &area, std::string &error);
    // Grabs a frame (and the pointer when wanted). Pixels are B,G,R,X bytes.
    // With pictureTaken, the picture is taken only when something was drawn
    // in the area since the last one (X11's Damage extension; without it,
    // always), and *pictureTaken says whether it was; the pointer always.
    bool grab(bool withPointer, bool withButtons, PointerState &pointer, std::string &error,
              bool *pictureTaken = nullptr);
    // The picture alone, whether or not anything was drawn.
    bool grabPicture(std::string &error);
    // The X connection's descriptor, readable when Damage may have news for
    // grab(); -1 without Damage. After a grab() that took neither a picture
    // nor the pointer, no event read from it is left unlooked at.
    int damageFd() const;
    // Forgets the presses since the last grab (those made during a pause).
    void discardButtonEvents();
    const uint8_t *pixels() const { return shmAddr_; }
    uint8_t *pixels() { return shmAddr_; }
    int stride() const { return area_.w * 4; }
    const Rect &area() const { return area_; }

private:
    void stopCapture();
    void openDamage();
    xcb_shm_get_image_cookie_t requestPicture();
    bool pictureReply(xcb_shm_get_image_cookie_t cookie, std::string &error);
    // Whether the area may have changed since the last picture.
    bool areaDamaged();
    void openButtonEvents();
    void closeButtonEvents();
    void takeButtonEvents(PointerState &pointer);
    xcb_connection_t *conn_ = nullptr;
    uint32_t root_ = 0;
    int width_ = 0, height_ = 0;
    bool xfixes_ = false;
    Rect area_;
    int shmId_ = -1;
    uint8_t *shmAddr_ = nullptr;
    uint32_t shmSeg_ = 0;
    uint32_t damage_ = 0; // on the root window; 0 without the Damage extension
    uint8_t damageEvent_ = 0;
    bool damaged_ = true;
    // A connection of its own for the XInput2 raw button events on the root
    // window (delivered whatever window the user clicks, grabs included).
    Display *xi_ = nullptr;
    int xiOpcode_ = 0;
    std::vector<unsigned char> buttonMap_; // physical button -> logical
};

} // namespace scnlib
