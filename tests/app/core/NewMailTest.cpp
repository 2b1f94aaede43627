// New mail as it arrives: which areas a change in a watched folder concerns, whether their files
// changed, and which new messages are announced to the user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "PersonalMail.h"
#include "TestUtil.h"
#include "WatchSet.h"

using namespace kestro;
using namespace ftn;
using testutil::TTempDir;

namespace {

using Names = std::vector<std::string>;

// Appends a message to the base of the area.
void Post(const TArea& area, const std::string& from, const std::string& to,
          const std::string& subject = "Hello")
{
    TMsgBase base;
    base.SetStyle(area.Style);
    base.SetPathName(area.Path);
    base.SetAreaStyle(area.AreaStyle);
    base.Open();
    TMailMsg* m = base.NewMsg();
    m->FromName = from;
    m->ToName = to;
    m->Subject = subject;
    m->GetLines() = {"Text"};
    base.WriteMsg();
    base.Close();
}

void SetLastRead(const TArea& area, const std::string& user, int n)
{
    TMsgBase base;
    base.SetStyle(area.Style);
    base.SetPathName(area.Path);
    base.SetUserName(user);
    base.Open();
    base.SetLastRead(n);
    base.Close();
}

TEST(WatchSet, OneFolderForManyBasesAndOneForEachMsgArea)
{
    const std::vector<TWatchedArea> areas{
        {"ECHO1", "/mail/echo/echo1", msSquish},
        {"Echo2", "/mail/echo/ECHO2", msSquish},
        {"JAM1", "/mail/echo/jam1", msJAM},
        {"JAM2", "/mail/jam/jam2", msJAM},
        {"NETMAIL", "/mail/netmail/", msOpus},
        {"LOCAL", "/mail/local", msFTS1},
        {"PASSTHRU", "", msSquish},
    };
    TWatchSet set;
    set.Set(areas);
    EXPECT_EQ(set.Folders(), (Names{"/mail/echo", "/mail/jam", "/mail/netmail", "/mail/local"}));
    struct TCase {
        const char* Folder;
        const char* File;
        Names Areas;
    };
    const TCase cases[] = {
        {"/mail/echo", "echo1.sqd", {"ECHO1"}},   {"/mail/echo/", "ECHO1.SQI", {"ECHO1"}},
        {"/mail/echo", "echo2.sql", {"Echo2"}},   {"/mail/echo", "jam1.jdx", {"JAM1"}},
        {"/mail/echo", "jam1.sqd", {}},  // a Squish file of a JAM base's name
        {"/mail/echo", "echo1.bak", {}},          {"/mail/echo", "", {"ECHO1", "Echo2", "JAM1"}},
        {"/mail/netmail", "17.msg", {"NETMAIL"}}, {"/mail/netmail", "lastread", {"NETMAIL"}},
        {"/mail/other", "echo1.sqd", {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(set.AreasOf(c.Folder, c.File), c.Areas) << c.Folder << " " << c.File;
    ASSERT_TRUE(set.Find("echo2").has_value());
    EXPECT_FALSE(set.Find("PASSTHRU").has_value());
}

// Each format's files: the first question reports a change, an unchanged base none, a message
// written, the base removed and made again each one.
class WatchSetFormats : public ::testing::TestWithParam<TMsgBaseStyle> {};

TEST_P(WatchSetFormats, ChangedWhenTheAreasFilesChange)
{
    TTempDir dir;
    const bool msg = GetParam() == msOpus;
    const std::string path = dir / "area";
    if (msg) std::filesystem::create_directories(path);
    const TArea area("AREA", "", path, GetParam(), asEcho, "", nullptr);
    Post(area, "Anna", "All");
    TWatchSet set;
    set.Set({{"AREA", path, GetParam()}});
    EXPECT_TRUE(set.Changed("AREA"));
    EXPECT_FALSE(set.Changed("AREA"));
    // The last-read pointer of a reader: its file changes size when it is made.
    SetLastRead(area, "Ivan", 1);
    EXPECT_TRUE(set.Changed("AREA"));
    EXPECT_FALSE(set.Changed("AREA"));
    if (!msg) {
        Post(area, "Anna", "All");
        EXPECT_TRUE(set.Changed("AREA"));
    }
    EXPECT_TRUE(set.Changed("AREA", true));
    std::filesystem::remove_all(msg ? path : dir.Path);
    EXPECT_TRUE(set.Changed("AREA"));
    EXPECT_FALSE(set.Changed("AREA"));
    std::filesystem::create_directories(msg ? path : dir.Path);
    Post(area, "Anna", "All");
    EXPECT_TRUE(set.Changed("AREA"));
    // The stored states of areas that stay survive a new set; an area not in it is "changed".
    set.Set({{"AREA", path, GetParam()}, {"NEW", dir / "new", msSquish}});
    EXPECT_FALSE(set.Changed("AREA"));
    EXPECT_TRUE(set.Changed("GONE"));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WatchSetFormats, ::testing::Values(msSquish, msJAM, msOpus), [](const auto& info) {
        return std::string(info.param == msSquish ? "Squish" : info.param == msJAM ? "JAM" : "Msg");
    });

TEST(WatchSet, BaseLockedWhileAnotherProgramHoldsTheLock)
{
    TTempDir dir;
    const TArea area("AREA", "", dir / "area", msSquish, asEcho, "", nullptr);
    Post(area, "Anna", "All");
    const TWatchedArea watched{"AREA", area.Path, msSquish};
    EXPECT_FALSE(TWatchSet::BaseLocked(watched));
    // A tosser takes a classic fcntl lock on byte 0 of the data file.
    const int fd = ::open((area.Path + ".sqd").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // A lock of another process is what the check sees; the child holds it until killed.
        ::fcntl(fd, F_SETLKW, &lock);
        (void)!::write(ready[1], "L", 1);
        for (;;) ::pause();
    }
    ::close(fd);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const bool seen = TWatchSet::BaseLocked(watched);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(TWatchSet::BaseLocked(watched));
    EXPECT_FALSE(TWatchSet::BaseLocked({"MSG", dir.Path, msOpus}));
}

// The announcements: the first scan only counts, later ones announce each new message to the
// user once, never one the user wrote or one to someone else.
class PersonalMailFormats : public ::testing::TestWithParam<TMsgBaseStyle> {
protected:
    void SetUp() override
    {
        if (GetParam() == msOpus) std::filesystem::create_directories(dir / "area");
        area = TArea("AREA", "", dir / "area", GetParam(), asNetmail, "", nullptr);
        mail.SetNames({"Ivan Petrov", "Ivan"});
    }
    TTempDir dir;
    TArea area;
    TPersonalMail mail;
};

TEST_P(PersonalMailFormats, AnnouncesEachNewMessageToTheUserOnce)
{
    Post(area, "Anna", "Ivan Petrov", "read");
    Post(area, "Anna", "ivan", "unread 1");
    Post(area, "Boris", "Anna", "to another");
    Post(area, "Ivan Petrov", "Ivan", "from the user");
    Post(area, "Boris", "IVAN PETROV", "unread 2");
    SetLastRead(area, "Ivan Petrov", 1);

    TPersonalMail::TScanResult r = mail.Scan(area);
    EXPECT_TRUE(r.FirstScan);
    EXPECT_EQ(r.Found, 2);
    EXPECT_TRUE(r.Announce.empty());
    EXPECT_EQ(mail.UnreadCount(), 2);

    r = mail.Scan(area);
    EXPECT_FALSE(r.FirstScan);
    EXPECT_TRUE(r.Announce.empty());

    Post(area, "Ivan", "Ivan Petrov", "own again");
    Post(area, "Boris", "All", "to all");
    Post(area, "Cyril", "Ivan Petrov", "new one");
    r = mail.Scan(area);
    ASSERT_EQ(r.Announce.size(), 1u);
    EXPECT_EQ(r.Announce[0].Area, "AREA");
    EXPECT_EQ(r.Announce[0].From, "Cyril");
    EXPECT_EQ(r.Announce[0].Subject, "new one");
    EXPECT_EQ(r.Announce[0].Number, 8);
    // The *.MSG writer leaves 1.msg to the high-water mark of the tossers that keep one.
    const uint32_t first = GetParam() == msOpus ? 2 : 1;
    EXPECT_EQ(r.Announce[0].StableId, first + 7);
    EXPECT_EQ(mail.UnreadCount(), 3);
    EXPECT_TRUE(mail.Scan(area).Announce.empty());

    // Reading on: what lies up to the last-read message is no longer unread.
    mail.SetLastRead("area", 5);
    EXPECT_EQ(mail.UnreadCount(), 1);
}

TEST_P(PersonalMailFormats, ABaseMadeAnewAnnouncesItsNewMail)
{
    Post(area, "Anna", "Ivan", "before");
    EXPECT_EQ(mail.Scan(area).Found, 1);
    Post(area, "Anna", "Ivan", "second");
    EXPECT_EQ(mail.Scan(area).Announce.size(), 1u);
    std::filesystem::remove_all(dir.Path);
    EXPECT_TRUE(mail.Scan(area).Announce.empty());
    EXPECT_EQ(mail.UnreadCount(), 0);
    std::filesystem::create_directories(GetParam() == msOpus ? area.Path : dir.Path);
    Post(area, "Anna", "Ivan", "after");
    const TPersonalMail::TScanResult r = mail.Scan(area);
    ASSERT_EQ(r.Announce.size(), 1u);
    EXPECT_EQ(r.Announce[0].Subject, "after");
    EXPECT_EQ(r.Announce[0].StableId, GetParam() == msOpus ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PersonalMailFormats, ::testing::Values(msSquish, msJAM, msOpus), [](const auto& info) {
        return std::string(info.param == msSquish ? "Squish" : info.param == msJAM ? "JAM" : "Msg");
    });

TEST(PersonalMail, ForgottenAreasAndTheSummary)
{
    TTempDir dir;
    const TArea a("A", "", dir / "a", msSquish, asEcho, "", nullptr);
    const TArea b("B", "", dir / "b", msJAM, asEcho, "", nullptr);
    Post(a, "Anna", "Ivan");
    Post(b, "Anna", "Ivan");
    TPersonalMail mail;
    mail.SetNames({"Ivan"});
    EXPECT_FALSE(mail.IsPersonal("Ivan", "Ivan"));
    EXPECT_TRUE(mail.IsPersonal("Anna", "IVAN"));
    mail.Scan(a);
    mail.Scan(b);
    EXPECT_EQ(mail.UnreadCount(), 2);
    mail.KeepOnly({"b"});
    EXPECT_EQ(mail.UnreadCount(), 1);
    // An area met for the first time later is counted, not announced.
    EXPECT_TRUE(mail.Scan(a).FirstScan);
    EXPECT_EQ(PersonalSummary(3), "3 new messages to you");
    EXPECT_EQ(PersonalSummary(1), "1 new message to you");
}

}  // namespace
