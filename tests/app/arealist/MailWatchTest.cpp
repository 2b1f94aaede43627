// The watch of the bases' folders: which areas a write marks, a burst handed on once, a folder
// removed and made again, the tosser's lock, and the timer when the system refuses watches.
#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QSignalSpy>
#include <filesystem>

#include "AppTestUtil.h"
#include "MailWatch.h"

namespace {

using apptest::WaitFor;

// Appends `n` messages to a base.
void Post(const std::string& path, ftn::TMsgBaseStyle style, int n = 1)
{
    ftn::TMsgBase base;
    base.SetStyle(style);
    base.SetPathName(path);
    base.SetAreaStyle(ftn::asEcho);
    base.Open();
    for (int i = 0; i < n; ++i) {
        ftn::TMailMsg* m = base.NewMsg();
        m->FromName = "Anna";
        m->ToName = "Ivan";
        m->GetLines() = {"Text"};
        base.WriteMsg();
    }
    base.Close();
}

class MailWatch : public ::testing::Test {
protected:
    MailWatch()
    {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestro_watch_XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        std::filesystem::create_directories(dir + "/echo");
        std::filesystem::create_directories(dir + "/net");
        areas = {{"SQ1", dir + "/echo/sq1", ftn::msSquish},
                 {"SQ2", dir + "/echo/sq2", ftn::msSquish},
                 {"JAM1", dir + "/echo/jam1", ftn::msJAM},
                 {"NET", dir + "/net", ftn::msOpus}};
        for (const TWatchedArea& a : areas) Post(a.Path, a.Style);
        options.PollMs = 100;
    }
    ~MailWatch() override { std::filesystem::remove_all(dir); }

    // Waits for the next hand-on and returns its names ({} when none came in time).
    QStringList Next(QSignalSpy& spy, int ms = 5000)
    {
        if (!WaitFor([&] { return !spy.isEmpty(); }, ms)) return {};
        return spy.takeFirst().at(0).toStringList();
    }

    std::string dir;
    std::vector<TWatchedArea> areas;
    TMailWatchOptions options;
};

TEST_F(MailWatch, AWriteMarksItsAreaAlone)
{
    TMailWatch watch(options);
    watch.SetAreas(areas, "");
    EXPECT_EQ(watch.WatchCount(), 2);  // one for the three bases, one for the *.MSG area
    EXPECT_TRUE(watch.PolledFolders().isEmpty());
    QSignalSpy spy(&watch, &TMailWatch::Recount);
    struct TCase {
        int Area;
        const char* Name;
    };
    for (const TCase c : {TCase{0, "SQ1"}, TCase{2, "JAM1"}, TCase{3, "NET"}}) {
        Post(areas[c.Area].Path, areas[c.Area].Style);
        EXPECT_EQ(Next(spy), QStringList{c.Name});
    }
    // The new *.MSG file is known to change the count, whatever the folder's time says.
    Post(areas[3].Path, areas[3].Style);
    ASSERT_TRUE(WaitFor([&] { return !spy.isEmpty(); }));
    EXPECT_EQ(spy.takeFirst().at(1).toStringList(), QStringList{"NET"});
    // A file that belongs to no area marks nothing.
    apptest::WriteText(dir + "/echo/readme.txt", "x");
    EXPECT_TRUE(apptest::RunQueuedEvents());
    EXPECT_FALSE(WaitFor([&] { return !spy.isEmpty(); }, options.MaxWaitMs + 300));
}

TEST_F(MailWatch, ABurstOfWritesIsHandedOnOnce)
{
    TMailWatch watch(options);
    watch.SetAreas(areas, "");
    QSignalSpy spy(&watch, &TMailWatch::Recount);
    for (int i = 0; i < 50; ++i) Post(areas[i % 2].Path, areas[i % 2].Style);
    EXPECT_EQ(Next(spy), (QStringList{"SQ1", "SQ2"}));
    EXPECT_FALSE(WaitFor([&] { return !spy.isEmpty(); }, options.MaxWaitMs + 300));
}

TEST_F(MailWatch, AFolderRemovedAndMadeAgain)
{
    TMailWatch watch(options);
    watch.SetAreas(areas, "");
    QSignalSpy spy(&watch, &TMailWatch::Recount);
    std::filesystem::remove_all(dir + "/echo");
    // Its bases are counted (as empty), and the folder waits for its return.
    ASSERT_TRUE(
        WaitFor([&] { return !spy.isEmpty() && spy.last().at(0).toStringList().size() == 3; }));
    EXPECT_EQ(spy.last().at(0).toStringList(), (QStringList{"JAM1", "SQ1", "SQ2"}));
    EXPECT_EQ(watch.PolledFolders(), QStringList{QString::fromStdString(dir + "/echo")});
    spy.clear();
    std::filesystem::create_directories(dir + "/echo");
    Post(areas[1].Path, areas[1].Style);
    ASSERT_TRUE(WaitFor([&] { return !spy.isEmpty(); }));
    EXPECT_TRUE(spy.takeFirst().at(0).toStringList().contains("SQ2"));
    EXPECT_TRUE(watch.PolledFolders().isEmpty());
    EXPECT_EQ(watch.WatchCount(), 2);
    // Watched again: the next write is reported as before.
    spy.clear();
    Post(areas[0].Path, areas[0].Style);
    EXPECT_EQ(Next(spy), QStringList{"SQ1"});
}

TEST_F(MailWatch, ABaseRemovedAndMadeAgain)
{
    TMailWatch watch(options);
    watch.SetAreas(areas, "");
    QSignalSpy spy(&watch, &TMailWatch::Recount);
    for (const char* ext : {".sqd", ".sqi", ".sql"}) std::filesystem::remove(areas[0].Path + ext);
    EXPECT_EQ(Next(spy), QStringList{"SQ1"});
    Post(areas[0].Path, areas[0].Style);
    EXPECT_EQ(Next(spy), QStringList{"SQ1"});
}

TEST_F(MailWatch, MarkedAreasWaitForTheTosserToEnd)
{
    const std::string lock = dir + "/tosser.lock";
    apptest::WriteText(lock, std::to_string(::getpid()) + "\n");
    TMailWatch watch(options);
    watch.SetAreas(areas, lock);
    QSignalSpy spy(&watch, &TMailWatch::Recount);
    Post(areas[0].Path, areas[0].Style);
    EXPECT_FALSE(WaitFor([&] { return !spy.isEmpty(); }, options.MaxWaitMs + 300));
    std::filesystem::remove(lock);
    EXPECT_EQ(Next(spy, options.LockRetryMs + 2000), QStringList{"SQ1"});
}

TEST_F(MailWatch, RefusedWatchesFallBackToTheTimer)
{
    // The system takes the first watch and refuses the rest, as at its limit.
    int taken = 0;
    options.AddWatch = [&taken](int fd, const std::string& path, uint32_t mask) {
        if (taken++ == 0) return ::inotify_add_watch(fd, path.c_str(), mask);
        errno = ENOSPC;
        return -1;
    };
    TMailWatch watch(options);
    QSignalSpy notices(&watch, &TMailWatch::Notice);
    watch.SetAreas(areas, "");
    EXPECT_TRUE(watch.LimitReached());
    EXPECT_EQ(watch.WatchCount(), 1);
    EXPECT_EQ(watch.PolledFolders(), QStringList{QString::fromStdString(dir + "/net")});
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().at(0).toString().contains("limit of folder watches"));
    // Said once: a new set of areas at the limit says nothing more.
    taken = 0;
    watch.SetAreas(areas, "");
    EXPECT_EQ(notices.size(), 1);
    // The polled folder's areas are handed on at each check; the count's own check of their
    // files' size and time then leaves the unchanged ones alone.
    QSignalSpy spy(&watch, &TMailWatch::Recount);
    EXPECT_EQ(Next(spy), QStringList{"NET"});
    watch.Areas().Changed("NET");
    EXPECT_FALSE(watch.Areas().Changed("NET"));
    apptest::MakeMsgArea(dir + "/net", 1, 1);
    EXPECT_TRUE(watch.Areas().Changed("NET"));
}

}  // namespace
