#include "shell/ui/FontWarmUp.h"

#include "tarquel/ThreadElsewhere.h"

#include <system_error>
#include <thread>

#ifdef KV_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace FontWarmUp {
namespace {
std::thread& Reader()
{
    static std::thread reader;
    return reader;
}
} // namespace

void Start()
{
#ifdef KV_HAVE_FONTCONFIG
    if (Reader().joinable())
        return;
    try {
        Reader() = StartThreadElsewhere([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: the fonts are read when first used, as always.
    }
#endif
}

void Finish()
{
    if (Reader().joinable())
        Reader().join();
}
} // namespace FontWarmUp
