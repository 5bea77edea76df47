#pragma once

// An MD5 digest (RFC 1321) of bytes given in one or more parts, for the
// password hashes of the user list. The digest is worked out on the first
// request after the last Update and kept until the next Update.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CMD5
{
public:
    CMD5();
    explicit CMD5(const std::string& data);
    ~CMD5();
    CMD5(const CMD5&) = delete;
    CMD5& operator=(const CMD5&) = delete;

    // Starts again with no data.
    void Reset();
    void Update(const uint8_t* bytes, size_t length);
    void Update(const std::string& data);
    // The 16 bytes of the digest of everything given so far; valid until
    // the next Update or Reset.
    const uint8_t* Digest();
    // The digest as 32 lower-case hexadecimal digits.
    std::string ToHexString();

private:
    struct Context;
    std::unique_ptr<Context> m_context; // the running digest of the data so far
    uint8_t m_digest[16] = {};
    bool m_finished = false; // m_digest is up to date
};
