/*
 * Converts Fidonet addresses between text, plain records and TFidoAddr, and compares them. The
 * text-taking functions go through ParseAddr, which splits off the domain, walks the rest with a
 * small state machine over TAddrParser and finally fills the parts left out from a default
 * address. FormatAddr goes the other way and can shorten an address relative to another one. Its
 * alias lookup reads the global AddrAliases list, the only state shared between calls.
 */
#include "FidoAddr.h"

#include "FtnUtil.h"

namespace ftn {

std::vector<TAddrAlias> AddrAliases;

void ClearAddrAliases()
{
    while (!AddrAliases.empty()) AddrAliases.pop_back();
}

TFidoAddr TFidoAddr::CreateFromString(const std::string& text, const TFidoAddr* defaultAddr)
{
    TFidoAddr a;
    a.ParseAddr(text, false, defaultAddr);
    return a;
}

TFidoAddr TFidoAddr::CreateFromNumbers(int16_t zone, int16_t net, int16_t node, int16_t point,
                                       const TFidoAddr* defaultAddr)
{
    TFidoAddr a;
    // Only the zone falls back to the default; a net or node of 0 is kept as given.
    a.Zone = zone == 0 && defaultAddr ? defaultAddr->Zone : zone;
    a.Net = net;
    a.Node = node;
    a.Point = point;
    return a;
}

TFidoAddr TFidoAddr::CreateFromRec(const TFidoAddrRec& rec)
{
    TFidoAddr a;
    a.Zone = rec.Zone;
    a.Net = rec.Net;
    a.Node = rec.Node;
    a.Point = rec.Point;
    a.Domain = rec.Domain;
    return a;
}

TFidoAddrRec TFidoAddr::AsRec() const
{
    return {Zone, Net, Node, Point, Domain};
}

void TFidoAddr::Assign(const TFidoAddr* source)
{
    // A null source raises EAssertionFailed, unlike the defaultAddr pointers elsewhere, which may
    // be null.
    FTN_ASSERT(source != nullptr, "FidoAddr");
    Zone = source->Zone;
    Net = source->Net;
    Node = source->Node;
    Point = source->Point;
    Domain = source->Domain;
}

void TFidoAddr::SetAsString(const std::string& text, const TFidoAddr* defaultAddr)
{
    ParseAddr(text, false, defaultAddr);
}

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Holds a reference to the caller's string, which must outlive the parser. Peek does not check for
// the end, so callers test AtEnd first.
class TAddrParser {
public:
    TAddrParser(const std::string& s, bool wild) : s_(s), wild_(wild) {}

    bool AtEnd() const { return pos_ >= s_.size(); }
    char Peek() const { return s_[pos_]; }
    void SkipOne() { ++pos_; }

    int16_t Token()
    {
        if (!AtEnd() && s_[pos_] == '*') {
            if (!wild_) throw EAddrError(s_ + ": Wildcards not allowed here");
            ++pos_;
            return TFidoAddr::kWildcard;
        }
        const size_t start = pos_;
        while (!AtEnd() && IsDigit(s_[pos_])) ++pos_;
        // At least one digit is required, so a dangling separator as in "5020/" is refused here.
        if (pos_ == start) Invalid();
        // A run too long for 32 bits is a conversion error; the low 16 bits are kept.
        return static_cast<int16_t>(StrToInt(s_.substr(start, pos_ - start)));
    }

    [[noreturn]] void Invalid() const { throw EAddrError("Invalid address " + s_); }

private:
    const std::string& s_;
    bool wild_;
    size_t pos_ = 0;
};

}  // namespace

void TFidoAddr::ParseAddr(const std::string& text, bool allowWildcards,
                          const TFidoAddr* defaultAddr)
{
    Zone = Net = Node = kUnknown;
    Point = 0;
    // Empty text returns before the defaults are applied, so the parts stay unknown even when a
    // default address is given.
    if (text.empty()) return;

    std::string s = text;
    const size_t at = s.find('@');
    if (at != std::string::npos) {
        Domain = s.substr(at + 1, 255);
        s.erase(at);
        if (s.empty()) throw EAddrError("Invalid address ");
    }

    enum { stNet, stNode, stPoint, stDone } state = stDone;
    TAddrParser p(s, allowWildcards);
    // The string cannot be empty here: both empty cases have already returned or thrown.
    const char first = p.Peek();
    if (first == '.') {
        p.SkipOne();
        state = stPoint;
    } else if (first == '/') {
        p.SkipOne();
        state = stNode;
    } else if (first != '*' && !IsDigit(first)) {
        p.Invalid();
    } else {
        // The meaning of the first number depends on the separator after it: "1042" alone is a
        // node, "5020/1042" starts with a net and "2:5020/1042" with a zone.
        const int16_t t = p.Token();
        if (p.AtEnd()) {
            Node = t;
        } else {
            const char sep = p.Peek();
            if (sep == '.') {
                Node = t;
                state = stPoint;
            } else if (sep == '/') {
                Net = t;
                state = stNode;
            } else if (sep == ':') {
                Zone = t;
                state = stNet;
            } else {
                p.Invalid();
            }
            p.SkipOne();
        }
    }

    while (state != stDone) {
        switch (state) {
            case stNet:
                Net = p.Token();
                // A net must be followed by a node, so "2:5020" is invalid.
                if (p.AtEnd() || p.Peek() != '/') p.Invalid();
                p.SkipOne();
                state = stNode;
                break;
            case stNode:
                Node = p.Token();
                if (p.AtEnd()) {
                    state = stDone;
                    break;
                }
                if (p.Peek() != '.') p.Invalid();
                p.SkipOne();
                state = stPoint;
                break;
            case stPoint:
                Point = p.Token();
                if (!p.AtEnd()) p.Invalid();
                state = stDone;
                break;
            case stDone:
                break;
        }
    }

    // The zone is filled before the domain is considered, so an omitted zone also takes the
    // default's domain. With the default 2:5020/1042@fidonet, ".7" becomes 2:5020/1042.7@fidonet.
    // The point is not inherited.
    if (defaultAddr) {
        if (Zone == kUnknown) Zone = defaultAddr->Zone;
        if (Net == kUnknown) Net = defaultAddr->Net;
        if (Node == kUnknown) Node = defaultAddr->Node;
        if (Domain.empty() && defaultAddr->Zone == Zone) Domain = defaultAddr->Domain;
    }
}

std::string TFidoAddr::FormatAddr(TAddrFormat options, const TFidoAddr* relativeTo) const
{
    if (options & afAlias) {
        // The first matching entry wins, whatever its domain, and its text is returned without
        // regard to the other options.
        for (const TAddrAlias& a : AddrAliases)
            if (a.Zone == Zone && a.Net == Net && a.Node == Node && a.Point == Point) return a.Text;
    }
    if (Net == kUnknown || Node == kUnknown) return "";
    const TFidoAddr* def = relativeTo;
    const bool relative = (options & afRelative) && def;
    std::string r;
    if (Zone == kWildcard)
        r += "*:";
    else if (Zone == 0) {
    } else if (relative && Zone == def->Zone) {
    } else
        r += std::to_string(Zone) + ":";

    if (Net == kWildcard)
        r += "*";
    else if (relative && Zone == def->Zone && Net == def->Net) {
    } else
        r += std::to_string(Net);

    if (Node == kWildcard)
        r += "/*";
    else
        r += "/" + std::to_string(Node);

    if (Point == kWildcard)
        r += ".*";
    else if (Point != 0 || (options & afPoint))
        r += "." + std::to_string(Point);

    if ((options & afDomain) && !Domain.empty()) r += "@" + Domain;
    return r;
}

bool SameAddr(const TFidoAddr& a, const TFidoAddr& b)
{
    return a.Zone == b.Zone && a.Net == b.Net && a.Node == b.Node && a.Point == b.Point;
}

// Orders by zone, net, node, then point; the domain is ignored, so 0 agrees with SameAddr.
int CompareAddr(const TFidoAddr& a, const TFidoAddr& b)
{
    auto cmp = [](int16_t x, int16_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (int c = cmp(a.Zone, b.Zone)) return c;
    if (int c = cmp(a.Net, b.Net)) return c;
    if (int c = cmp(a.Node, b.Node)) return c;
    return cmp(a.Point, b.Point);
}

// Counts how many leading parts agree, ignoring points: 2:5020/1042 against 2:5020/7 gives 2. Text
// that is not a valid address, wildcards included, raises an error.
int AddrMatchLevel(const std::string& a, const std::string& b, const TFidoAddr* defaultAddr)
{
    if (a.empty()) return 0;
    const TFidoAddr x = TFidoAddr::CreateFromString(a, defaultAddr);
    const TFidoAddr y = TFidoAddr::CreateFromString(b, defaultAddr);
    if (x.Zone != y.Zone) return 0;
    if (x.Net != y.Net) return 1;
    if (x.Node != y.Node) return 2;
    return 3;
}

}  // namespace ftn
