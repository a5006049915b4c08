/*
 * Wraps one OpenSSL digest context that takes data piece by piece and can be reused after each
 * digest. A failed step clears the ok flag, which turns later additions into no-ops until the next
 * digest is asked for.
 */
#include "library/sha256.h"

#include <openssl/evp.h>

#include "library/library_files.h"

namespace kestro {

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
    m_ok = m_context != nullptr && EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(m_context);
}

void Sha256::Add(const void* data, size_t size) {
    if (m_ok && size > 0) {
        m_ok = EVP_DigestUpdate(m_context, data, size) == 1;
    }
}

std::string Sha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finalising uses up the context, so it is set up again right away; a failure affects only
    // this digest if that succeeds.
    const bool done = m_ok && EVP_DigestFinal_ex(m_context, digest, &length) == 1;
    m_ok = m_context != nullptr && EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) == 1;
    return done ? HexOf(digest, length) : std::string();
}

std::string Sha256::Of(const void* data, size_t size) {
    Sha256 hash;
    hash.Add(data, size);
    return hash.HexDigest();
}

}  // namespace kestro
