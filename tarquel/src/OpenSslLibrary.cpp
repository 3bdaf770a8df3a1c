#include "OpenSslLibrary.h"

#include <mutex>

#include <dlfcn.h>

#include "Library.h"

namespace tarquel {

namespace {

#define TQ_STRINGIFY2(x) #x
#define TQ_STRINGIFY(x) TQ_STRINGIFY2(x)
// The library of the major version the headers describe (libssl.so.3).
constexpr const char* kLibSsl = "libssl.so." TQ_STRINGIFY(OPENSSL_SHLIB_VERSION);

struct Loaded
{
    OpenSslLibrary library;
    std::string error;
    bool ok = false;
};

Loaded LoadOnce()
{
    Loaded l;
    // Never closed: OpenSSL's own exit hook lives in it.
    void* handle = dlopen(kLibSsl, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        l.error = std::string("TLS not available: ") + (why ? why : kLibSsl);
        return l;
    }
    // Looked up in libssl and what it depends on (libcrypto).
#define TQ_OPENSSL_LOOKUP(name)                                                                                        \
    l.library.name = reinterpret_cast<decltype(l.library.name)>(dlsym(handle, #name));                                 \
    if (!l.library.name) {                                                                                             \
        l.error = std::string("TLS not available: ") + kLibSsl + " has no " #name;                                     \
        return l;                                                                                                      \
    }
    TQ_OPENSSL_FUNCTIONS(TQ_OPENSSL_LOOKUP)
#undef TQ_OPENSSL_LOOKUP
    l.library.OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    // OpenSSL's own exit hook now exists; ours must run before it.
    Library::StopBeforeStaticDestruction();
    l.ok = true;
    return l;
}

} // namespace

const OpenSslLibrary* OpenSslLibrary::Load(std::string& error)
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = LoadOnce(); });
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

} // namespace tarquel
