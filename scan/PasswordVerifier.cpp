/*
 * Turns a lock password into a salted PBKDF2 verifier and checks an entry against whatever a file
 * stored, verifier or plain text. Parse draws the line between the two: text that fails one of its
 * checks counts as a plain password, so IsVerifier, Matches and ForStorage agree on what a field
 * holds. Make and Matches both get their keys from Derive, which calls libcrypto through the
 * pointers that Library looks up once per process. Without those pointers Make hands the password
 * back, while Matches turns down every entry against a verifier.
 */
#include "scan/PasswordVerifier.h"

#include <QList>

#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

#include <dlfcn.h>

#include <cstdint>
#include <mutex>

namespace PasswordVerifier {

namespace {

// Two steps are needed: the outer macro expands OPENSSL_SHLIB_VERSION to its value first, and with
// # alone the file name would end in the macro's own name.
#define KV_STRINGIFY2(x) #x
#define KV_STRINGIFY(x) KV_STRINGIFY2(x)
// The library of the major version the headers describe (libcrypto.so.3).
constexpr const char* kLibCrypto = "libcrypto.so." KV_STRINGIFY(OPENSSL_SHLIB_VERSION);

const QByteArray kMarker = "$pbkdf2-sha256$";
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// What a stored verifier may ask for: a little above what we write, so that
// an unlock attempt, run while the form's window waits, stays well under a
// second however the file was made.
constexpr int64_t kMaxIterations = 500'000;
// With a limit below kIterations, Parse would reject what Make writes, and Matches would compare
// the verifier as plain text.
static_assert(kMaxIterations >= kIterations);
constexpr int kMinSaltBytes = 8;
constexpr int kMaxSaltBytes = 64;

struct Crypto
{
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&RAND_bytes) randomBytes = nullptr;
    bool Ready() const { return pbkdf2 && sha256 && randomBytes; }
};

const Crypto& Library()
{
    static Crypto crypto;
    static std::once_flag once;
    // Runs once even when several threads ask together. A failed load is not tried again, and the
    // handle stays open because the pointers lead into the library.
    std::call_once(once, [] {
        void* handle = dlopen(kLibCrypto, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        crypto.pbkdf2 = reinterpret_cast<decltype(&PKCS5_PBKDF2_HMAC)>(dlsym(handle, "PKCS5_PBKDF2_HMAC"));
        crypto.sha256 = reinterpret_cast<decltype(&EVP_sha256)>(dlsym(handle, "EVP_sha256"));
        crypto.randomBytes = reinterpret_cast<decltype(&RAND_bytes)>(dlsym(handle, "RAND_bytes"));
    });
    return crypto;
}

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool Parse(const QByteArray& stored, Parsed& out)
{
    if (!stored.startsWith(kMarker))
        return false;
    // Base64 has no '$' in its alphabet, so a well-formed verifier splits into exactly iterations,
    // salt and key.
    const QList<QByteArray> parts = stored.mid(kMarker.size()).split('$');
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const qlonglong iterations = parts[0].toLongLong(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    const auto decode = [](const QByteArray& text, QByteArray& bytes) {
        const auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        bytes = result.decoded;
        return result.decodingStatus == QByteArray::Base64DecodingStatus::Ok;
    };
    if (!decode(parts[1], out.salt) || !decode(parts[2], out.key))
        return false;
    if (out.salt.size() < kMinSaltBytes || out.salt.size() > kMaxSaltBytes || out.key.size() != kKeyBytes)
        return false;
    out.iterations = static_cast<int>(iterations);
    return true;
}

bool Derive(const QByteArray& password, const QByteArray& salt, int iterations, QByteArray& key)
{
    const Crypto& c = Library();
    if (!c.Ready())
        return false;
    // Sized before the call, since PBKDF2 writes kKeyBytes straight into this buffer.
    key.resize(kKeyBytes);
    return c.pbkdf2(password.constData(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()), iterations,
                    c.sha256(), kKeyBytes, reinterpret_cast<unsigned char*>(key.data())) == 1;
}

bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Gathers the differences of all bytes instead of stopping at the first, so the time taken
    // does not tell how many leading bytes were right.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

bool IsVerifier(const QByteArray& stored)
{
    Parsed parsed;
    return Parse(stored, parsed);
}

QByteArray Make(const QByteArray& password)
{
    if (password.isEmpty())
        return {};
    const Crypto& c = Library();
    QByteArray salt(kSaltBytes, '\0');
    QByteArray key;
    // Ready comes first because randomBytes may be null.
    if (!c.Ready() || c.randomBytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1 ||
        !Derive(password, salt, kIterations, key))
        return password;
    return kMarker + QByteArray::number(kIterations) + '$' + salt.toBase64() + '$' + key.toBase64();
}

bool Matches(const QByteArray& stored, const QByteArray& entry)
{
    Parsed parsed;
    if (!Parse(stored, parsed))
        return SameBytes(stored, entry); // the plain password of an older file
    QByteArray key;
    return Derive(entry, parsed.salt, parsed.iterations, key) && SameBytes(key, parsed.key);
}

QByteArray ForStorage(const QByteArray& stored)
{
    // A verifier must pass through unchanged: deriving from it again would lock the form with the
    // verifier's text as its password.
    if (stored.isEmpty() || IsVerifier(stored))
        return stored;
    return Make(stored);
}

} // namespace PasswordVerifier
