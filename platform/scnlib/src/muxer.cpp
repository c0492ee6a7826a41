/*
 * Picks a container writer by its exact lower-case name, "mp4", "avi" or "flv"; any other name
 * gives nullptr.
 */
#include "muxer.h"

#include "avimuxer.h"
#include "flvmuxer.h"
#include "mp4muxer.h"

namespace scnlib {

std::unique_ptr<Muxer> Muxer::create(const std::string &format)
{
    if (format == "mp4")
        return std::make_unique<Mp4Muxer>();
    if (format == "avi")
        return std::make_unique<AviMuxer>();
    if (format == "flv")
        return std::make_unique<FlvMuxer>();
    return nullptr;
}

} // namespace scnlib
