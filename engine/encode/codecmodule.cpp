/*
 * Loads the codec module once per process from the folder of the engine's own library and checks
 * its entry point and version. It then routes the module's log into the engine's log. Every caller
 * gets the same table, or the same reason when the load failed.
 */
#include "encode/codecmodule.h"

#include "core/log.h"

#include <dlfcn.h>
#include <mutex>

namespace scnlib {

namespace {

constexpr const char *kModuleFile = "libScnLibCodecs.so";

void moduleLog(int level, const char *source, const char *fmt, va_list ap)
{
    // The module's levels 2 and above map to Error, level 1 to Warning, and anything else to Info.
    logLibraryMessage(level >= 2       ? LogLevel::Error
                          : level == 1 ? LogLevel::Warning
                                       : LogLevel::Info,
                      source, fmt, ap);
}

// The folder this code was loaded from (the engine library's), with a slash.
std::string ownFolder()
{
    Dl_info info{};
    // dladdr on a function of this file names the shared object this code was loaded from.
    if (!dladdr(reinterpret_cast<void *>(&ownFolder), &info) || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

const CodecModuleApi *codecModule(std::string &error)
{
    static std::once_flag once;
    static const CodecModuleApi *api = nullptr;
    static std::string loadError;
    // The outcome is kept for the life of the process, so a failed load is not tried again on
    // later calls.
    std::call_once(once, [] {
        // Only next to the engine: never from the library search path.
        std::string folder = ownFolder();
        if (folder.empty()) {
            loadError = "cannot tell where the engine was loaded from";
            return;
        }
        std::string path = folder + kModuleFile;
        // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than
        // when a function is first called. RTLD_LOCAL keeps the module's symbols out of lookups
        // for libraries loaded later.
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *e = dlerror();
            loadError = std::string("cannot load ") + path + ": " + (e ? e : "unknown error");
            return;
        }
        using Entry = const CodecModuleApi *(*)();
        auto entry = reinterpret_cast<Entry>(dlsym(handle, SCNLIB_CODEC_MODULE_ENTRY));
        const CodecModuleApi *a = entry ? entry() : nullptr;
        if (!a || a->version != kCodecModuleVersion) {
            loadError = path + " is not a codec module of this engine";
            return; // kept loaded: unloading libavcodec is not worth the risk
        }
        a->setLog(moduleLog);
        api = a;
    });
    if (!api)
        error = loadError;
    return api;
}

} // namespace scnlib
