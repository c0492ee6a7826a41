#include "muxer.h"

#include "mp4muxer.h"

namespace scnlib {

std::unique_ptr<Muxer> Muxer::create(const std::string &format)
{
    if (format == "mp4")
        return std::make_unique<Mp4Muxer>();
    return nullptr;
}

} // namespace scnlib
