// Each message in its own character set: the CHRS kludge chooses the set a message is read in,
// new messages are written in the area's set with their kludge, and what cannot be decoded is
// written back as it was stored. One typed suite over every storage format.
#include <gtest/gtest.h>

#include <algorithm>

#include "JamCheck.h"
#include "MsgBase.h"
#include "TestUtil.h"

using namespace ftn;
using testutil::TTempDir;

namespace {

// The four format types pair a storage style with the path it is opened by. Path returns the
// directory itself for FTS-1 and Opus, and a base name without extension inside it for Squish and
// JAM. It takes the directory as an argument so that a test can keep a second base elsewhere.
struct TFts1Format {
    static constexpr TMsgBaseStyle Style = msFTS1;
    static std::string Path(const TTempDir& dir) { return dir.Path; }
};
struct TOpusFormat {
    static constexpr TMsgBaseStyle Style = msOpus;
    static std::string Path(const TTempDir& dir) { return dir.Path; }
};
struct TSquishFormat {
    static constexpr TMsgBaseStyle Style = msSquish;
    static std::string Path(const TTempDir& dir) { return dir / "area"; }
};
struct TJamFormat {
    static constexpr TMsgBaseStyle Style = msJAM;
    static std::string Path(const TTempDir& dir) { return dir / "area"; }
};

// Throws on an unknown name, so a misspelt set fails the test with its name instead of handing a
// null page to the caller.
const TCodePage& Set(const char* name)
{
    const TCodePage* page = TCodePage::Find(name);
    if (!page) throw std::runtime_error(std::string("no set ") + name);
    return *page;
}

// A message as stored: names, subject and lines in the bytes of `set` (nullptr: as given).
struct TStored {
    const TCodePage* Set;
    std::string From, Subject;
    TStringList Lines;
};

// F is one of the format types above. The typed tests derive from a base that depends on it, which
// is why they reach its members through this->. Googletest builds a new fixture object for each
// test, so every test starts with its own directory and its messages count from 1.
template <class F>
class MsgBaseCharset : public ::testing::Test {
protected:
    // Applied to each base before Open. Settings that differ between tests, such as the code page
    // or UTF-8 writing, are added by the caller afterwards.
    void Configure(TMsgBase& b, const TTempDir& where) const
    {
        b.SetStyle(F::Style);
        b.SetPathName(F::Path(where));
        b.SetAreaStyle(asEcho);
    }
    // Stores the bytes as they are, the way another program wrote them.
    void StoreRaw(const TStored& s)
    {
        TMsgBase raw;
        Configure(raw, dir);
        // Without this the base would convert the text again on writing, and the bytes encoded
        // below would not reach the file unchanged.
        raw.SetOEMConvert(false);
        raw.Open();
        TMailMsg* m = raw.NewMsg();
        // A null Set passes the string through untouched, which is how a test stores bytes that
        // are valid in no set. ToName skips this step because "All" is plain ASCII.
        const auto enc = [&](const std::string& t) { return s.Set ? s.Set->FromUtf8(t) : t; };
        m->FromName = enc(s.From);
        m->ToName = "All";
        m->Subject = enc(s.Subject);
        m->FromAddr = TFidoAddr::CreateFromString("2:5020/100", nullptr);
        for (const std::string& l : s.Lines) m->Lines.push_back(enc(l));
        raw.WriteMsg();
    }
    // The stored bytes of message n.
    TStored ReadRaw(int n, const TTempDir& where)
    {
        TMsgBase raw;
        Configure(raw, where);
        raw.SetOEMConvert(false);
        raw.Open();
        TMailMsg* m = raw.GotoMsg(n);
        // The strings are already stored bytes, so Set is null. They are copied into the result
        // and stay valid after raw is destroyed.
        return {nullptr, m->FromName, m->Subject, m->GetLines()};
    }
    // Counts the lines that begin with prefix; rfind with position 0 tries the start of the line
    // only. A shorter prefix therefore catches more: "\x01CHRS" also counts a CHRS line with an
    // unexpected value.
    static int Count(const TStringList& lines, const std::string& prefix)
    {
        int n = 0;
        for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    TTempDir dir;
};

using Formats = ::testing::Types<TFts1Format, TOpusFormat, TSquishFormat, TJamFormat>;
TYPED_TEST_SUITE(MsgBaseCharset, Formats);

TYPED_TEST(MsgBaseCharset, ReadsEachMessageInTheSetItsKludgeNames)
{
    const TCodePage& cp1251 = Set("CP1251");
    // The order of these calls fixes the message numbers 1 to 5 that the table below relies on.
    // The kludge literals are split after "\x01" because a hex escape takes every hex digit that
    // follows: "\x01CHRS" would start with the single byte 0x1C and lose its C.
    this->StoreRaw({&Set("CP866"),
                    "Иван Петров",
                    "Привет из Москвы",
                    {"\x01"
                     "CHRS: CP866 2",
                     "Съешь же ещё этих булок."}});
    // The text is encoded in CP437 while the kludge says IBMPC, a name whose meaning is a setting
    // of the base. The first pass expects CP437 without setting it; the later check switches it to
    // CP866.
    this->StoreRaw({&Set("CP437"),
                    "Jürgen Müller",
                    "Grüße",
                    {"\x01"
                     "CHRS: IBMPC 2",
                     "Grüße aus Zürich, ½ ± ß"}});
    this->StoreRaw({&Set("LATIN-1"),
                    "François Læticia",
                    "Ça va?",
                    {"\x01"
                     "CHARSET: LATIN-1",
                     "Café crème, naïve"}});
    this->StoreRaw({&TCodePage::Utf8(),
                    "Ёжик Jürgen",
                    "Привет café ✓",
                    {"\x01"
                     "CHRS: UTF-8 4",
                     "Ёлка ✓ 🐞 €"}});
    // No kludge here, so only the area's set can make this message readable.
    this->StoreRaw({&cp1251, "Дмитрий", "Без кодировки", {"Текст в CP1251"}});

    TMsgBase base;
    this->Configure(base, this->dir);
    base.SetCodePage(cp1251);  // the area's set, for the message without a kludge
    base.Open();
    struct {
        const char* Set;
        const char* From;
        const char* Subject;
        const char* Text;
    } want[] = {
        {"CP866", "Иван Петров", "Привет из Москвы", "Съешь же ещё этих булок."},
        {"CP437", "Jürgen Müller", "Grüße", "Grüße aus Zürich, ½ ± ß"},
        {"LATIN-1", "François Læticia", "Ça va?", "Café crème, naïve"},
        {"UTF-8", "Ёжик Jürgen", "Привет café ✓", "Ёлка ✓ 🐞 €"},
        {"CP1251", "Дмитрий", "Без кодировки", "Текст в CP1251"},
    };
    for (int n = 1; n <= 5; ++n) {
        const auto& w = want[n - 1];
        TMailMsg* m = base.GotoMsg(n);
        EXPECT_EQ(m->FromName, w.From) << w.Set;
        EXPECT_EQ(m->Subject, w.Subject) << w.Set;
        TStringList text;
        m->GetText(&text, false);
        // Stops the test before text[0] would index an empty list.
        ASSERT_FALSE(text.empty()) << w.Set;
        EXPECT_EQ(text[0], w.Text) << w.Set;
        EXPECT_STREQ(m->Charset->Name(), w.Set);
    }

    // IBMPC on CP866 text, as Russian nets write it.
    base.SetIbmPcCodePage(Set("CP866"));
    // The expected value is the wrong reading on purpose: "ü" is byte 0x81 in CP437, and 0x81 is
    // "Б" in CP866, so the name comes out as "JБrgen MБller". The new setting applies to the next
    // GotoMsg without reopening the base.
    EXPECT_EQ(base.GotoMsg(2)->FromName,
              Set("CP866").ToUtf8(Set("CP437").FromUtf8("Jürgen Müller")));
    // A forced set reads every message with it.
    base.SetIbmPcCodePage(TCodePage::Cp437());
    base.SetAutoCharset(false);
    // Message 1 holds CP866 bytes now read as CP1251: "И" is stored as 0x88 and shows as "€".
    // Message 5 was stored in CP1251, so it reads correctly either way.
    EXPECT_EQ(base.GotoMsg(1)->FromName, cp1251.ToUtf8(Set("CP866").FromUtf8("Иван Петров")));
    EXPECT_EQ(base.GotoMsg(5)->FromName, "Дмитрий");
}

TYPED_TEST(MsgBaseCharset, KeepsUndecodableBytesWhenRewrittenUnchanged)
{
    // Each string breaks UTF-8 differently: 0xFF and 0xFE occur in no sequence, 0xE9 and 0xC3 lack
    // their continuation bytes, and ED A0 80 encodes a surrogate. The checks below expect one
    // U+FFFD for each of the first four bytes and three for the surrogate.
    const std::string from = "Bad \xFF\xFE name", subject = "caf\xE9 au lait",
                      line = "x \xC3( y \xED\xA0\x80";
    // CP1251 words under a UTF-8 kludge: different bytes, the same four U+FFFD each.
    const std::string vasya = "\xC2\xE0\xF1\xFF", petya = "\xCF\xE5\xF2\xFF";
    this->StoreRaw({nullptr,
                    from,
                    subject,
                    {"\x01"
                     "CHRS: UTF-8 4",
                     line, vasya, "fine Ёлка", petya}});
    // CP1252 assigns no character to 0x81 or 0x8D, so a single-byte set can have undecodable bytes
    // too.
    this->StoreRaw({nullptr,
                    "Odd \x81 byte",
                    "plain",
                    {"\x01"
                     "CHRS: CP1252 2",
                     "\x8D"}});
    TMsgBase base;
    this->Configure(base, this->dir);
    base.Open();
    TMailMsg* m = base.GotoMsg(1);
    EXPECT_EQ(m->FromName, "Bad \xEF\xBF\xBD\xEF\xBF\xBD name");
    EXPECT_EQ(m->Subject, "caf\xEF\xBF\xBD au lait");
    EXPECT_EQ(this->Count(m->GetLines(), "x \xEF\xBF\xBD( y \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"),
              1);
    EXPECT_EQ(m->LostCharacters(), "") << "what is written back as stored is not lost";
    // The reader marks it read.
    m->SetTimesRead(1);
    m->Attr.Include(maReceived);
    base.WriteMsg();
    base.GotoMsg(2)->SetTimesRead(1);
    base.WriteMsg();

    // ReadRaw opens a second object on the same files while base is still open, so it sees only
    // what WriteMsg has already put there.
    const TStored s1 = this->ReadRaw(1, this->dir);
    EXPECT_EQ(s1.From, from);
    EXPECT_EQ(s1.Subject, subject);
    EXPECT_EQ(this->Count(s1.Lines, line), 1);
    EXPECT_EQ(this->Count(s1.Lines, "fine Ёлка"), 1);
    // Gives the index of the line, or the number of lines when it is absent. An absent vasya fails
    // the first comparison below; an absent petya could pass it, so the second one checks that
    // petya was found.
    const auto at = [&](const std::string& l) {
        return std::find(s1.Lines.begin(), s1.Lines.end(), l) - s1.Lines.begin();
    };
    EXPECT_LT(at(vasya), at(petya)) << "each in its place";
    EXPECT_LT(at(petya), static_cast<long>(s1.Lines.size()));
    const TStored s2 = this->ReadRaw(2, this->dir);
    EXPECT_EQ(s2.From, "Odd \x81 byte");
    EXPECT_EQ(s2.Lines.back(), "\x8D");
    EXPECT_EQ(this->Count(s1.Lines,
                          "\x01"
                          "CHRS:"),
              1)
        << "a rewrite adds no kludge";

    // Edited, the text is written in the message's set.
    m = base.GotoMsg(1);
    // This differs from the subject as read, so the old 0xE9 must not come back. U+FFFD is now an
    // ordinary character and is stored as its three UTF-8 bytes.
    m->Subject = "caf\xEF\xBF\xBD";
    base.WriteMsg();
    EXPECT_EQ(this->ReadRaw(1, this->dir).Subject, "caf\xEF\xBF\xBD");
}

TYPED_TEST(MsgBaseCharset, WritesNewMessagesInTheAreaSetWithItsKludge)
{
    // The last entry keeps CP866 as the area's set but turns on UTF-8 writing, which must win:
    // "✓", "ü" and "🐞" do not exist in CP866.
    struct {
        const char* Set;
        bool Utf8;
        const char* Name;
        const char* Text;
    } posts[] = {
        {"CP866", false, "Иван Петров", "Съешь же ещё"}, {"CP437", false, "Jürgen Groß", "½ ± ░▒▓"},
        {"LATIN-1", false, "François", "naïve café"},    {"KOI8-U", false, "Євген Їжак", "Ґанок"},
        {"CP866", true, "Ёжик ✓ Jürgen", "🐞 €"},
    };
    for (const auto& p : posts) {
        // A new object for each post, all on one directory, so the base ends up with five messages
        // in five sets and message n matches posts[n - 1].
        TMsgBase base;
        this->Configure(base, this->dir);
        base.SetCodePage(Set(p.Set));
        base.SetWriteUtf8(p.Utf8);
        base.Open();
        TMailMsg* m = base.NewMsg();
        m->FromName = p.Name;
        m->ToName = "All";
        m->Subject = p.Text;
        m->FromAddr = TFidoAddr::CreateFromString("2:5020/100", nullptr);
        m->Lines = {p.Text, " * Origin: here (2:5020/100)"};
        EXPECT_EQ(m->LostCharacters(), "") << p.Set;
        base.WriteMsg();
    }
    TMsgBase reader;  // another area set; every message names its own
    this->Configure(reader, this->dir);
    reader.SetCodePage(Set("CP1252"));
    reader.Open();
    for (int n = 1; n <= 5; ++n) {
        const auto& p = posts[n - 1];
        const TCodePage& set = p.Utf8 ? TCodePage::Utf8() : Set(p.Set);
        const TStored s = this->ReadRaw(n, this->dir);
        EXPECT_EQ(s.From, set.FromUtf8(p.Name)) << set.Name();
        EXPECT_EQ(s.Subject, set.FromUtf8(p.Text)) << set.Name();
        EXPECT_EQ(this->Count(s.Lines,
                              "\x01"
                              "CHRS: " +
                                  CharsetKludgeValue(set)),
                  1)
            << set.Name();
        // The check above wants the exact value once; this shorter prefix would also count a
        // second kludge naming another set.
        EXPECT_EQ(this->Count(s.Lines,
                              "\x01"
                              "CHRS"),
                  1)
            << set.Name();
        TMailMsg* m = reader.GotoMsg(n);
        EXPECT_EQ(m->FromName, p.Name);
        // The text was followed only by the origin line, so it is next to last however many kludge
        // lines stand before it.
        EXPECT_EQ(m->GetLines().at(m->GetLines().size() - 2), p.Text);
    }
    if constexpr (TypeParam::Style == msJAM) {
        // JamCheck wants the path without extension, which is what Path returns for JAM, and
        // answers with an empty string when it finds no fault.
        EXPECT_EQ(testutil::JamCheck(TypeParam::Path(this->dir)), "");
    }
}

TYPED_TEST(MsgBaseCharset, CutsUtf8FieldsAtACharacterBoundary)
{
    TMsgBase base;
    this->Configure(base, this->dir);
    base.SetWriteUtf8(true);
    base.Open();
    TMailMsg* m = base.NewMsg();
    // n counts letters, not bytes; each Cyrillic letter used here takes two bytes in UTF-8.
    const auto repeat = [](const char* letter, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += letter;
        return s;
    };
    m->FromName = repeat("Ж", 19);      // 38 bytes
    m->ToName = "A" + repeat("Я", 18);  // 37 bytes
    m->Subject = repeat("ё", 37);       // 74 bytes
    m->Lines = {"text"};
    base.WriteMsg();
    const TStored s = this->ReadRaw(1, this->dir);
    // 18 letters fill 36 bytes exactly. ToName starts with a one-byte "A", so 17 letters end at
    // byte 35 and the next would end at 37; a plain cut at 36 would leave half a letter. The
    // subject keeps 36 letters in 72 bytes.
    EXPECT_EQ(s.From, repeat("Ж", 18));
    EXPECT_EQ(this->ReadRaw(1, this->dir).Subject.size(), 72u);
    base.Close();
    base.Open();
    m = base.GotoMsg(1);
    EXPECT_EQ(m->FromName, repeat("Ж", 18));
    EXPECT_EQ(m->ToName, "A" + repeat("Я", 17));
    EXPECT_EQ(Utf8Length(m->Subject), 36u);
}

TYPED_TEST(MsgBaseCharset, CopiesAndRepliesAcrossSets)
{
    TMsgBase source;
    this->Configure(source, this->dir);
    source.Open();  // CP866, the default
    TMailMsg* o = source.NewMsg();
    o->FromName = "Иван Петров";
    o->ToName = "All";
    o->Subject = "Привет";
    o->FromAddr = TFidoAddr::CreateFromString("2:5020/100", nullptr);
    o->Lines = {"Съешь же ещё этих булок.", " * Origin: Москва (2:5020/100)"};
    source.WriteMsg();
    o = source.GotoMsg(1);
    const std::string msgid = o->GetKludge("MSGID");
    // An empty MSGID would make the REPLY comparison at the end prove nothing. The test never sets
    // one, so it has to come from writing the message.
    ASSERT_FALSE(msgid.empty());
    TStringList text;
    o->GetText(&text, false);

    TTempDir other;
    TMsgBase target;
    this->Configure(target, other);
    target.SetCodePage(Set("LATIN-1"));
    target.SetWriteUtf8(true);
    target.Open();
    // A copy: converted, and its kludge follows the set it is written in.
    o->CopyTo(target.NewMsg());
    target.WriteMsg();
    // A reply carries the quote and the REPLY value as characters.
    TMailMsg* r = target.NewMsg();
    r->FromName = "Jürgen";
    r->ToName = o->FromName;
    r->Subject = "Re: " + o->Subject;
    r->FromAddr = TFidoAddr::CreateFromString("2:5020/200", nullptr);
    // "\x01REPLY" needs no split literal, since R is not a hex digit and ends the escape.
    r->Lines = {"\x01REPLY: " + msgid, " ИП> " + text.at(0), "", "Grüße"};
    target.WriteMsg();

    const TStored copy = this->ReadRaw(1, other);
    EXPECT_EQ(copy.From, "Иван Петров") << "stored as UTF-8";
    EXPECT_EQ(this->Count(copy.Lines,
                          "\x01"
                          "CHRS: UTF-8 4"),
              1);
    EXPECT_EQ(this->Count(copy.Lines,
                          "\x01"
                          "CHRS"),
              1)
        << "the CP866 kludge is gone";
    const TStored reply = this->ReadRaw(2, other);
    EXPECT_EQ(reply.From, "Jürgen");
    EXPECT_EQ(reply.Subject, "Re: Привет");
    EXPECT_EQ(this->Count(reply.Lines, " ИП> Съешь же ещё этих булок."), 1);
    EXPECT_EQ(this->Count(reply.Lines,
                          "\x01"
                          "CHRS: UTF-8 4"),
              1);

    target.Close();
    target.SetWriteUtf8(false);
    // New text would now go out in LATIN-1, yet message 2 must still be read as UTF-8, because its
    // own kludge decides.
    target.Open();
    r = target.GotoMsg(2);
    EXPECT_EQ(r->GetKludge("REPLY"), msgid);
    EXPECT_EQ(r->ToName, "Иван Петров");
    // Written into the area's own set, Cyrillic would be lost; the writer says so first.
    TMailMsg* n = target.NewMsg();
    n->Subject = "Re: Привет";
    n->Lines = {"Grüße €", " ИП> ок"};
    // Each lost character is listed once, in order of appearance, subject first. "П" of "ИП" is
    // missing here because "Привет" already reported it, while "ü" and "ß" exist in LATIN-1.
    EXPECT_EQ(n->LostCharacters(), "Привет€Иок");
    target.SetWriteUtf8(true);
    // The same unwritten message gives a new answer, so the result follows the base's setting at
    // the time of the call.
    EXPECT_EQ(n->LostCharacters(), "");
}

}  // namespace

namespace {

// The reference bases written by another program name CP866 in their CHRS kludge (a JAM
// kludge subfield, Squish control information): an area set to another code page still reads
// them in their own.
TEST(MsgBaseCharset, ReferenceBasesReadInTheSetTheirKludgeNames)
{
    for (auto [style, name] : {std::pair{msSquish, "squish/cyrillic"}, {msJAM, "jam/cyrillic"}}) {
        TTempDir copy;
        const std::string base = testutil::FixturePath(name);
        const std::string file = std::string(name).substr(std::string(name).find('/') + 1);
        // One list serves both formats. An extension that yields no bytes is skipped, so no empty
        // files of the other format appear beside the copy. Working on a copy keeps the fixtures
        // unchanged.
        for (const char* ext : {".sqd", ".sqi", ".sql", ".jhr", ".jdt", ".jdx", ".jlr"}) {
            const std::string bytes = testutil::ReadFileBytes(base + ext);
            if (!bytes.empty()) testutil::WriteFileBytes(copy / (file + ext), bytes);
        }
        TMsgBase b;
        b.SetStyle(style);
        b.SetPathName(copy / file);
        // LATIN-1 has no Cyrillic, so the names below can come out right only through the kludge.
        b.SetCodePage(*TCodePage::Find("LATIN-1"));
        b.Open();
        TMailMsg* m = b.GotoMsg(1);
        EXPECT_EQ(m->FromName, "Иван Петров") << name;
        EXPECT_EQ(m->Subject, "Привет из Москвы") << name;
        EXPECT_EQ(m->GetKludge("CHRS:"), "CP866 2") << name;
        EXPECT_STREQ(m->Charset->Name(), "CP866") << name;
        b.SetAutoCharset(false);
        EXPECT_NE(b.GotoMsg(1)->FromName, "Иван Петров") << name << ": forced LATIN-1";
    }
}

}  // namespace
