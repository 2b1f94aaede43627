// The post pipeline on real bases: the draft stored with its links and kludges, the program told
// of each store, a declined character set check that writes nothing, and the crosspost copies
// with the echo toss log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "CodePage.h"
#include "FidoAddr.h"
#include "FileIO.h"
#include "MsgBase.h"
#include "PostDraft.h"

using namespace kestro;

namespace {

class PostDraft : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir =
            (std::filesystem::temp_directory_path() / ("kestro_post_" + std::to_string(::getpid())))
                .string() +
            "/";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "netmail");
        aka = ftn::TFidoAddr::CreateFromString("2:5020/1042.7", nullptr);
        Configure(echo, ftn::msSquish, ftn::asEcho, dir + "echo");
        Configure(net, ftn::msOpus, ftn::asNetmail, dir + "netmail");
        hooks.MarkPending = [this](ftn::TAreaStyle kind) { pending.push_back(kind); };
        hooks.Recount = [this](const std::string& tag) { recounted.push_back(tag); };
    }
    void TearDown() override
    {
        echo.Close();
        net.Close();
        std::filesystem::remove_all(dir);
    }
    void Configure(ftn::TMsgBase& base, ftn::TMsgBaseStyle style, ftn::TAreaStyle kind,
                   const std::string& path)
    {
        base.SetPathName(path);
        base.SetStyle(style);
        base.SetAreaStyle(kind);
        base.SetDefaultAka(&aka);
        base.SetPID("Kestro/lnx 1.0.3.11");
    }
    TPostDraft Draft()
    {
        TPostDraft d;
        d.FromName = "Ivan Petrov";
        d.ToName = "Anna Karenina";
        d.Subject = "Re: the meeting";
        d.FromAddr = aka;
        d.Lines = {"Hello Anna!", "", "--- test", " * Origin: test (2:5020/1042.7)"};
        return d;
    }
    static std::vector<std::string> Text(ftn::TMsgBase& base, int n)
    {
        ftn::TStringList lines;
        base.GotoMsg(n)->GetText(&lines, true);
        return {lines.begin(), lines.end()};
    }

    std::string dir;
    ftn::TFidoAddr aka;
    ftn::TMsgBase echo, net;
    TPostHooks hooks;
    std::vector<ftn::TAreaStyle> pending;
    std::vector<std::string> recounted;
};

TEST_F(PostDraft, StoresTheDraftWithItsLinksAndKludgesAndTellsTheProgram)
{
    echo.Open();
    {
        TPost first(Draft(), {});
        ASSERT_TRUE(first.Store(echo, "TEST.ECHO"));
    }
    TPostDraft d = Draft();
    d.ReplyTo = 1;
    d.ReplyId = "2:463/10 12345678";
    d.Kludges = {{"CHRS:", "CP866 2"}, {"TZUTC:", "0300"}};
    TPost post(d, hooks);
    ASSERT_TRUE(post.Store(echo, "TEST.ECHO"));
    EXPECT_EQ(echo.CurrentNo(), 2);
    ftn::TMailMsg* m = echo.GotoMsg(2);
    EXPECT_EQ(m->FromName, "Ivan Petrov");
    EXPECT_EQ(m->Subject, "Re: the meeting");
    EXPECT_EQ(m->GetReplyTo(), 1);
    EXPECT_EQ(m->GetKludge("REPLY:"), "2:463/10 12345678");
    EXPECT_FALSE(m->GetKludge("MSGID:").empty());
    // The original lists its reply at once.
    ftn::TMailMsg* original = echo.GotoMsg(1);
    ASSERT_EQ(original->GetReplyCount(), 1);
    EXPECT_EQ(original->GetReply(1), 2);
    // The given kludges stand first, in their order; the text ends the message.
    const std::vector<std::string> text = Text(echo, 2);
    ASSERT_GE(text.size(), 6u);
    EXPECT_EQ(text[0],
              "\x01"
              "CHRS: CP866 2");
    EXPECT_EQ(text[1],
              "\x01"
              "TZUTC: 0300");
    EXPECT_EQ(std::vector<std::string>(text.end() - 4, text.end()), d.Lines);
    EXPECT_EQ(pending, std::vector<ftn::TAreaStyle>{ftn::asEcho});
    EXPECT_EQ(recounted, std::vector<std::string>{"TEST.ECHO"});
}

TEST_F(PostDraft, ADeclinedCharacterSetCheckWritesNothing)
{
    echo.SetCodePage(ftn::TCodePage::Cp437());
    TPostDraft d = Draft();
    d.Lines = {"Привет, Anna"};
    std::string asked;
    hooks.ConfirmLost = [&](const ftn::TCodePage& charset, const std::string& lost) {
        asked = std::string(charset.Name()) + ": " + lost;
        return false;
    };
    TPost post(d, hooks);
    EXPECT_FALSE(post.Store(echo, "TEST.ECHO"));
    EXPECT_EQ(asked, "CP437: Привет");
    EXPECT_EQ(echo.MsgCount(), 0);
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(recounted.empty());
}

TEST_F(PostDraft, CrosspostCopiesGoToTheirAreasAndTheEchoTossLog)
{
    TPostDraft d = Draft();
    d.Lines.insert(d.Lines.begin() + 1, "xc: NETMAIL nosuch");
    TPost post(d, hooks);
    post.ApplyCrosspost("TEST.ECHO", [](const std::string& word) { return word == "NETMAIL"; });
    EXPECT_EQ(post.CopyAreas(), std::vector<std::string>{"NETMAIL"});
    const std::string log = dir + "echotoss.log";
    post.OpenEchoTossLog(log);
    ASSERT_TRUE(post.Store(echo, "TEST.ECHO"));
    post.StoreCopy(net, "NETMAIL", "463/10");
    post.NoteEchoToss("TEST.ECHO");

    const std::vector<std::string> expected = {
        "Hello Anna!", "* Crossposted in TEST.ECHO",     "* Crossposted in NETMAIL", "",
        "--- test",    " * Origin: test (2:5020/1042.7)"};
    for (ftn::TMsgBase* base : {&echo, &net}) {
        const std::vector<std::string> text = Text(*base, 1);
        EXPECT_EQ(std::vector<std::string>(text.end() - 6, text.end()), expected);
    }
    // Each copy carries one MSGID of its own: a dupe check that keeps the MSGIDs of all areas
    // would drop a copy that repeats the first one's.
    const std::string first = echo.GotoMsg(1)->GetKludge("MSGID"),
                      copy = net.GotoMsg(1)->GetKludge("MSGID");
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(copy.empty());
    EXPECT_NE(first, copy);
    const std::vector<std::string> copyText = Text(net, 1);
    EXPECT_EQ(std::count_if(copyText.begin(), copyText.end(),
                            [](const std::string& l) { return l.starts_with("\x01MSGID:"); }),
              1);
    // The netmail copy is addressed, completed from its area's address.
    EXPECT_EQ(net.GotoMsg(1)->GetToAddr().AsString(), "2:463/10");
    EXPECT_EQ(pending, (std::vector<ftn::TAreaStyle>{ftn::asEcho, ftn::asNetmail}));
    EXPECT_EQ(recounted, (std::vector<std::string>{"TEST.ECHO", "NETMAIL"}));
    std::string logged;
    ASSERT_TRUE(ftn::ReadWholeFile(log, logged));
    EXPECT_EQ(logged, "TEST.ECHO\n");
}

// What stops a post comes before the store: an echo toss log that cannot be opened, and a
// tosser that keeps its lock file (here the test's own process) past the wait.
TEST_F(PostDraft, ALogThatCannotBeOpenedOrARunningTosserStopsItBeforeTheStore)
{
    {
        TPost post(Draft(), hooks);
        std::filesystem::create_directories(dir + "log-is-a-folder");
        EXPECT_THROW(post.OpenEchoTossLog(dir + "log-is-a-folder"), ftn::Exception);
    }
    const std::string lock = dir + "tosser.lck";
    ftn::WriteFileAtomic(lock, std::to_string(::getpid()) + "\n");
    std::vector<int> waitedFor;
    hooks.WaitingForTosser = [&](int pid) { waitedFor.push_back(pid); };
    TPost post(Draft(), hooks);
    post.OpenEchoTossLog(dir + "echotoss.log");
    post.SetTosserLock(lock, 0);
    try {
        post.Store(echo, "TEST.ECHO");
        ADD_FAILURE() << "stored";
    } catch (const ftn::EMBError& e) {
        EXPECT_NE(std::string(e.what()).find("The tosser is running"), std::string::npos);
    }
    EXPECT_EQ(waitedFor, std::vector<int>{::getpid()});
    echo.Open();
    EXPECT_EQ(echo.MsgCount(), 0);
    EXPECT_TRUE(pending.empty());
    // Once the tosser has ended the same post goes in.
    std::filesystem::remove(lock);
    ASSERT_TRUE(post.Store(echo, "TEST.ECHO"));
    post.NoteEchoToss("TEST.ECHO");
    std::string logged;
    ASSERT_TRUE(ftn::ReadWholeFile(dir + "echotoss.log", logged));
    EXPECT_EQ(logged, "TEST.ECHO\n");
}

}  // namespace
