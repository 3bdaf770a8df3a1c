// libFuzzer target: any bytes as the password field of a form file. The field
// is a verifier or the plain password of an older file; checking an entry
// against it costs at most the rounds a verifier may ask for (the per-input
// time limit of tools/fuzz.sh fails a run that takes longer), and the plain
// password of an older file is only ever compared as text.
#include "scan/PasswordVerifier.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray stored(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool verifier = PasswordVerifier::IsVerifier(stored);
    const bool matches = PasswordVerifier::Matches(stored, "open sesame");
    if (!verifier && matches != (stored == "open sesame"))
        std::abort(); // a plain password matches only itself
    if (!verifier && !stored.isEmpty() && !PasswordVerifier::Matches(stored, stored))
        std::abort();
    // A verifier is kept as it is by a save (a plain password would become a
    // new one: its deliberate rounds are tested on their own).
    if (verifier && PasswordVerifier::ForStorage(stored) != stored)
        std::abort();
    return 0;
}
