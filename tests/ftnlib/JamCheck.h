// A consistency check of a JAM base as other readers of the format see it, written without the
// library: the base header, the index records and the headers they point at, the sequence of
// message headers in ".jhr" that packers walk, and the texts' extents in ".jdt".
#pragma once

#include <cstdint>
#include <string>

#include "TestUtil.h"

namespace testutil {

namespace jamcheck {

inline uint32_t U32(const std::string& s, uint64_t off)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s[off + static_cast<uint64_t>(i)]);
    return v;
}

inline uint32_t U16(const std::string& s, uint64_t off)
{
    return static_cast<uint8_t>(s[off]) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[off + 1])) << 8);
}

inline bool Signature(const std::string& s, uint64_t off)
{
    return off + 4 <= s.size() && s.compare(off, 4, std::string("JAM\0", 4)) == 0;
}

constexpr uint32_t kDeleted = 0x80000000u;
constexpr uint64_t kBaseHeader = 1024, kMsgHeader = 76;

}  // namespace jamcheck

// Checks the JAM base `base` (the path without extension, files with lower-case extensions).
// Returns "" when the base is consistent, else a description of the first fault.
inline std::string JamCheck(const std::string& base)
{
    using namespace jamcheck;
    const std::string jhr = ReadFileBytes(base + ".jhr");
    const std::string jdt = ReadFileBytes(base + ".jdt");
    const std::string jdx = ReadFileBytes(base + ".jdx");
    if (jhr.size() < kBaseHeader) return "header file shorter than its base header";
    if (!Signature(jhr, 0)) return "no signature in the base header";
    if (jdx.size() % 8 != 0) return "index size " + std::to_string(jdx.size()) + " not records";
    const uint32_t active = U32(jhr, 12);
    uint32_t baseNum = U32(jhr, 20);
    if (baseNum == 0) baseNum = 1;

    // A message header at `off`: signature, revision, subfields that end exactly at the
    // subfield length, and a text inside ".jdt". Returns its end in `next`.
    const auto header = [&](uint64_t off, uint64_t& next) -> std::string {
        const std::string at = "header at " + std::to_string(off);
        if (off + kMsgHeader > jhr.size()) return at + " runs past the end of .jhr";
        if (!Signature(jhr, off)) return at + " has no signature";
        if (U16(jhr, off + 4) != 1)
            return at + " has revision " + std::to_string(U16(jhr, off + 4));
        const uint64_t subLen = U32(jhr, off + 8);
        const uint64_t end = off + kMsgHeader + subLen;
        if (end > jhr.size()) return at + ": subfields run past the end of .jhr";
        for (uint64_t p = off + kMsgHeader; p < end;) {
            if (p + 8 > end) return at + ": a subfield header crosses the subfield length";
            const uint64_t len = U32(jhr, p + 4);
            if (p + 8 + len > end) return at + ": a subfield crosses the subfield length";
            p += 8 + len;
        }
        const uint64_t txtOfs = U32(jhr, off + 60), txtLen = U32(jhr, off + 64);
        if (txtOfs + txtLen > jdt.size()) return at + ": text outside .jdt";
        next = end;
        return "";
    };

    // Packers walk the header file from header to header.
    uint64_t headers = 0;
    for (uint64_t off = kBaseHeader, next = 0; off < jhr.size(); off = next, ++headers)
        if (std::string e = header(off, next); !e.empty()) return "walking .jhr: " + e;

    uint64_t live = 0;
    for (uint64_t k = 0; k * 8 < jdx.size(); ++k) {
        const uint32_t crc = U32(jdx, k * 8), ofs = U32(jdx, k * 8 + 4);
        const std::string at = "index record " + std::to_string(k);
        if (ofs == 0xFFFFFFFFu) {
            if (crc != 0xFFFFFFFFu) return at + ": deleted with a user CRC left";
            continue;
        }
        uint64_t next = 0;
        if (ofs < kBaseHeader) return at + " points into the base header";
        if (std::string e = header(ofs, next); !e.empty()) return at + ": " + e;
        if (U32(jhr, ofs + 48) != baseNum + k)
            return at + ": header holds number " + std::to_string(U32(jhr, ofs + 48)) +
                   ", record is number " + std::to_string(baseNum + k);
        if (U32(jhr, ofs + 52) & kDeleted) return at + " points at a deleted header";
        ++live;
    }
    if (live != active)
        return "active count " + std::to_string(active) + ", index holds " + std::to_string(live);
    if (headers < live) return "fewer headers than live index records";
    const std::string jlr = ReadFileBytes(base + ".jlr");
    if (jlr.size() % 16 != 0) return "lastread size " + std::to_string(jlr.size()) + " not records";
    return "";
}

}  // namespace testutil
