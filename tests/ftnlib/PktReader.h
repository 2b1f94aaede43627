// A reader of FTS-0001 type 2+ packets, for the tests that exchange mail with a real tosser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testutil {

struct TPktMessage {
    uint16_t OrigNode = 0, DestNode = 0, OrigNet = 0, DestNet = 0, Attr = 0;
    std::string Date, To, From, Subject;
    std::vector<std::string> Lines;  // the text split at carriage returns
};

struct TPacket {
    uint16_t OrigNode = 0, DestNode = 0, OrigNet = 0, DestNet = 0, OrigZone = 0, DestZone = 0;
    std::vector<TPktMessage> Messages;
};

// Parses a packet; `ok` is false when it is malformed.
inline TPacket ParsePacket(const std::string& data, bool& ok)
{
    TPacket p;
    // Set to true only after the zero type word that ends the message list, so each early return
    // hands back the messages read so far together with false.
    ok = false;
    // Low byte first: 0x34 0x12 gives 0x1234. The uint8_t casts keep bytes from 0x80 up from being
    // sign-extended. It checks no range, so callers do that first.
    auto u16 = [&](size_t off) {
        return static_cast<uint16_t>(static_cast<uint8_t>(data[off]) |
                                     (static_cast<uint8_t>(data[off + 1]) << 8));
    };
    // The 58 header bytes and the closing zero word make 60, the shortest packet accepted.
    if (data.size() < 60 || u16(18) != 2) return p;
    p.OrigNode = u16(0);
    p.DestNode = u16(2);
    p.OrigNet = u16(20);
    p.DestNet = u16(22);
    p.OrigZone = u16(34);
    p.DestZone = u16(36);
    size_t pos = 58;
    // Reads a NUL-terminated string at `pos` and steps past the NUL; `max` does not count the NUL.
    // On failure `pos` and `out` stay as they were.
    auto zstr = [&](size_t max, std::string& out) {
        const size_t end = data.find('\0', pos);
        if (end == std::string::npos || end - pos > max) return false;
        out = data.substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    for (;;) {
        if (pos + 2 > data.size()) return p;
        const uint16_t type = u16(pos);
        if (type == 0) break;
        if (type != 2 || pos + 34 > data.size()) return p;
        TPktMessage m;
        m.OrigNode = u16(pos + 2);
        m.DestNode = u16(pos + 4);
        m.OrigNet = u16(pos + 6);
        m.DestNet = u16(pos + 8);
        m.Attr = u16(pos + 10);
        m.Date = std::string(data.c_str() + pos + 14);
        pos += 34;
        std::string text;
        if (!zstr(36, m.To) || !zstr(36, m.From) || !zstr(72, m.Subject) || !zstr(1 << 20, text))
            return p;
        size_t start = 0;
        // A final carriage return adds no empty line: "a\r\rb\r" gives "a", "" and "b".
        while (start < text.size()) {
            size_t cr = text.find('\r', start);
            if (cr == std::string::npos) cr = text.size();
            m.Lines.push_back(text.substr(start, cr - start));
            start = cr + 1;
        }
        p.Messages.push_back(m);
    }
    ok = true;
    return p;
}

}  // namespace testutil
