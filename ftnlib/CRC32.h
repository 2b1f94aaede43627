// The CRC-32 that JAM message bases store for user names, MSGIDs and REPLY ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ftn {

// Continues a CRC-32 (reflected polynomial 0xEDB88320, table-driven) over `len` bytes; neither
// the start value nor a final inversion is applied here.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t len);

// The CRC of the text's bytes as JAM keeps it: started from 0xFFFFFFFF and not inverted at the
// end, so the empty text gives 0xFFFFFFFF. Callers lower-case the text first (A-Z only).
uint32_t JamCrc32(std::string_view text);

}  // namespace ftn
