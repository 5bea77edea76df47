#pragma once

// Bits of an H.264 or H.265 unit's payload behind its header, the
// emulation-prevention bytes (the 03 of 00 00 03) left out. A read past the
// end sets the failure and gives 0.

#include <cstddef>
#include <cstdint>
#include <span>

class CNalBits
{
public:
    // `unit`: the whole unit with its header (one byte in H.264, two in H.265).
    CNalBits(std::span<const uint8_t> unit, size_t headerBytes) : m_data(unit), m_at(headerBytes) {}

    bool Failed() const { return m_failed; }

    uint32_t Bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | Bit();
        return value;
    }

    bool Flag() { return Bit() != 0; }

    // ue(v); more than 31 leading zeros is malformed.
    uint32_t Ue()
    {
        int zeros = 0;
        while (Bit() == 0) {
            if (m_failed || ++zeros > 31) return Fail();
        }
        return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Bits(zeros));
    }

    // ue(v) that must not exceed `most`.
    uint32_t UeUpTo(uint32_t most)
    {
        const uint32_t value = Ue();
        return value <= most ? value : Fail();
    }

    int32_t Se()
    {
        const uint32_t code = Ue();
        const int64_t magnitude = (int64_t{code} + 1) / 2;
        return static_cast<int32_t>(code % 2 == 1 ? magnitude : -magnitude);
    }

private:
    uint32_t Fail()
    {
        m_failed = true;
        return 0;
    }

    uint32_t Bit()
    {
        if (m_bit == 0) {
            if (m_at < m_data.size() && m_zeros >= 2 && m_data[m_at] == 3) {
                ++m_at;
                m_zeros = 0;
            }
            if (m_at >= m_data.size()) return Fail();
            m_byte = m_data[m_at++];
            m_zeros = m_byte == 0 ? m_zeros + 1 : 0;
            m_bit = 8;
        }
        --m_bit;
        return m_byte >> m_bit & 1;
    }

    std::span<const uint8_t> m_data;
    size_t m_at;
    uint8_t m_byte = 0;
    int m_bit = 0;
    int m_zeros = 0;
    bool m_failed = false;
};
