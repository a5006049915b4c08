// SHA-256 over OpenSSL's libcrypto (its processor-specific code: several times the speed of
// a portable implementation where the processor has SHA instructions), as lower-case hex.
// One object per thread.
#pragma once

#include <cstddef>
#include <string>

struct evp_md_ctx_st;

namespace kestro {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(const void* data, size_t size);
    // The digest of everything added, as 64 hex digits; the object starts anew.
    std::string HexDigest();
    // False when the library could not set the hash up (then every digest is empty).
    bool ok() const { return m_ok; }

    static std::string Of(const void* data, size_t size);

  private:
    evp_md_ctx_st* m_context;
    bool m_ok = false;
};

}  // namespace kestro
