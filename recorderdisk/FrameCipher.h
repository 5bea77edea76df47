#pragma once

// The deciphering of enciphered frame payloads: AES-256 in ECB mode, whole
// 16-byte blocks in place; a trailing part shorter than a block is stored
// plain and left as it is. The key is the first 32 bytes of the header's
// 128-byte password field (the text and the zeros after it). One user at a
// time; the key never leaves the object.

#include <cstddef>
#include <cstdint>
#include <memory>

class CFrameCipher
{
public:
    static constexpr size_t kKeySize = 32;
    static constexpr size_t kBlockSize = 16;

    CFrameCipher();
    ~CFrameCipher();
    CFrameCipher(const CFrameCipher&) = delete;
    CFrameCipher& operator=(const CFrameCipher&) = delete;

    // False when the cipher cannot be set up (then nothing can be deciphered).
    bool SetKey(const uint8_t (&key)[kKeySize]);
    bool HasKey() const { return m_ready; }

    // Deciphers the whole blocks of `data` in place; false (the bytes then
    // undefined) when there is no key or the cipher fails.
    bool Decipher(uint8_t* data, size_t length);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
    bool m_ready = false;
};
