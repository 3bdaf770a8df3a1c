/*
 * Declares a table of OpenSSL function pointers that is filled at run time. One macro lists the
 * functions, and a second one turns each entry into a pointer member with the same name as the
 * function. Code that needs TLS gets the table from Load, checks it for null and then calls
 * through the members as it would call the functions themselves. The list is the one place to
 * extend when another function is needed.
 */
#pragma once
#include <string>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace tarquel {

// OpenSSL's libssl and libcrypto, loaded by the first secure connect instead
// of being linked: a program that never connects securely does not map them
// (nor pay for their relocations) when it starts. Only what TlsTransport uses
// is looked up; the headers still give the types and constants.
struct OpenSslLibrary
{
    // Loads and initialises the library once per process. Null, with the
    // reason in error, when it cannot be loaded; later calls give the same
    // answer.
    static const OpenSslLibrary* Load(std::string& error);

// An entry must be a real function, as the address of a header macro cannot be taken. SSL_CTX_ctrl
// and SSL_ctrl are such functions: macros like SSL_set_tlsext_host_name expand to calls of them.
// The macro is not undefined after the struct, so code that includes this header can expand the
// same list again with its own X. Each entry but the last ends in a backslash, and a // comment
// between them would swallow the entries that follow.
#define TQ_OPENSSL_FUNCTIONS(X)                                                                                        \
    X(OPENSSL_init_ssl)                                                                                                \
    X(TLS_client_method)                                                                                               \
    X(SSL_CTX_new)                                                                                                     \
    X(SSL_CTX_free)                                                                                                    \
    X(SSL_CTX_ctrl)                                                                                                    \
    X(SSL_CTX_use_certificate_chain_file)                                                                              \
    X(SSL_CTX_use_PrivateKey_file)                                                                                     \
    X(SSL_CTX_check_private_key)                                                                                       \
    X(SSL_CTX_set_default_verify_paths)                                                                                \
    X(SSL_CTX_load_verify_locations)                                                                                   \
    X(SSL_CTX_set_verify)                                                                                              \
    X(SSL_new)                                                                                                         \
    X(SSL_free)                                                                                                        \
    X(SSL_ctrl)                                                                                                        \
    X(SSL_set_fd)                                                                                                      \
    X(SSL_set1_host)                                                                                                   \
    X(SSL_get0_param)                                                                                                  \
    X(X509_VERIFY_PARAM_set1_ip_asc)                                                                                   \
    X(SSL_set_msg_callback)                                                                                            \
    X(SSL_set_connect_state)                                                                                           \
    X(SSL_do_handshake)                                                                                                \
    X(SSL_read)                                                                                                        \
    X(SSL_write)                                                                                                       \
    X(SSL_get_error)                                                                                                   \
    X(SSL_version)                                                                                                     \
    X(SSL_get_verify_result)                                                                                           \
    X(X509_verify_cert_error_string)                                                                                   \
    X(ERR_clear_error)                                                                                                 \
    X(ERR_peek_error)                                                                                                  \
    X(ERR_peek_last_error)                                                                                             \
    X(ERR_reason_error_string)                                                                                         \
    X(ERR_error_string_n)

// The operand of decltype is not evaluated, so naming the function here takes its type from the
// header without creating a reference the linker must resolve. SSL_free, for example, becomes a
// member of type void (*)(SSL*). The leading :: is needed because the member has the same name as
// the global function.
#define TQ_OPENSSL_POINTER(name) decltype(&::name) name = nullptr;
    // Expands to one pointer per entry, in list order. Each starts as null, so a member must not
    // be called before it has been looked up.
    TQ_OPENSSL_FUNCTIONS(TQ_OPENSSL_POINTER)
#undef TQ_OPENSSL_POINTER
};

} // namespace tarquel
