/*
 * Computes MD5 digests through OpenSSL's EVP interface. Context owns the running EVP context and
 * Update feeds it. Digest finishes a copy, so more data can still be added after a digest is read,
 * and m_finished keeps m_digest until the next Update or Reset.
 */
#include "MD5.h"

#include <openssl/evp.h>

#include <new>

struct CMD5::Context
{
    EVP_MD_CTX* running = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(running); }
};

CMD5::CMD5() : m_context(std::make_unique<Context>())
{
    Reset();
}

CMD5::CMD5(const std::string& data) : CMD5()
{
    Update(data);
}

CMD5::~CMD5() = default;

void CMD5::Reset()
{
    // A failed EVP_MD_CTX_new in Context or a failed initialisation is reported as std::bad_alloc.
    if (m_context->running == nullptr || EVP_DigestInit_ex(m_context->running, EVP_md5(), nullptr) != 1)
        throw std::bad_alloc();
    m_finished = false;
}

void CMD5::Update(const uint8_t* bytes, size_t length)
{
    // An empty part leaves the running state as it is, but it still marks the cached digest as
    // stale.
    if (length > 0) EVP_DigestUpdate(m_context->running, bytes, length);
    m_finished = false;
}

void CMD5::Update(const std::string& data)
{
    Update(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

const uint8_t* CMD5::Digest()
{
    if (!m_finished) {
        // A copy is finished, so more data may still follow.
        EVP_MD_CTX* copy = EVP_MD_CTX_new();
        unsigned length = 0;
        if (copy == nullptr || EVP_MD_CTX_copy_ex(copy, m_context->running) != 1 ||
            EVP_DigestFinal_ex(copy, m_digest, &length) != 1) {
            EVP_MD_CTX_free(copy);
            throw std::bad_alloc();
        }
        EVP_MD_CTX_free(copy);
        m_finished = true;
    }
    return m_digest;
}

std::string CMD5::ToHexString()
{
    const uint8_t* digest = Digest();
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Each byte gives two digits, high nibble first: 0xA5 gives "a5".
        text += "0123456789abcdef"[digest[i] >> 4];
        text += "0123456789abcdef"[digest[i] & 0x0F];
    }
    return text;
}
