/*
 * Exercises the parsing, formatting, comparing and matching of node addresses, and a list that
 * holds them. The parse and match tests are tables whose rows run one by one through a shared
 * body; the other tests are direct checks, some of which rely on what an earlier parse left in the
 * same object. Alias entries live outside the tests, so the one that adds an entry clears the
 * table at its end.
 */
#include <gtest/gtest.h>

#include "AddrList.h"
#include "FidoAddr.h"

using namespace ftn;

namespace {

struct TParseCase {
    const char* Text;
    const char* Default;  // "" for none
    // -1 marks a part that neither the text nor the default gives; a missing point is 0.
    int Zone, Net, Node, Point;
    const char* Domain;
    const char* Formatted;  // AsString
};
// GoogleTest finds this through the namespace of the row type. PrintToString puts quotes around
// the text, so the row with an empty text still shows.
void PrintTo(const TParseCase& row, std::ostream* os)
{
    *os << ::testing::PrintToString(row.Text);
}

class AddrParse : public ::testing::TestWithParam<TParseCase> {};

TEST_P(AddrParse, ParsesAndFormats)
{
    const TParseCase& c = GetParam();
    TFidoAddr def;
    if (*c.Default) def.ParseAddr(c.Default, false, nullptr);
    TFidoAddr a;
    a.ParseAddr(c.Text, false, *c.Default ? &def : nullptr);
    EXPECT_EQ(a.Zone, c.Zone);
    EXPECT_EQ(a.Net, c.Net);
    EXPECT_EQ(a.Node, c.Node);
    EXPECT_EQ(a.Point, c.Point);
    EXPECT_EQ(a.Domain, c.Domain);
    EXPECT_EQ(a.AsString(), c.Formatted);
}

// A default fills in only what is missing on the left, so ".7" becomes 2:5020/100.7, while "200"
// gets point 0. An empty text takes nothing from it. Its domain is taken over only for the same
// zone: 2:1/101 gets fidonet, 21:1/101 none. Numbers are cut to 16 bits: 99999 - 131072 = -31073.
INSTANTIATE_TEST_SUITE_P(
    Forms, AddrParse,
    ::testing::Values(
        TParseCase{"200", "2:5020/100", 2, 5020, 200, 0, "", "2:5020/200"},
        TParseCase{"/300.4", "2:5020/100", 2, 5020, 300, 4, "", "2:5020/300.4"},
        TParseCase{".7", "2:5020/100", 2, 5020, 100, 7, "", "2:5020/100.7"},
        TParseCase{"21:1/101", "2:5020/100@fidonet", 21, 1, 101, 0, "", "21:1/101"},
        TParseCase{"2:1/101", "2:5020/100@fidonet", 2, 1, 101, 0, "fidonet", "2:1/101"},
        TParseCase{"2:5020/100.5@fidonet", "", 2, 5020, 100, 5, "fidonet", "2:5020/100.5"},
        TParseCase{"2:5020/100.0", "", 2, 5020, 100, 0, "", "2:5020/100"},
        TParseCase{"0:5020/100", "", 0, 5020, 100, 0, "", "5020/100"},
        TParseCase{"5020/100", "", -1, 5020, 100, 0, "", "-1:5020/100"},
        TParseCase{"", "2:5020/100", -1, -1, -1, 0, "", ""},
        TParseCase{"99999/1", "", -1, static_cast<int16_t>(99999), 1, 0, "", "-1:-31073/1"}));

TEST(Addr, ErrorsQuoteTheTextWithoutDomain)
{
    struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"2:5020", "Invalid address 2:5020"},
        {"5020/100.", "Invalid address 5020/100."},
        {"2:5020/100x", "Invalid address 2:5020/100x"},
        {"abc", "Invalid address abc"},
        {"@fidonet", "Invalid address "},
        {"2:*/*@net", "2:*/*: Wildcards not allowed here"},
        {"2:5020/100@x@y", "Invalid address 2:5020/100"},
    };
    for (const auto& c : cases) {
        TFidoAddr a;
        try {
            a.ParseAddr(c.Text, false, nullptr);
            // The text with two @ may be accepted or refused, and its message counts only if it is
            // refused; the other rows must throw.
            if (std::string(c.Text) != "2:5020/100@x@y") ADD_FAILURE() << c.Text << " was accepted";
        } catch (const EAddrError& e) {
            EXPECT_STREQ(e.what(), c.Error) << c.Text;
        }
    }
}

TEST(Addr, WildcardsAndOptions)
{
    TFidoAddr a;
    a.ParseAddr("2:*/*@net", true, nullptr);
    EXPECT_EQ(a.Zone, 2);
    EXPECT_EQ(a.Net, TFidoAddr::kWildcard);
    EXPECT_EQ(a.Node, TFidoAddr::kWildcard);
    EXPECT_EQ(a.AsString(), "2:*/*");

    a.ParseAddr("2:5020/100.5@fidonet", false, nullptr);
    EXPECT_EQ(a.FormatAddr(afDomain), "2:5020/100.5@fidonet");
    // Has to follow the parse above on the same object, which stored the domain checked here.
    a.ParseAddr("2:5020/100", false, nullptr);
    EXPECT_EQ(a.Domain, "fidonet") << "parsing keeps a domain the text does not give";
    EXPECT_EQ(a.FormatAddr(afPoint), "2:5020/100.0");

    const TFidoAddr def = TFidoAddr::CreateFromNumbers(2, 5020, 100, 0, nullptr);
    const TFidoAddr point = TFidoAddr::CreateFromNumbers(2, 5020, 200, 3, nullptr);
    // The relative form drops the leading parts shared with def: zone and net here, only the zone
    // for net 5030.
    EXPECT_EQ(point.FormatAddr(afRelative, &def), "/200.3");
    EXPECT_EQ(point.FormatAddr(afRelative), "2:5020/200.3") << "relative to nothing";
    EXPECT_EQ(TFidoAddr::CreateFromNumbers(2, 5030, 1, 0, nullptr).FormatAddr(afRelative, &def),
              "5030/1");
    // Zone 0 takes the zone of the default, and stays 0 without one.
    EXPECT_EQ(TFidoAddr::CreateFromNumbers(0, 5030, 1, 0, &def).Zone, 2);
    EXPECT_EQ(TFidoAddr::CreateFromNumbers(0, 5030, 1, 0, nullptr).Zone, 0);
    EXPECT_EQ(TFidoAddr::CreateFromString("/7", &def).AsString(), "2:5020/7");
    AddrAliases.push_back({2, 5020, 200, 3, "My point"});
    EXPECT_EQ(point.FormatAddr(afAlias), "My point");
    ClearAddrAliases();
}

TEST(Addr, CompareAndSame)
{
    auto A = [](const char* s) {
        TFidoAddr a;
        a.ParseAddr(s, false, nullptr);
        return a;
    };
    EXPECT_EQ(CompareAddr(A("1:1/1"), A("2:1/1")), -1);
    // The point decides last, with none counting as 0, and the domain is not compared.
    EXPECT_EQ(CompareAddr(A("2:1/1"), A("2:1/1.1")), -1);
    EXPECT_EQ(CompareAddr(A("2:1/1.1"), A("2:1/1")), 1);
    EXPECT_EQ(CompareAddr(A("2:1/1@a"), A("2:1/1@b")), 0);
    EXPECT_TRUE(SameAddr(A("2:1/1@a"), A("2:1/1@b")));
    EXPECT_FALSE(SameAddr(A("2:1/1"), A("2:1/1.1")));
}

TEST(AddrList, IndexesAndBounds)
{
    TAddrList list;
    TFidoAddr a = TFidoAddr::CreateFromNumbers(2, 5020, 100, 0, nullptr);
    a.Domain = "fidonet";
    EXPECT_EQ(list.AddWithData(&a, 7), 0);
    EXPECT_EQ(list.Add(&a), 1);
    EXPECT_EQ(list.GetAddr(0)->Data, 7);
    EXPECT_EQ(list.GetAddr(0)->Domain, "fidonet");
    // With two entries, 0 and 1 are valid; -1 and 2 lie just outside.
    for (int bad : {-1, 2}) {
        try {
            list.GetAddr(bad);
            ADD_FAILURE();
        } catch (const EAddrListError& e) {
            EXPECT_STREQ(e.what(), "TAddrList.GetAddr: index out of bounds");
        }
    }
    EXPECT_THROW(list.Add(nullptr), EAssertionFailed);
}

// How closely two address texts agree, for the choice of the answering AKA.
struct TMatchRow {
    const char* Name;
    const char* A;
    const char* B;
    // Counts zone, net and node up to the first difference: 1:5020/100 against 2:5020/100 gives 0
    // although net and node agree.
    int Level;
};
void PrintTo(const TMatchRow& row, std::ostream* os)
{
    *os << row.Name;
}

class AddrMatchLevelTest : public ::testing::TestWithParam<TMatchRow> {};

TEST_P(AddrMatchLevelTest, ComparesZoneNetAndNode)
{
    // Completes short texts, so "/100" reads as 2:5020/100. An empty text is not completed: in
    // EmptyFirst it would otherwise equal this default and give 3.
    const TFidoAddr def = TFidoAddr::CreateFromNumbers(2, 5020, 100, 0, nullptr);
    EXPECT_EQ(AddrMatchLevel(GetParam().A, GetParam().B, &def), GetParam().Level);
}

INSTANTIATE_TEST_SUITE_P(
    FidoAddr, AddrMatchLevelTest,
    ::testing::Values(TMatchRow{"OtherNode", "2:5020/100", "2:5020/200.1", 2},
                      TMatchRow{"SameNodeOtherPoint", "2:5020/100", "2:5020/100.7", 3},
                      TMatchRow{"OtherNet", "2:5020/100", "2:463/100", 1},
                      TMatchRow{"OtherZone", "2:5020/100", "1:5020/100", 0},
                      TMatchRow{"EmptyFirst", "", "2:5020/100", 0},
                      TMatchRow{"DomainsIgnored", "2:5020/100@fidonet", "2:5020/100@othernet", 3},
                      TMatchRow{"ShortFormCompleted", "2:5020/100.1", "/100", 3},
                      TMatchRow{"EmptySecondMatchesNothing", "2:5020/300", "", 0}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
