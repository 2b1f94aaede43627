#include "CRC32.h"

#include <array>

namespace ftn {

namespace {

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32Update(uint32_t crc, const void* data, size_t len)
{
    // The bytes index the table as unsigned values, so texts with bytes above 0x7F get the CRC
    // that other JAM readers compute.
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < len; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t JamCrc32(std::string_view text)
{
    return Crc32Update(0xFFFFFFFFu, text.data(), text.size());
}

}  // namespace ftn
