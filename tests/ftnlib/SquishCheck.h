// A consistency check of a Squish base as other readers of the format see it, written without the
// library: the base header, the message chain, the free chain, the frames' extents and the index.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestUtil.h"

namespace testutil {

namespace squishcheck {

// Reads both files of a base into strings, decodes little-endian numbers from them, and stops at
// the first broken rule, returning its text. Control runs from the header to the two chain walks,
// then to the overlap test, then to the index. The order matters: each stage proves offsets or
// counts that the next one uses without checking again. The walks share one list of extents, so
// message frames and free frames are compared with each other too.
inline bool U32At(const std::string& s, uint64_t off, uint32_t& v)
{
    if (off + 4 > s.size()) return false;
    v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s[off + static_cast<uint64_t>(i)]);
    return true;
}

// Has no bounds check, so the caller must know that off + 1 lies inside the string. The casts to
// unsigned char keep bytes above 0x7F from being sign-extended.
inline uint32_t U16At(const std::string& s, uint64_t off)
{
    return static_cast<uint8_t>(s[off]) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[off + 1])) << 8);
}

// Hashes at most 36 bytes, stopping early at a NUL or the end of the data. Upper-case ASCII is
// folded first, so "Ab" gives 97, then 97 * 16 + 98 = 1650.
inline uint32_t Hash(const std::string& data, uint64_t off)
{
    uint32_t h = 0;
    for (uint64_t i = 0; i < 36 && off + i < data.size() && data[off + i] != 0; ++i) {
        uint32_t c = static_cast<uint8_t>(data[off + i]);
        if (c >= 'A' && c <= 'Z') c += 32;
        h = (h << 4) + c;
        // The top four bits are folded into bits 4 to 7. They may stay set in h, since the next
        // shift pushes them out.
        if (uint32_t g = h & 0xF0000000u) h |= g >> 24;
    }
    // Bit 31 is cleared because the index check puts a message flag there.
    return h & 0x7FFFFFFFu;
}

// Ofs is where the frame was found; the other fields are read from the frame's own header.
struct TFrame {
    uint32_t Ofs, Next, Prev, FrameLength, MsgLength, CLen, Type;
};

}  // namespace squishcheck

// Checks the Squish base `base` (the path without extension, files with lower-case extensions).
// Returns "" when the base is consistent, else a description of the first fault. With
// `exactIndex` the index must hold exactly one record per message (bases this library wrote);
// other writers may leave stale records behind the last one.
inline std::string SquishCheck(const std::string& base, bool exactIndex = true)
{
    using namespace squishcheck;
    // A file that cannot be opened reads as an empty string, so a missing data file fails the size
    // test below.
    const std::string sqd = ReadFileBytes(base + ".sqd");
    const std::string sqi = ReadFileBytes(base + ".sqi");
    // Every fixed header field read below ends before byte 256, so the results of U32At can be
    // ignored.
    if (sqd.size() < 256) return "data file shorter than its header";
    uint32_t num, high, uid, begin, last, freeFirst, freeLast, end;
    U32At(sqd, 4, num);
    U32At(sqd, 8, high);
    U32At(sqd, 20, uid);
    U32At(sqd, 104, begin);
    U32At(sqd, 108, last);
    U32At(sqd, 112, freeFirst);
    U32At(sqd, 116, freeLast);
    U32At(sqd, 120, end);
    const uint32_t headerLen = U16At(sqd, 0), frameHeaderSize = U16At(sqd, 130);
    if (headerLen < 256 || headerLen >= 1024) return "header length " + std::to_string(headerLen);
    if (num != high)
        return "num_msg " + std::to_string(num) + " != high_msg " + std::to_string(high);
    if (frameHeaderSize < 28) return "frame header size " + std::to_string(frameHeaderSize);
    if (end < 256 || end > sqd.size())
        return "end of data " + std::to_string(end) + " outside the file";

    std::vector<std::pair<uint64_t, uint64_t>> extents;
    auto readFrame = [&](uint32_t ofs, TFrame& f) -> std::string {
        uint32_t id = 0;
        // The sum is made in 64 bits: in 32 bits an offset of 0xFFFFFFF0 plus 28 would wrap to 12
        // and pass.
        if (ofs < 256 || uint64_t(ofs) + 28 > end)
            return "frame offset " + std::to_string(ofs) + " outside the data";
        U32At(sqd, ofs, id);
        if (id != 0xAFAE4453u) return "no frame ID at " + std::to_string(ofs);
        f.Ofs = ofs;
        U32At(sqd, ofs + 4, f.Next);
        U32At(sqd, ofs + 8, f.Prev);
        U32At(sqd, ofs + 12, f.FrameLength);
        U32At(sqd, ofs + 16, f.MsgLength);
        U32At(sqd, ofs + 20, f.CLen);
        f.Type = U16At(sqd, ofs + 24);
        if (uint64_t(ofs) + frameHeaderSize + f.FrameLength > end)
            return "frame at " + std::to_string(ofs) + " runs past the end of data";
        extents.emplace_back(ofs, uint64_t(ofs) + frameHeaderSize + f.FrameLength);
        return "";
    };
    // Walks a chain from `first`, each frame of `type`, each prev link pointing back.
    auto walk = [&](uint32_t first, uint32_t lastOfs, uint32_t type, const char* what,
                    std::vector<TFrame>& frames) -> std::string {
        std::set<uint32_t> seen;
        uint32_t prev = 0;
        for (uint32_t ofs = first; ofs != 0;) {
            // Tested before the frame is read, so a loop is reported as a cycle and not as a wrong
            // prev link.
            if (!seen.insert(ofs).second)
                return std::string(what) + " chain forms a cycle at " + std::to_string(ofs);
            TFrame f{};
            if (std::string e = readFrame(ofs, f); !e.empty()) return std::string(what) + ": " + e;
            if (f.Type != type)
                return std::string(what) + " frame at " + std::to_string(ofs) + " has type " +
                       std::to_string(f.Type);
            // The first frame must have a prev link of 0, the starting value of prev.
            if (f.Prev != prev)
                return std::string(what) + " frame at " + std::to_string(ofs) +
                       " has a wrong prev link";
            frames.push_back(f);
            prev = ofs;
            ofs = f.Next;
        }
        // For an empty chain the loop never runs and prev stays 0, so the header's last offset
        // must be 0 as well.
        if (prev != lastOfs)
            return std::string(what) + " chain ends at " + std::to_string(prev) + ", header says " +
                   std::to_string(lastOfs);
        return "";
    };

    std::vector<TFrame> messages, frees;
    if (std::string e = walk(begin, last, 0, "message", messages); !e.empty()) return e;
    if (std::string e = walk(freeFirst, freeLast, 1, "free", frees); !e.empty()) return e;
    if (messages.size() != num)
        return "message chain has " + std::to_string(messages.size()) + " frames, num_msg " +
               std::to_string(num);

    // Once sorted by start, comparing neighbours is enough to find an overlap. Ends are exclusive:
    // with a 28-byte header, a frame at 256 of length 300 ends at 584, and the next may start
    // there. Gaps are accepted.
    std::sort(extents.begin(), extents.end());
    for (size_t i = 1; i < extents.size(); ++i)
        if (extents[i].first < extents[i - 1].second)
            return "frames at " + std::to_string(extents[i - 1].first) + " and " +
                   std::to_string(extents[i].first) + " overlap";

    if (sqi.size() < uint64_t(num) * 12) return "index shorter than num_msg records";
    if (exactIndex && sqi.size() != uint64_t(num) * 12)
        return "index holds " + std::to_string(sqi.size()) + " bytes for " + std::to_string(num) +
               " messages";
    uint32_t prevUid = 0;
    // Record i of the index must describe the i-th frame of the message chain.
    for (size_t i = 0; i < messages.size(); ++i) {
        const TFrame& f = messages[i];
        const uint64_t mh = uint64_t(f.Ofs) + frameHeaderSize;
        const std::string at = "message " + std::to_string(i + 1) + " at " + std::to_string(f.Ofs);
        if (f.MsgLength > f.FrameLength) return at + ": msg_length beyond the frame";
        // With the test above, this keeps the 238 bytes before the control information, and the
        // control information itself, inside the frame, so the reads below stay in range.
        if (uint64_t(f.CLen) + 238 > f.MsgLength) return at + ": clen beyond msg_length";
        if (f.CLen > 1 && sqd[mh + 238] != '\x01') return at + ": control information without 0x01";
        uint32_t ofs, id, hash, attr, msgUid;
        U32At(sqi, i * 12, ofs);
        U32At(sqi, i * 12 + 4, id);
        U32At(sqi, i * 12 + 8, hash);
        U32At(sqd, mh, attr);
        U32At(sqd, mh + 214, msgUid);
        if (ofs != f.Ofs) return at + ": index record points to " + std::to_string(ofs);
        if (id != msgUid)
            return at + ": index UMSGID " + std::to_string(id) + ", header " +
                   std::to_string(msgUid);
        // The first message is exempt, so its UMSGID may be 0.
        if (id <= prevUid && i > 0) return at + ": UMSGIDs do not increase";
        if (id >= uid) return at + ": UMSGID not below the next UMSGID";
        prevUid = id;
        // Bit 0x0004 of the attributes appears as the top bit of the stored hash: a hash of 1650
        // (0x672) is expected as 0x80000672 when it is set.
        const uint32_t want = Hash(sqd, mh + 40) | ((attr & 0x0004) ? 0x80000000u : 0);
        if (hash != want) return at + ": index hash mismatch";
    }
    return "";
}

}  // namespace testutil
