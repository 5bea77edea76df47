/*
 * Deciphers frame payloads in place with an OpenSSL AES-256-ECB context that the object owns
 * through Context, set by SetKey and reused by each Decipher call.
 */
#include "FrameCipher.h"

#include <algorithm>
#include <climits>
#include <openssl/evp.h>

struct CFrameCipher::Context
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~Context() { EVP_CIPHER_CTX_free(ctx); }
};

CFrameCipher::CFrameCipher() : m_context(std::make_unique<Context>()) {}

CFrameCipher::~CFrameCipher() = default;

bool CFrameCipher::SetKey(const uint8_t (&key)[kKeySize])
{
    m_ready = m_context->ctx != nullptr &&
              EVP_DecryptInit_ex(m_context->ctx, EVP_aes_256_ecb(), nullptr, key, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(m_context->ctx, 0) == 1;
    return m_ready;
}

bool CFrameCipher::Decipher(uint8_t* data, size_t length)
{
    if (!m_ready) return false;
    // Example: 100 bytes give 96 deciphered bytes, and the last 4 are left as they are.
    size_t whole = length / kBlockSize * kBlockSize;
    // Without padding each update deciphers exactly the blocks it is given,
    // so the context carries nothing from one frame to the next.
    while (whole > 0) {
        // EVP_DecryptUpdate takes an int length, so large buffers go through in pieces of the
        // largest block multiple within INT_MAX.
        const int piece = static_cast<int>(std::min<size_t>(whole, INT_MAX / kBlockSize * kBlockSize));
        int written = 0;
        if (EVP_DecryptUpdate(m_context->ctx, data, &written, data, piece) != 1 || written != piece)
            return false;
        data += piece;
        whole -= static_cast<size_t>(piece);
    }
    return true;
}
