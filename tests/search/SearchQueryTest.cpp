// The query language: what each operator becomes, and the messages for bad input.
#include <gtest/gtest.h>

#include "FtnUtil.h"
#include "SearchQuery.h"

using namespace search;

namespace {

// Builds the expected date bounds with the ftn helpers, so a row can name a calendar day. A
// missing month or day counts as the first: since:2024-05 expects Day(2024, 5, 1) and before:2025
// expects Day(2025, 1, 1).
int64_t Day(int y, int m, int d)
{
    return ftn::DateTimeToUnix(ftn::EncodeDateTime(y, m, d));
}

// Rows fill this by position, so a field added or moved here means changing every row below.
struct TCase {
    const char* Text;
    // Excluded words join this expression when there is a plain word to subtract from: echo -spam
    // gives "echo" NOT "spam".
    const char* Match;
    // Used when no positive word exists, because NOT in FTS5 needs a left operand. So -spam
    // area:RU.* leaves Match empty and puts "spam" here.
    const char* Exclude;
    // Patterns are expected in upper case with * kept as a wildcard and an opening bracket wrapped
    // to stand for itself: su.[x] becomes SU.[[]X].
    std::vector<std::string> Areas, NotAreas;
    // Zero means the query sets no bound on that side.
    int64_t Since, Before;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of TCase.
// It makes a failing row show its query text.
void PrintTo(const TCase& row, std::ostream* os)
{
    *os << '"' << row.Text << '"';
}

class QueryParse : public testing::TestWithParam<TCase> {};

TEST_P(QueryParse, Translates)
{
    const TCase& c = GetParam();
    const TQuery q = ParseQuery(c.Text);
    EXPECT_EQ(q.Match, c.Match);
    EXPECT_EQ(q.Exclude, c.Exclude);
    EXPECT_EQ(q.Areas, c.Areas);
    EXPECT_EQ(q.NotAreas, c.NotAreas);
    EXPECT_EQ(q.Since, c.Since);
    EXPECT_EQ(q.Before, c.Before);
}

// The row with three OR terms fixes precedence: OR binds tighter than a blank, so modem is ANDed
// with the whole OR group.
INSTANTIATE_TEST_SUITE_P(
    Operators, QueryParse,
    testing::Values(
        TCase{"tosser", "\"tosser\"", "", {}, {}, 0, 0},
        TCase{"  squish   jam ", "(\"squish\" AND \"jam\")", "", {}, {}, 0, 0},
        TCase{"toss*", "\"toss\" *", "", {}, {}, 0, 0},
        TCase{"\"binkd config\"", "\"binkd config\"", "", {}, {}, 0, 0},
        TCase{"\"binkd con\"*", "\"binkd con\" *", "", {}, {}, 0, 0},
        // Words that are FTS5 operators or carry its syntax are plain words.
        TCase{"NOT or AND", "(\"NOT\" AND \"or\" AND \"AND\")", "", {}, {}, 0, 0},
        TCase{"to:Ivan OR to:\"Иван Петров\" OR sysop modem",
              "((recipient : \"Ivan\" OR recipient : \"Иван Петров\" OR \"sysop\") AND \"modem\")",
              "",
              {},
              {},
              0,
              0},
        TCase{"it's (x)", "(\"it's\" AND \"(x)\")", "", {}, {}, 0, 0},
        TCase{"echo -spam -\"buy now\"", "\"echo\" NOT \"spam\" NOT \"buy now\"", "", {}, {}, 0, 0},
        TCase{"-spam area:RU.*", "", "\"spam\"", {"RU.*"}, {}, 0, 0},
        TCase{"from:Ivan to:\"Anna Smirnova\" subj:mod*",
              "(sender : \"Ivan\" AND recipient : \"Anna Smirnova\" AND subject : \"mod\" *)",
              "",
              {},
              {},
              0,
              0},
        TCase{"From:2:5020/100", "sender : \"2:5020/100\"", "", {}, {}, 0, 0},
        TCase{"word -from:robot", "\"word\" NOT sender : \"robot\"", "", {}, {}, 0, 0},
        TCase{"area:ru.fido.* area:su.[x] -area:*.LOCAL",
              "",
              "",
              {"RU.FIDO.*", "SU.[[]X]"},
              {"*.LOCAL"},
              0,
              0},
        TCase{"since:2024-05-01 before:2025", "", "", {}, {}, Day(2024, 5, 1), Day(2025, 1, 1)},
        TCase{"since:2024-05", "", "", {}, {}, Day(2024, 5, 1), 0},
        // A field name nobody knows is part of a word; a lone dash is no word.
        TCase{"http://x - y", "(\"http://x\" AND \"y\")", "", {}, {}, 0, 0},
        TCase{"ёлка Café", "(\"ёлка\" AND \"Café\")", "", {}, {}, 0, 0}));

// Messages are compared in full, so rewording one in the parser means changing its row here.
TEST(QueryParse, BadInputIsNamed)
{
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"\"never closed", "Unclosed quote: \"never closed"},
        {"from:\"open", "Unclosed quote: \"open"},
        {"from:", "from: needs a word or a \"phrase\" after it"},
        {"word subj: x", "subj: needs a word or a \"phrase\" after it"},
        {"since:yesterday",
         "since: takes a date as YYYY-MM-DD, YYYY-MM or YYYY, not \"yesterday\""},
        {"before:2024-13-01",
         "before: takes a date as YYYY-MM-DD, YYYY-MM or YYYY, not \"2024-13-01\""},
        {"since:2025 before:2024", "before: must name a later day than since:"},
        {"-since:2024", "-since: cannot be excluded"},
        {"\"a\"b", "A blank must follow the closing quote of \"a\""},
        {"*", "A * stands only at the end of a word: *"},
        {"OR modem", "OR stands between two words"},
        {"modem OR", "OR stands between two words"},
        {"modem OR OR x", "OR stands between two words"},
        {"modem OR -spam", "OR stands between two words"},
        {"wo*rd*", "A * stands only at the end of a word: wo*rd*"},
        {"\"--\"", "\"--\" holds no word to search for"},
        {"   ",
         "Nothing to search for: type words, \"phrases\", from:, to:, subj:, area:, since: "
         "or before:"},
        {"- --",
         "Nothing to search for: type words, \"phrases\", from:, to:, subj:, area:, since: "
         "or before:"},
    };
    // Both failure macros are non-fatal, so one bad row does not hide the rows after it.
    for (const auto& c : cases) {
        try {
            // The result is dropped because only the throw matters; reaching the next line means
            // the bad query was accepted.
            ParseQuery(c.Text);
            ADD_FAILURE() << "no error for " << c.Text;
        } catch (const EQueryError& e) {
            // The std::string makes this compare characters, not pointers. The query text is
            // streamed because all rows share this line.
            EXPECT_EQ(std::string(e.what()), c.Message) << c.Text;
        }
    }
}

}  // namespace
