// Spelling: which lines and words are checked, the form a mixed-script word is checked in, and the
// checker over the system's dictionaries with a personal word list of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "SpellCheck.h"
#include "SpellWords.h"

using namespace kestro;

namespace {

// Puts the checked forms into one string so that a table row can state its expected words as plain
// text: "Hello" and "wrold" give "Hello|wrold", and no words give an empty string.
std::string Join(const std::vector<TSpellWord>& words)
{
    std::string out;
    for (const TSpellWord& w : words) {
        if (!out.empty()) out += '|';
        out += w.Text;
    }
    return out;
}

// One row of the splitting table. The line is UTF-16, as SpellWords takes it, while the expected
// forms are narrow strings like the Text of a found word. Name ends up in the test name, so it
// must be unique in the table and free of spaces and punctuation.
struct TWordsCase {
    const char* Name;
    std::u16string Line;
    TSpellScript Script;
    std::string Words;  // the checked forms, "|"-separated
};
// GoogleTest finds this overload through the argument's type and prints the row's name in place of
// its contents.
void PrintTo(const TWordsCase& row, std::ostream* os)
{
    *os << row.Name;
}

class SpellWordsSplit : public ::testing::TestWithParam<TWordsCase> {};

TEST_P(SpellWordsSplit, FindsTheWordsThatAreChecked)
{
    const TWordsCase& c = GetParam();
    EXPECT_EQ(Join(SpellWords(c.Line, c.Script)), c.Words);
}

constexpr TSpellScript L = TSpellScript::Latin;
constexpr TSpellScript C = TSpellScript::Cyrillic;

// Some rows combine rules. In "well-known e-mail" the hyphens split the words, then the single
// letter "e" is dropped, which leaves "well", "known" and "mail". A token with a digit or an
// underscore goes as a whole, so "abc123" does not yield "abc", and "2:5020/52@fidonet" does not
// yield "fidonet". All-capital words are passed over, but "Fido" is checked. A word of mixed
// scripts is reported in its repaired form, not as typed.
INSTANTIATE_TEST_SUITE_P(
    Lines, SpellWordsSplit,
    ::testing::Values(
        TWordsCase{"Plain", u"Hello, wrold!", L, "Hello|wrold"},
        TWordsCase{"ApostropheInside", u"don't 'quoted' it\u2019s", L, "don't|quoted|it\u2019s"},
        TWordsCase{"HyphenSplits", u"well-known e-mail", L, "well|known|mail"},
        TWordsCase{"DigitsAndUnderscores", u"abc123 x86 my_var ok", L, "ok"},
        TWordsCase{"Capitals", u"FIDO NET is USA Fido", L, "is|Fido"},
        TWordsCase{"OneLetter", u"I a b ok", L, "ok"},
        TWordsCase{"WebAndMail", u"see https://example.org/path www.fido.org user@host.ru ok", L,
                   "see|ok"},
        TWordsCase{"FtnAddress", u"node 2:5020/52.1 and 2:5020/52@fidonet", L, "node|and"},
        TWordsCase{"Cyrillic", u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440", C,
                   "\u041F\u0440\u0438\u0432\u0435\u0442|\u043C\u0438\u0440"},
        TWordsCase{"CyrillicCapitals", u"\u0421\u0421\u0421\u0420 \u0434\u0430", C, "\u0434\u0430"},
        // A word of the script the language does not write is a name or a term: not checked.
        TWordsCase{"ForeignScriptLeftOut", u"Linux \u044D\u0442\u043E Linux", C,
                   "\u044D\u0442\u043E"},
        TWordsCase{"ForeignScriptLeftOutLatin", u"hello \u043C\u0438\u0440", L, "hello"},
        // The typed replacement: "Нет" and "Привет" written with Latin H and p.
        TWordsCase{"ReplacedLettersCheckedAsCyrillic",
                   u"H\u0435\u0442 \u041F"
                   u"p\u0438\u0432\u0435\u0442",
                   C, "\u041D\u0435\u0442|\u041F\u0440\u0438\u0432\u0435\u0442"},
        TWordsCase{"CyrillicSlipInLatinWord", u"h\u0435llo", L, "hello"}),
    [](const ::testing::TestParamInfo<TWordsCase>& info) { return std::string(info.param.Name); });

// Start and Length count UTF-16 units of the original line, including what is skipped. "Hello"
// stands at 2 to 6, the unchecked Cyrillic word at 10 to 12, so "world" starts at 14. Counting
// UTF-8 bytes would give 17, because the three Cyrillic letters take six bytes.
TEST(SpellWords, PositionsAreThoseOfTheLine)
{
    const std::vector<TSpellWord> words = SpellWords(u"  Hello,  \u043C\u0438\u0440 world", L);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].Start, 2);
    EXPECT_EQ(words[0].Length, 5);
    EXPECT_EQ(words[1].Start, 14);
    EXPECT_EQ(words[1].Length, 5);
}

TEST(SpellWords, MixedWordWithoutLookalikesStaysMixed)
{
    // "д" has no Latin lookalike: the word keeps it and fails the check.
    EXPECT_EQ(SpellForm(u"h\u0434llo", L), u"h\u0434llo");
    // A word wholly in the other script is not converted, although some of its letters, such as
    // "e" and "o", have Cyrillic lookalikes.
    EXPECT_EQ(SpellForm(u"hello", C), u"hello");
}

// Quotes, kludges, SEEN-BY, tearlines and origins are left out of checking. The second list holds
// near misses that must still be checked.
TEST(SpellWords, LinesLeftAlone)
{
    for (const std::u16string line :
         {u" AB> quoted txet", u">x", u"1234567> x", u"\x01MSGID: 2:5020/1 1", u"SEEN-BY: 5020/1",
          u"---", u"--- Kestro", u" * Origin: Sume plase (2:5020/1)"})
        EXPECT_TRUE(IsUncheckedLine(line)) << std::string(line.begin(), line.end());
    // The limits against the first list: seven characters before ">" still make a quote, eight do
    // not; three dashes make a tearline, four do not; an origin counts only at the start of the
    // line.
    for (const std::u16string line : {u"plain text", u"12345678> x", u"----", u"a * Origin: x"})
        EXPECT_FALSE(IsUncheckedLine(line)) << std::string(line.begin(), line.end());
}

// The language part of the tag decides, with or without a country. It is compared as a whole:
// "rum" begins with "ru" but is Latin.
TEST(SpellWords, ScriptOfLanguageTag)
{
    EXPECT_EQ(ScriptOfLanguage("ru_RU"), C);
    EXPECT_EQ(ScriptOfLanguage("uk"), C);
    EXPECT_EQ(ScriptOfLanguage("en_US"), L);
    EXPECT_EQ(ScriptOfLanguage("de_DE"), L);
    EXPECT_EQ(ScriptOfLanguage("rum"), L);
}

// The directory name holds the process id and the test's name, so tests running side by side do
// not share a personal word list. The list file itself is not created here; the checker gets only
// its path.
class SpellChecker : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("kestro-spell-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        words_ = (dir_ / "Words.dic").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void RequireLanguage(TSpellChecker& checker, const std::string& tag)
    {
        if (!checker.HasLanguage(tag)) GTEST_SKIP() << "no dictionary " << tag << " installed";
        ASSERT_TRUE(checker.SetLanguage(tag));
    }

    std::filesystem::path dir_;
    std::string words_;
};

TEST_F(SpellChecker, ChecksAndSuggestsInTheChosenLanguage)
{
    TSpellChecker checker(words_);
    RequireLanguage(checker, "en_US");
    EXPECT_TRUE(checker.Check("hello"));
    EXPECT_FALSE(checker.Check("wrold"));
    const std::vector<std::string> s = checker.Suggest("wrold");
    // The list of suggestions is held to eight at most.
    EXPECT_LE(s.size(), 8u);
    // The position of "world" depends on the installed dictionary, so it is only looked for
    // somewhere in the list.
    EXPECT_NE(std::find(s.begin(), s.end(), "world"), s.end());

    // The same checker changes language here, without being built anew.
    RequireLanguage(checker, "ru_RU");
    EXPECT_TRUE(checker.Check("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"));  // привет
    // The same word with its last letter doubled, which makes it a misspelling.
    EXPECT_FALSE(checker.Check("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xD1\x82"));
}

TEST_F(SpellChecker, AddedWordsAreKeptInThePersonalListIgnoredOnesForTheRun)
{
    {
        // The inner scope ends this checker before the next one is built, so whatever the second
        // one knows must have come from the file.
        TSpellChecker checker(words_);
        RequireLanguage(checker, "en_US");
        // The word has to be unknown beforehand, or its acceptance after Add would show nothing.
        ASSERT_FALSE(checker.Check("Kestrofido"));
        checker.Add("Kestrofido");
        checker.Ignore("Qwzx");
        EXPECT_TRUE(checker.Check("Kestrofido"));
        EXPECT_TRUE(checker.Check("Qwzx"));
    }
    TSpellChecker again(words_);
    RequireLanguage(again, "en_US");
    EXPECT_TRUE(again.Check("Kestrofido"));
    // The ignored word was accepted by the first checker but did not outlive it.
    EXPECT_FALSE(again.Check("Qwzx"));
    std::ifstream in(words_);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("Kestrofido"), std::string::npos);
}

TEST_F(SpellChecker, MissingDictionaryAndNoneTurnCheckingOff)
{
    TSpellChecker checker(words_);
    // A failed choice leaves the checker inactive. It then accepts any word, even "wrold", and
    // suggests nothing, so no text gets marked for want of a dictionary.
    EXPECT_FALSE(checker.SetLanguage("xx_NOWHERE"));
    EXPECT_FALSE(checker.Active());
    EXPECT_TRUE(checker.Check("wrold"));
    EXPECT_TRUE(checker.Suggest("wrold").empty());
    // Choosing none succeeds, unlike a missing dictionary, though both leave the checker inactive.
    EXPECT_TRUE(checker.SetLanguage(kSpellNone));
    EXPECT_FALSE(checker.Active());
    // A locale yields a language only if a dictionary for it is installed, otherwise an empty
    // string. The encoding after the dot is cut off: "ru_RU.UTF-8" gives "ru_RU".
    EXPECT_EQ(checker.LanguageOfLocale("xx_NOWHERE.UTF-8"), "");
    EXPECT_EQ(checker.LanguageOfLocale("C"), "");
    // Dictionaries differ between systems, so these checks run only where this one is present.
    if (checker.HasLanguage("ru_RU")) {
        EXPECT_EQ(checker.LanguageOfLocale("ru_RU.UTF-8"), "ru_RU");
        const std::vector<std::string> tags = checker.Languages();
        EXPECT_NE(std::find(tags.begin(), tags.end(), "ru_RU"), tags.end());
    }
}

}  // namespace

namespace {

TEST(SpellLanguage, AreaThenProfileThenLocale)
{
    TSpellChecker checker;
    // The area's language wins over the other two. It is returned as given, whether or not its
    // dictionary is installed, so this check needs no guard.
    EXPECT_EQ(ChooseSpellLanguage("ru_RU", "en_US", checker, "de_DE.UTF-8"), "ru_RU");
    // "None" in the profile is a choice of its own and stops the search; only an empty string
    // passes on to the next source.
    EXPECT_EQ(ChooseSpellLanguage("", "None", checker, "en_US.UTF-8"), "None");
    // With both settings empty the locale decides, and one without a dictionary ends in "None",
    // not in an empty string.
    EXPECT_EQ(ChooseSpellLanguage("", "", checker, "xx_NOWHERE.UTF-8"), "None");
    if (checker.HasLanguage("en_US")) {
        EXPECT_EQ(ChooseSpellLanguage("", "", checker, "en_US.UTF-8"), "en_US");
    }
}

}  // namespace
