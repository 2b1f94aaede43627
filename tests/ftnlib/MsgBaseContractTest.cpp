// What TMsgBase promises for every storage format, run as one typed suite over all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "JAMMsg.h"
#include "JamCheck.h"
#include "MsgBase.h"
#include "SqMsg.h"
#include "SquishCheck.h"
#include "TestUtil.h"

using namespace ftn;
using testutil::TLockHolder;
using testutil::TTempDir;

namespace {

// *.MSG areas have no lock of their own: each writer takes a free number with a link, so it
// never waits for another program. A write reads no other writer's changes either: a base keeps
// the listing it was opened with, plus its own changes.
struct TMsgAreaFormat {
    static constexpr bool Locks = false;
    static constexpr const char* LockedError = "";
    static constexpr int ReplySlots = 1;  // the one next-reply field
    static std::string Path(const TTempDir& dir) { return dir.Path; }
    // The file of the first message (new areas start at 2.msg), which a tosser may lock.
    static std::string LockFile(const TTempDir& dir) { return dir / "2.msg"; }
    static int LockCount(TMsgBase&) { return 0; }
    static std::string Check(const TTempDir&) { return ""; }
};
struct TFts1Format : TMsgAreaFormat {
    static constexpr TMsgBaseStyle Style = msFTS1;
};
struct TOpusFormat : TMsgAreaFormat {
    static constexpr TMsgBaseStyle Style = msOpus;
};

// Squish and JAM writers take the lock Unix tossers take, on byte 0 of the file named here, and
// reread what another writer changed once they hold it.
struct TSquishFormat {
    static constexpr TMsgBaseStyle Style = msSquish;
    static constexpr bool Locks = true;
    static constexpr const char* LockedError = "The Squish message base is locked";
    static constexpr int ReplySlots = 9;
    static std::string Path(const TTempDir& dir) { return dir / "area"; }
    static std::string LockFile(const TTempDir& dir) { return dir / "area.sqd"; }
    static int LockCount(TMsgBase& b) { return dynamic_cast<TSquishMsg&>(*b.Msg()).LockCount; }
    static std::string Check(const TTempDir& dir) { return testutil::SquishCheck(dir / "area"); }
};
struct TJamFormat {
    static constexpr TMsgBaseStyle Style = msJAM;
    static constexpr bool Locks = true;
    static constexpr const char* LockedError = "The JAM message base is locked";
    static constexpr int ReplySlots = 1000;  // a chain through the replies: no end
    static std::string Path(const TTempDir& dir) { return dir / "area"; }
    static std::string LockFile(const TTempDir& dir) { return dir / "area.jhr"; }
    static int LockCount(TMsgBase& b) { return dynamic_cast<TJAMMsg&>(*b.Msg()).LockCount; }
    static std::string Check(const TTempDir& dir) { return testutil::JamCheck(dir / "area"); }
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
        return PostTo(base, subject, attrs);
    }
    static int PostTo(TMsgBase& base, const std::string& subject,
                      TMsgAttrs attrs = TMsgAttrs{maLocal})
    {
        TMailMsg* m = base.NewMsg();
        m->FromName = "Иван Петров";
        m->FromAddr = TFidoAddr::CreateFromString("2:5020/100.7", nullptr);
        m->ToName = "Nick Node";
        m->ToAddr = TFidoAddr::CreateFromString("1:234/56", nullptr);
        m->Subject = subject;
        m->Attr = attrs;
        m->SetDateWritten(EncodeDateTime(2024, 6, 1, 9, 0, 0));
        m->Lines = {"Hello, " + subject, "", " * Origin: Home (2:5020/100.7)"};
        base.WriteMsg();
        return base.CurrentNo();
    }
    // Another writer of the same base, as a tosser or a second Kestro would be.
    std::unique_ptr<TMsgBase> OtherWriter()
    {
        auto other = std::make_unique<TMsgBase>();
        other->SetStyle(F::Style);
        other->SetPathName(F::Path(dir));
        other->SetAreaStyle(asEcho);
        other->Open();
        return other;
    }
    std::vector<std::string> Subjects()
    {
        std::vector<std::string> out;
        base.Rewind();
        while (!base.AtEnd()) out.push_back(base.NextMsg()->Subject);
        return out;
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

// A reply just stored joins the reply list of its original where the format has room, written
// into the headers as they are on disk: a reply another writer linked meanwhile stays, a reply
// is listed once, a gone original or a full list leaves the reply stored and the list as it was,
// and a slot whose reply was deleted takes the next one.
TYPED_TEST(MsgBaseContract, AReplyJoinsTheReplyListOfItsOriginal)
{
    constexpr int kSlots = TypeParam::ReplySlots;
    this->Open();
    const auto reply = [](TMsgBase& b, int original, const std::string& subject) {
        TMailMsg* m = b.NewMsg();
        m->Subject = subject;
        m->Lines = {"Text of " + subject};
        m->SetReplyTo(original);
        b.WriteMsg();
        return b.LinkToOriginal();
    };
    // The subjects of the replies of the message with that subject, as a base opened afresh
    // lists them (a *.MSG base keeps its own listing, without the other writer's messages).
    const auto replies = [this](const std::string& original) {
        auto fresh = this->OtherWriter();
        int n = fresh->MsgCount();
        while (n > 0 && fresh->GotoMsg(n)->Subject != original) --n;
        if (n == 0) return std::vector<std::string>{"(no original)"};
        TMailMsg* m = fresh->GotoMsg(n);
        std::vector<int> numbers;
        for (int i = 1; i <= m->GetReplyCount(); ++i) numbers.push_back(m->GetReply(i));
        std::vector<std::string> subjects;
        for (int r : numbers) subjects.push_back(r ? fresh->GotoMsg(r)->Subject : "(gone)");
        return subjects;
    };
    this->Post("Topic");  // 1
    this->Post("Other");  // 2
    EXPECT_TRUE(reply(this->base, 1, "Re 1"));
    EXPECT_EQ(this->base.CurrentNo(), 3) << "the reply stays current";
    EXPECT_EQ(this->base.Msg()->Subject, "Re 1");
    EXPECT_TRUE(this->base.LinkToOriginal()) << "listed already";
    EXPECT_EQ(replies("Topic"), std::vector<std::string>{"Re 1"});

    // This base holds message 2's header as it was before another writer linked a reply to it.
    this->base.GotoMsg(2)->GetLines();
    {
        auto other = this->OtherWriter();
        EXPECT_TRUE(reply(*other, 2, "Theirs"));
    }
    EXPECT_EQ(reply(this->base, 2, "Mine"), kSlots > 1);
    EXPECT_EQ(replies("Other"), (kSlots > 1 ? std::vector<std::string>{"Theirs", "Mine"}
                                            : std::vector<std::string>{"Theirs"}));
    EXPECT_EQ(this->base.GotoMsg(this->base.MsgCount())->GetReplyTo(), 2)
        << "a reply that the list cannot take keeps its own link";

    // The original is deleted by another writer before the link is written.
    const int topic = this->Post("Short-lived");
    TMailMsg* m = this->base.NewMsg();
    m->Subject = "Re: short-lived";
    m->SetReplyTo(topic);
    this->base.WriteMsg();
    {
        auto other = this->OtherWriter();  // its numbers are not this base's in a *.MSG area
        int n = other->MsgCount();
        while (n > 0 && other->GotoMsg(n)->Subject != "Short-lived") --n;
        ASSERT_GT(n, 0);
        other->DeleteMsg();
    }
    EXPECT_FALSE(this->base.LinkToOriginal());
    EXPECT_EQ(this->base.Msg()->Subject, "Re: short-lived");

    // Ten replies to one message; then the last one listed is deleted and its slot is free.
    const int busy = this->Post("Busy topic");
    std::vector<std::string> expected;
    for (int i = 1; i <= 10; ++i) {
        const std::string subject = "Re " + std::to_string(i);
        EXPECT_EQ(reply(this->base, busy, subject), i <= kSlots) << subject;
        if (i <= kSlots) expected.push_back(subject);
    }
    EXPECT_EQ(replies("Busy topic"), expected);
    const std::string last = expected.back();
    for (int n = this->base.MsgCount(); n > busy; --n)
        if (this->base.GotoMsg(n)->Subject == last) {
            this->base.DeleteMsg();
            break;
        }
    expected.back() = "Late";
    EXPECT_TRUE(reply(this->base, busy, "Late"));
    EXPECT_EQ(replies("Busy topic"), expected);
    EXPECT_EQ(TypeParam::Check(this->dir), "");
}

// The link is written under the base's lock: while a tosser holds it, the link waits and then
// gives up with the base's error, writing nothing.
TYPED_TEST(MsgBaseContract, AReplyLinkIsWrittenUnderTheLock)
{
    if constexpr (!TypeParam::Locks) {
        GTEST_SKIP() << "a *.MSG area has no lock";
    } else {
        this->Open();
        this->Post("Topic");
        TMailMsg* m = this->base.NewMsg();
        m->Subject = "Re: Topic";
        m->SetReplyTo(1);
        this->base.WriteMsg();
        this->base.Msg()->LockTimeoutMs = 200;
        const auto before = testutil::TreeBytes(this->dir.Path);
        {
            TLockHolder tosser(TypeParam::LockFile(this->dir));
            ASSERT_TRUE(tosser.Held());
            try {
                this->base.LinkToOriginal();
                ADD_FAILURE() << "linked while the base was locked";
            } catch (const EMBError& e) {
                EXPECT_STREQ(e.what(), TypeParam::LockedError);
            }
            EXPECT_EQ(testutil::TreeBytes(this->dir.Path), before);
            EXPECT_EQ(TypeParam::LockCount(this->base), 0);
        }
        EXPECT_TRUE(this->base.LinkToOriginal());
        this->Reopen();
        EXPECT_EQ(this->base.GotoMsg(1)->GetReplyCount(), 1);
        EXPECT_EQ(TypeParam::Check(this->dir), "");
    }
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

// ---------------------------------------------------------------------------------------------
// Sharing the base with a tosser

// While another process holds the lock, every write waits LockTimeoutMs, fails with the format's
// error, leaves the lock count at zero and changes no file; once the lock is free, writing goes
// on. A tosser's lock on a *.MSG file holds no write back.
TYPED_TEST(MsgBaseContract, ALockHeldByAnotherProcessStopsEveryWriteAndChangesNothing)
{
    this->Open();
    for (int i = 1; i <= 3; ++i) this->Post("Message " + std::to_string(i));
    this->base.Msg()->LockTimeoutMs = 200;
    const auto before = testutil::TreeBytes(this->dir.Path);
    const std::vector<std::pair<std::string, std::function<void()>>> writes = {
        {"append", [this] { this->Post("Locked out"); }},
        {"rewrite",
         [this] {
             TMailMsg* m = this->base.GotoMsg(2);
             m->GetLines();
             m->Subject = "Changed";
             this->base.WriteMsg();
         }},
        {"delete",
         [this] {
             this->base.GotoMsg(1);
             this->base.DeleteMsg();
         }},
    };
    {
        TLockHolder tosser(TypeParam::LockFile(this->dir));
        ASSERT_TRUE(tosser.Held());
        for (const auto& [op, write] : writes) {
            const auto start = std::chrono::steady_clock::now();
            if constexpr (TypeParam::Locks) {
                try {
                    write();
                    ADD_FAILURE() << op << " went through";
                } catch (const EMBError& e) {
                    EXPECT_STREQ(e.what(), TypeParam::LockedError) << op;
                }
                EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200))
                    << op << " gave up before the timeout";
                EXPECT_EQ(this->base.MsgCount(), 3) << op;
                EXPECT_EQ(TypeParam::LockCount(this->base), 0) << op;
            } else {
                EXPECT_NO_THROW(write()) << op;
            }
        }
        if constexpr (TypeParam::Locks) {
            EXPECT_EQ(testutil::TreeBytes(this->dir.Path), before);
        } else {
            EXPECT_EQ(this->Subjects(),
                      (std::vector<std::string>{"Changed", "Message 3", "Locked out"}));
        }
    }
    EXPECT_EQ(this->Post("After the tosser"), 4);
    EXPECT_EQ(TypeParam::Check(this->dir), "");
    this->Reopen();
    EXPECT_EQ(this->base.GotoMsg(4)->Subject, "After the tosser");
}

TYPED_TEST(MsgBaseContract, AWriteWaitsForALockThatIsReleasedSoon)
{
    this->Open();
    this->Post("Message 1");
    this->Post("Message 2");
    this->base.Msg()->LockTimeoutMs = 5000;  // far longer than the tosser holds the lock
    TLockHolder tosser(TypeParam::LockFile(this->dir), 300);
    ASSERT_TRUE(tosser.Held());
    EXPECT_EQ(this->Post("After the tosser"), 3);
    this->Reopen();
    EXPECT_EQ(this->base.GotoMsg(3)->Subject, "After the tosser");
}

// An append keeps what another writer stored since the base was read. Squish and JAM reread the
// index under the lock, so the new message comes last and the count includes the other
// writer's; a *.MSG base takes the next number free on disk and keeps its own listing.
TYPED_TEST(MsgBaseContract, AnAppendKeepsWhatAnotherWriterStoredMeanwhile)
{
    this->Open();
    auto early = this->OtherWriter();  // opened before anything was written
    this->Post("Message 1");
    this->Post("Message 2");
    this->base.GotoMsg(1);  // the index is read
    EXPECT_EQ(early->MsgCount(), 0) << "a base shows what was there when it was opened";
    EXPECT_EQ(this->PostTo(*early, "Theirs 1"), TypeParam::Locks ? 3 : 1);
    EXPECT_EQ(early->MsgCount(), TypeParam::Locks ? 3 : 1);
    EXPECT_EQ(early->GotoMsg(early->MsgCount())->Subject, "Theirs 1");
    if constexpr (TypeParam::Style == msJAM) {
        EXPECT_EQ(dynamic_cast<TJAMMsg&>(*early->Msg()).MsgNumOfPos(3), 3u);
    }
    {
        auto other = this->OtherWriter();
        this->PostTo(*other, "Theirs 2");
        other->GotoMsg(3);
        other->DeleteMsg();
    }
    // Squish: the second message's next link now points past the data read before.
    EXPECT_EQ(this->base.GotoMsg(2)->Subject, "Message 2");
    EXPECT_EQ(this->Post("Mine"), TypeParam::Locks ? 4 : 3);
    if constexpr (TypeParam::Locks) {
        // A delete rereads the index under the lock too, and sees everything stored since.
        early->GotoMsg(1);
        early->DeleteMsg();
        EXPECT_EQ(early->MsgCount(), 3);
    }
    EXPECT_EQ(TypeParam::Check(this->dir), "");
    this->Reopen();
    // A *.MSG writer goes above the other's 5.msg, never into the 4.msg it freed: a tosser
    // exporting above its high-water mark would not send a message stored below it.
    EXPECT_EQ(this->Subjects(),
              (TypeParam::Locks
                   ? std::vector<std::string>{"Message 2", "Theirs 2", "Mine"}
                   : std::vector<std::string>{"Message 1", "Message 2", "Theirs 2", "Mine"}));
}

// A rewrite finds its own message again after another writer deleted one before it.
TYPED_TEST(MsgBaseContract, RewritesTheRightMessageAfterAnotherWriterDeletedOne)
{
    this->Open();
    for (int i = 1; i <= 3; ++i) this->Post("Message " + std::to_string(i));
    TMailMsg* m = this->base.GotoMsg(3);
    m->GetLines();
    {
        auto other = this->OtherWriter();
        other->GotoMsg(1);
        other->DeleteMsg();
    }
    m->Subject = "Changed";
    m->ToName = "Somebody";
    this->base.WriteMsg();
    EXPECT_EQ(this->base.CurrentNo(), TypeParam::Locks ? 2 : 3);
    EXPECT_EQ(this->base.MsgCount(), TypeParam::Locks ? 2 : 3);
    EXPECT_EQ(TypeParam::Check(this->dir), "");
    this->Reopen();
    EXPECT_EQ(this->Subjects(), (std::vector<std::string>{"Message 2", "Changed"}));
    EXPECT_EQ(this->base.GotoMsg(2)->ToName, "Somebody");
}

// The user edited a message that another writer deleted meanwhile. *.MSG and JAM store the edit
// again rather than lose it, last in the base (JAM under a new number); Squish refuses it.
TYPED_TEST(MsgBaseContract, ARewriteOfAMessageAnotherWriterDeletedStoresItAgain)
{
    this->Open();
    for (int i = 1; i <= 3; ++i) this->Post("Message " + std::to_string(i));
    TMailMsg* m = this->base.GotoMsg(3);
    m->GetLines();
    {
        auto other = this->OtherWriter();
        other->GotoMsg(3);
        other->DeleteMsg();
    }
    m->Subject = "Edited after the purge";
    if constexpr (TypeParam::Style == msSquish) {
        // The rewrite is refused, and the base stays as the other writer left it.
        const auto before = testutil::TreeBytes(this->dir.Path);
        try {
            this->base.WriteMsg();
            ADD_FAILURE() << "written";
        } catch (const EMBError& e) {
            EXPECT_STREQ(e.what(), "Unknown frame offset for message 3");
        }
        EXPECT_EQ(testutil::TreeBytes(this->dir.Path), before);
        EXPECT_EQ(TypeParam::Check(this->dir), "");
        return;
    }
    this->base.WriteMsg();
    EXPECT_EQ(this->base.MsgCount(), 3);
    EXPECT_EQ(this->base.CurrentNo(), 3);
    EXPECT_EQ(TypeParam::Check(this->dir), "");
    this->Reopen();
    EXPECT_EQ(this->Subjects(),
              (std::vector<std::string>{"Message 1", "Message 2", "Edited after the purge"}));
    if constexpr (TypeParam::Style == msJAM) {
        EXPECT_EQ(dynamic_cast<TJAMMsg&>(*this->base.Msg()).MsgNumOfPos(3), 4u);
    }
}

// Deleting a message another writer deleted first leaves the base as that writer left it.
TYPED_TEST(MsgBaseContract, DeletingAMessageAnotherWriterDeletedFirstChangesNothingMore)
{
    this->Open();
    for (int i = 1; i <= 3; ++i) this->Post("Message " + std::to_string(i));
    this->base.GotoMsg(3);
    {
        auto other = this->OtherWriter();
        other->GotoMsg(3);
        other->DeleteMsg();
    }
    const auto before = testutil::TreeBytes(this->dir.Path);
    this->base.DeleteMsg();
    EXPECT_EQ(this->base.MsgCount(), 2);
    EXPECT_EQ(TypeParam::Check(this->dir), "");
    this->Reopen();
    EXPECT_EQ(this->base.MsgCount(), 2);
    EXPECT_EQ(this->Subjects(), (std::vector<std::string>{"Message 1", "Message 2"}));
    if constexpr (!TypeParam::Locks) {
        EXPECT_EQ(testutil::TreeBytes(this->dir.Path), before);
    }
}

// On bases other FTN software wrote, the link lands where that software keeps it, and nothing
// else of the original's header changes: Squish message 1 ("replies" 2 4) gets UMSGID 6 in its
// third slot, the JAM chain 1 -> 2 -> 4 goes on from message 4's next-reply link to message 6,
// and the *.MSG echo's 2.msg gets 5.msg in its next-reply word.
TEST(MsgBaseReplyLinks, LandWhereThePeersKeepThem)
{
    struct TCase {
        const char* Fixture;  // what is copied, below the fixtures folder
        TMsgBaseStyle Style;
        const char* Base;      // the base to open, below the copy
        const char* Original;  // its subject
        const char* File;      // the file the link goes into
        int64_t Header;        // where the header that gets the link starts in it
        size_t HeaderSize;
        size_t Link;  // the link field, from the header's start
        size_t LinkSize;
        uint32_t Reply;  // the id the link holds: UMSGID, JAM number, file number
    };
    const TCase cases[] = {
        {"squish", msSquish, "basic", "Fixture topic", "basic.sqd", 256 + 28, 238, 178 + 8, 4, 6},
        {"jam", msJAM, "basic", "Fixture topic", "basic.jhr", 1719, 76, 32, 4, 6},
        {"msg/echo", msFTS1, "", "MSG echo topic", "2.msg", 0, 190, 188, 2, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Fixture);
        TTempDir dir;
        testutil::CopyTree(testutil::FixturePath(c.Fixture), dir.Path);
        const std::string file = dir / c.File;
        const std::string before = testutil::ReadFileBytes(file);
        TMsgBase base;
        base.SetStyle(c.Style);
        base.SetPathName(*c.Base ? dir / c.Base : dir.Path);
        base.SetAreaStyle(asEcho);
        base.Open();
        int original = base.MsgCount();
        while (original > 0 && base.GotoMsg(original)->Subject != c.Original) --original;
        ASSERT_GT(original, 0);
        const int replies = base.Msg()->GetReplyCount();
        TMailMsg* m = base.NewMsg();
        m->FromName = "Sysop";
        m->ToName = "Alice Peer";
        const std::string subject = std::string("Re: ") + c.Original;
        m->Subject = subject;
        m->Lines = {"Thanks!"};
        m->SetReplyTo(original);
        base.WriteMsg();
        ASSERT_TRUE(base.LinkToOriginal());
        base.Close();

        std::string expected = before.substr(static_cast<size_t>(c.Header), c.HeaderSize);
        for (size_t i = 0; i < c.LinkSize; ++i)
            expected[c.Link + i] = static_cast<char>((c.Reply >> (8 * i)) & 0xFF);
        EXPECT_EQ(testutil::ReadFileBytes(file).substr(static_cast<size_t>(c.Header), c.HeaderSize),
                  expected);
        base.Open();
        TMailMsg* o = base.GotoMsg(original);
        ASSERT_EQ(o->GetReplyCount(), replies + 1);
        EXPECT_EQ(base.GotoMsg(o->GetReply(replies + 1))->Subject, subject);
    }
}

}  // namespace
