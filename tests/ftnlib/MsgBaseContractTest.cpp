// What TMsgBase promises for every storage format, run as one typed suite over all of them.
#include <gtest/gtest.h>

#include <algorithm>

#include "MsgBase.h"
#include "TestUtil.h"

using namespace ftn;
using testutil::TTempDir;

namespace {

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

template <class F>
class MsgBaseContract : public ::testing::Test {
protected:
    void Open(TAreaStyle area = asEcho)
    {
        base.SetStyle(F::Style);
        base.SetPathName(F::Path(dir));
        base.SetAreaStyle(area);
        base.Open();
    }
    void Reopen()
    {
        base.Close();
        base.Open();
    }
    int Post(const std::string& subject, TMsgAttrs attrs = TMsgAttrs{maLocal})
    {
        TMailMsg* m = base.NewMsg();
        m->FromName = "Иван Петров";
        m->FromAddr = TFidoAddr::CreateFromString("2:5020/100.7");
        m->ToName = "Nick Node";
        m->ToAddr = TFidoAddr::CreateFromString("1:234/56");
        m->Subject = subject;
        m->Attr = attrs;
        m->SetDateWritten(EncodeDateTime(2024, 6, 1, 9, 0, 0));
        m->Lines = {"Hello, " + subject, "", " * Origin: Home (2:5020/100.7)"};
        base.WriteMsg();
        return base.CurrentNo();
    }
    TTempDir dir;
    TMsgBase base;
};

using Formats = ::testing::Types<TFts1Format, TOpusFormat, TSquishFormat, TJamFormat>;
TYPED_TEST_SUITE(MsgBaseContract, Formats);

TYPED_TEST(MsgBaseContract, StoresAndReadsBackEveryField)
{
    this->Open(asNetmail);
    EXPECT_EQ(this->base.MsgCount(), 0);
    EXPECT_EQ(this->base.GetLastRead(), 0);
    const TMsgAttrs attrs{maPrivate, maCrash, maReceived,    maSent,   maFileAttached, maKillSent,
                          maLocal,   maHold,  maFileRequest, maDirect, maImmediate};
    EXPECT_EQ(this->Post("First", attrs), 1);
    EXPECT_EQ(this->Post("Second"), 2);
    this->Reopen();
    ASSERT_EQ(this->base.MsgCount(), 2);
    this->base.Rewind();
    TMailMsg* m = this->base.NextMsg();
    EXPECT_EQ(m->FromName, "Иван Петров");
    EXPECT_EQ(m->ToName, "Nick Node");
    EXPECT_EQ(m->Subject, "First");
    EXPECT_EQ(m->GetFromAddr().AsString(), "2:5020/100.7");
    EXPECT_EQ(m->GetToAddr().AsString(), "1:234/56");
    EXPECT_EQ(m->GetAttr(), attrs);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", m->GetDateWritten()), "2024-06-01 09:00:00");
    TStringList text;
    m->GetText(&text, false);
    EXPECT_EQ(text, (TStringList{"Hello, First", "", " * Origin: Home (2:5020/100.7)"}));
    EXPECT_FALSE(m->GetKludge("MSGID").empty());
    EXPECT_EQ(this->base.NextMsg()->Subject, "Second");
}

TYPED_TEST(MsgBaseContract, RewriteDeleteAndLastRead)
{
    this->Open();
    for (int i = 1; i <= 4; ++i) this->Post("Message " + std::to_string(i));
    TMailMsg* m = this->base.GotoMsg(2);
    m->Subject = "Changed";
    m->GetLines().back() = "changed line";  // no longer than before: Squish frames never grow
    this->base.WriteMsg();
    EXPECT_EQ(this->base.MsgCount(), 4);

    // Formats key the last-read record by user number or by user name; set both.
    auto user = [this](int n) {
        this->base.SetUserNo(n);
        this->base.SetUserName("User " + std::to_string(n));
    };
    user(3);
    this->base.SetLastRead(3);
    user(0);
    this->base.SetLastRead(1);
    this->Reopen();
    EXPECT_EQ(this->base.GetLastRead(), 1);
    user(3);
    EXPECT_EQ(this->base.GetLastRead(), 3);
    EXPECT_EQ(this->base.GotoMsg(2)->Subject, "Changed");
    EXPECT_EQ(this->base.Msg()->GetLines().back(), "changed line");

    this->base.GotoMsg(3);
    this->base.DeleteMsg();
    EXPECT_EQ(this->base.CurrentNo(), 2);
    EXPECT_EQ(this->base.NextMsg()->Subject, "Message 4");
    this->Reopen();
    EXPECT_EQ(this->base.MsgCount(), 3);
    EXPECT_EQ(this->base.GotoMsg(3)->Subject, "Message 4");
    EXPECT_EQ(this->Post("After delete"), 4);
}

// A copied message, or a script's own id, keeps its MSGID; one is made only when there is none.
TYPED_TEST(MsgBaseContract, KeepsTheMsgIdOfTheCaller)
{
    this->Open();
    TMailMsg* m = this->base.NewMsg();
    m->Subject = "Copy";
    m->Lines = {"\x01MSGID: 2:5020/1 0badcafe", "Text"};
    this->base.WriteMsg();
    this->Post("Own");
    this->Reopen();
    TStringList lines = this->base.GotoMsg(1)->GetLines();
    EXPECT_EQ(this->base.Msg()->GetKludge("MSGID"), "2:5020/1 0badcafe");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("\x01MSGID:", 0) == 0; }),
              1);
    EXPECT_FALSE(this->base.GotoMsg(2)->GetKludge("MSGID").empty());
}

TYPED_TEST(MsgBaseContract, ReplyLinkOfANewMessage)
{
    this->Open();
    this->Post("Topic");
    TMailMsg* m = this->base.NewMsg();
    m->Subject = "Re: Topic";
    m->SetReplyTo(1);
    this->base.WriteMsg();
    this->Reopen();
    EXPECT_EQ(this->base.GotoMsg(2)->GetReplyTo(), 1);
}

// The reader's delete and navigation commands make such sequences; each stays inside the base.
TYPED_TEST(MsgBaseContract, NoCallSequenceReadsOutsideTheBase)
{
    this->Open();
    for (int i = 1; i <= 3; ++i) this->Post("Message " + std::to_string(i));
    this->Reopen();
    EXPECT_EQ(this->base.NextMsg()->Subject, "Message 1") << "right after opening, no rewind";

    this->base.GotoMsg(1);
    this->base.DeleteMsg();
    this->base.DeleteMsg();  // nothing current: nothing deleted
    EXPECT_EQ(this->base.MsgCount(), 2);
    EXPECT_EQ(this->base.NextMsg()->Subject, "Message 2");

    this->Reopen();
    const auto before = testutil::TreeBytes(this->dir.Path);
    this->base.Rewind();
    EXPECT_THROW(this->base.WriteMsg(), EAssertionFailed) << "no message read";
    TMailMsg* m = this->base.Msg();
    EXPECT_THROW(m->ReadMsg(m->Count + 1), EAssertionFailed);
    EXPECT_THROW(m->ReadMsg(0), EAssertionFailed);
    EXPECT_THROW(this->base.GotoMsg(3), EMBError);
    EXPECT_EQ(testutil::TreeBytes(this->dir.Path), before);
    EXPECT_EQ(this->base.GotoMsg(2)->Subject, "Message 3");
}

// A base the program may read but not write (a tosser of another user shares it with the
// group) opens: counting, reading and the last read work, and a write fails with a clear error
// and changes nothing.
TYPED_TEST(MsgBaseContract, ABaseThatCannotBeWrittenIsReadAndRefusesWrites)
{
    this->Open();
    this->Post("First");
    this->Post("Second");
    this->base.SetUserName("Reader");
    this->base.SetLastRead(1);
    this->base.Close();
    const auto before = testutil::TreeBytes(this->dir.Path);
    const std::string got = testutil::RunAsReader(this->dir.Path, [this] {
        TMsgBase b;
        b.SetStyle(TypeParam::Style);
        b.SetPathName(TypeParam::Path(this->dir));
        b.SetUserName("Reader");
        b.Open();
        std::string out = std::to_string(b.MsgCount()) + " " + std::to_string(b.GetLastRead());
        out += " " + b.GotoMsg(2)->Subject;
        out += " " + b.Msg()->GetLines().back();
        try {
            TMailMsg* m = b.NewMsg();
            m->Subject = "Third";
            b.WriteMsg();
            out += " | written";
        } catch (const ftn::Exception& e) {
            out += " | refused";
        }
        return out;
    });
    EXPECT_EQ(got, "2 1 Second  * Origin: Home (2:5020/100.7) | refused");
    EXPECT_EQ(testutil::TreeBytes(this->dir.Path), before);
}

}  // namespace
