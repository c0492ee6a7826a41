/*
 * Maps a format name to a new writer for that container, matching exactly and case-sensitively;
 * any other name yields null.
 */
#include "mux/muxer.h"

#include "mux/avimuxer.h"
#include "mux/flvmuxer.h"
#include "mux/mp4muxer.h"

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
