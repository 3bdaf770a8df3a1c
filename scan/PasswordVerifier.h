#pragma once

#include <QByteArray>

// The stored form of a form's lock password: never the password itself but
//   $pbkdf2-sha256$<iterations>$<salt, base64>$<32-byte key, base64>
// made with OpenSSL's PBKDF2-HMAC-SHA256 over a 16-byte random salt. The
// leading "$pbkdf2-sha256$" is the marker: a stored field without it (or that
// does not parse as a whole) is the plain password of an older file, compared
// as text and replaced by a verifier at the next save. An empty field means
// no password. libcrypto is loaded on first use, like the library's TLS.
namespace PasswordVerifier {
inline constexpr int kIterations = 200000;

bool IsVerifier(const QByteArray& stored);
// A new verifier for a non-empty password (fresh salt); empty stays empty.
// Without libcrypto the password is kept as it is, as older files keep it.
QByteArray Make(const QByteArray& password);
// True when entry is the password behind stored (exact, case-sensitive).
bool Matches(const QByteArray& stored, const QByteArray& entry);
// What the document file holds for stored: a verifier stays, a plain
// password becomes one, empty stays empty.
QByteArray ForStorage(const QByteArray& stored);
} // namespace PasswordVerifier
