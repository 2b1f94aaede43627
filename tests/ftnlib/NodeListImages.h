// Byte-by-byte images of the three nodelist index formats and of nodelist text files, built from
// their layouts, for the library tests, the command-line tests and the benchmark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace nlimage {

inline void PutU8(std::string& s, uint8_t v)
{
    s += static_cast<char>(v);
}
inline void PutU16(std::string& s, uint16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
inline void PutU32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PatchU32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutField(std::string& s, const std::string& text, size_t n)
{
    std::string f = text.substr(0, n);
    f.resize(n, '\0');
    s += f;
}

// A nodelist text file with CR LF line ends; Add returns the byte offset of the line.
struct TNodelistText {
    std::string Text = ";A Test nodelist\r\n";
    uint32_t Add(const std::string& line)
    {
        const uint32_t at = static_cast<uint32_t>(Text.size());
        Text += line + "\r\n";
        return at;
    }
};

struct TAddrKey {
    int16_t Zone, Net, Node, Point;
    auto Tie() const { return std::tie(Zone, Net, Node, Point); }
};

// ---- T-Mail "ndxlist.t-m" ----

// The locator of a line at `offset` (at least 1) of the nodelist named in slot `slot`.
inline uint32_t TMailLocator(uint8_t slot, uint32_t offset)
{
    return (static_cast<uint32_t>(slot) << 24) | ((offset - 1) & 0xFFFFFF);
}

struct TTMailRec {
    TAddrKey Addr;
    uint32_t Locator;
};

// Header of 32 name fields of 20 bytes and 800 unused bytes, then the records sorted by address.
inline std::string BuildTMail(const std::vector<std::string>& slots, std::vector<TTMailRec> recs)
{
    std::string s;
    for (size_t i = 0; i < 32; ++i) PutField(s, i < slots.size() ? slots[i] : "", 20);
    s.append(800, '\x55');
    std::sort(recs.begin(), recs.end(),
              [](const TTMailRec& a, const TTMailRec& b) { return a.Addr.Tie() < b.Addr.Tie(); });
    for (const TTMailRec& r : recs) {
        PutU16(s, static_cast<uint16_t>(r.Addr.Zone));
        PutU16(s, static_cast<uint16_t>(r.Addr.Net));
        PutU16(s, static_cast<uint16_t>(r.Addr.Node));
        PutU16(s, static_cast<uint16_t>(r.Addr.Point));
        PutU16(s, 0xBEEF);
        PutU32(s, r.Locator);
    }
    return s;
}

// ---- SF-Mail "adndl.idx" ----

struct TSFMailRec {
    TAddrKey Addr;
    uint8_t FileNo;   // 1-based
    uint32_t Offset;  // 0: no line
};

// The record offset, the names (length byte, 12 characters, 4 unused bytes), then the records.
inline std::string BuildSFMail(const std::vector<std::string>& names, std::vector<TSFMailRec> recs)
{
    std::string s;
    PutU32(s, static_cast<uint32_t>(5 + 17 * names.size()));
    PutU8(s, static_cast<uint8_t>(names.size()));
    for (const std::string& n : names) {
        PutU8(s, static_cast<uint8_t>(n.size()));
        PutField(s, n, 12);
        PutU32(s, 0xDEADBEEF);
    }
    std::sort(recs.begin(), recs.end(),
              [](const TSFMailRec& a, const TSFMailRec& b) { return a.Addr.Tie() < b.Addr.Tie(); });
    for (const TSFMailRec& r : recs) {
        PutU16(s, static_cast<uint16_t>(r.Addr.Zone));
        PutU16(s, static_cast<uint16_t>(r.Addr.Net));
        PutU16(s, static_cast<uint16_t>(r.Addr.Node));
        PutU16(s, static_cast<uint16_t>(r.Addr.Point));
        PutU16(s, 0);
        PutU8(s, r.FileNo);
        PutU32(s, r.Offset);
    }
    return s;
}

// ---- Argus "nodelist.bin" ----

// 7-bit groups, most significant first, the high bit set while another byte follows.
inline std::string ArgusNumber(uint64_t v)
{
    std::string groups;
    do {
        groups.insert(groups.begin(), static_cast<char>(v & 0x7F));
        v >>= 7;
    } while (v != 0);
    for (size_t i = 0; i + 1 < groups.size(); ++i) groups[i] = static_cast<char>(groups[i] | 0x80);
    return groups;
}
inline std::string ArgusText(const std::string& t)
{
    return ArgusNumber(t.size()) + t;
}

struct TArgusNode {
    int16_t Node, Point;
    std::string Station, SysOp;
    uint32_t Baud;
    std::string Phone, Flags, Location;
};
struct TArgusBlock {
    int32_t Zone, Net;
    std::vector<TArgusNode> Nodes;
};
struct TArgusImage {
    std::string Bytes;
    uint32_t DirPos = 0;
    std::vector<uint32_t> BlockPos;
    std::vector<std::vector<uint32_t>> DataPos;  // per block, per node
};

inline std::string ArgusRecord(const TArgusNode& n)
{
    return ArgusNumber(1) + ArgusNumber(300) + ArgusNumber(0) + ArgusText(n.Station) +
           ArgusText(n.SysOp) + ArgusNumber(n.Baud) + ArgusText(n.Phone) + ArgusText(n.Flags) +
           ArgusText(n.Location);
}

// The directory position, the directory right after it, then the blocks in order.
inline TArgusImage BuildArgus(const std::vector<TArgusBlock>& blocks)
{
    TArgusImage img;
    std::string& s = img.Bytes;
    img.DirPos = 4;
    PutU32(s, img.DirPos);
    PutU32(s, static_cast<uint32_t>(blocks.size()));
    std::string body;
    const size_t bodyStart = 8 + 16 * blocks.size();
    for (const TArgusBlock& b : blocks) {
        const uint32_t pos = static_cast<uint32_t>(bodyStart + body.size());
        img.BlockPos.push_back(pos);
        PutU32(s, static_cast<uint32_t>(b.Zone));
        PutU32(s, static_cast<uint32_t>(b.Net));
        PutU32(s, 0x12345678);
        PutU32(s, pos);
        PutU32(body, static_cast<uint32_t>(b.Nodes.size()));
        std::vector<std::string> records;
        for (const TArgusNode& n : b.Nodes) {
            records.push_back(ArgusRecord(n));
            PutU8(body, static_cast<uint8_t>(records.back().size()));
            PutU16(body, 0);
            PutU16(body, static_cast<uint16_t>(n.Node));
            PutU16(body, static_cast<uint16_t>(n.Point));
        }
        img.DataPos.emplace_back();
        for (const std::string& r : records) {
            img.DataPos.back().push_back(static_cast<uint32_t>(bodyStart + body.size()));
            body += r;
        }
    }
    s += body;
    return img;
}

}  // namespace nlimage
