// FTN addresses (zone:net/node.point@domain) and their text forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Exception.h"

namespace ftn {

class EAddrError : public Exception {
public:
    using Exception::Exception;
};

// Options of TFidoAddr::FormatAddr, as bits of one byte.
enum TAddrFormatOption : uint8_t { afDomain = 1, afAlias = 2, afRelative = 4, afPoint = 8 };
using TAddrFormat = uint8_t;

// The plain record form of an address.
struct TFidoAddrRec {
    int16_t Zone = 0;
    int16_t Net = 0;
    int16_t Node = 0;
    int16_t Point = 0;
    std::string Domain;
};

class TFidoAddr {
public:
    // -1: the part is unknown; -2: the wildcard "*".
    static constexpr int16_t kUnknown = -1;
    static constexpr int16_t kWildcard = -2;

    int16_t Zone = 0;
    int16_t Net = 0;
    int16_t Node = 0;
    int16_t Point = 0;
    std::string Domain;

    // Zone, net, node and point 0; no domain.
    TFidoAddr() = default;
    // Parses the text, completing a short form from `defaultAddr` (may be null), wildcards not
    // allowed. Raises EAddrError.
    static TFidoAddr CreateFromString(const std::string& text, const TFidoAddr* defaultAddr);
    // A zone of 0 becomes the zone of `defaultAddr` when one is given.
    static TFidoAddr CreateFromNumbers(int16_t zone, int16_t net, int16_t node, int16_t point,
                                       const TFidoAddr* defaultAddr);
    static TFidoAddr CreateFromRec(const TFidoAddrRec& rec);
    TFidoAddrRec AsRec() const;

    void Assign(const TFidoAddr* source);  // a missing source is an assertion failure
    void Assign(const TFidoAddr& source) { Assign(&source); }

    // Fills the fields from `text`; raises EAddrError "Invalid address " + text or
    // text + ": Wildcards not allowed here". `defaultAddr` may be null.
    void ParseAddr(const std::string& text, bool allowWildcards, const TFidoAddr* defaultAddr);

    std::string AsString() const { return FormatAddr(0); }
    // ParseAddr(text, false, defaultAddr)
    void SetAsString(const std::string& text, const TFidoAddr* defaultAddr);
    // afRelative leaves out the zone (and the net) that the address shares with `relativeTo`;
    // without one it changes nothing.
    std::string FormatAddr(TAddrFormat options, const TFidoAddr* relativeTo = nullptr) const;
};

struct TAddrAlias {
    int16_t Zone, Net, Node, Point;
    std::string Text;
};
// Display texts that FormatAddr with afAlias shows in place of an address.
extern std::vector<TAddrAlias> AddrAliases;
void ClearAddrAliases();

// True when zone, net, node and point are equal; the domain is not compared.
bool SameAddr(const TFidoAddr& a, const TFidoAddr& b);
// -1, 0 or 1 ordering by zone, net, node, point; the domain is not compared.
int CompareAddr(const TFidoAddr& a, const TFidoAddr& b);

// How closely two address texts agree, for choosing the AKA that answers an address: 0 when `a`
// is empty; otherwise both texts are read as addresses (completed from `defaultAddr`, which may
// be null) and the result is 0 when the zones differ, 1 when only the nets differ, 2 when only
// the nodes differ, 3 when zone, net and node agree. Raises EAddrError for a text that is no
// address.
int AddrMatchLevel(const std::string& a, const std::string& b, const TFidoAddr* defaultAddr);

}  // namespace ftn
