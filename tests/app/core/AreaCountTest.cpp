// Counting an area for the area window: the settings taken at one moment, the count as a result
// of its own, and what applying it changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AreaCount.h"
#include "KestroCfg.h"

using namespace ftn;
using namespace kestro;

namespace {

// Follows a count through its separate steps: Take gathers what counting needs from the
// configuration and the area definitions, CountArea turns an area and those settings into a
// result, and ApplyCount carries the result into the area's Info. The fixture owns a fresh
// temporary directory for each test and removes it in the destructor. MakeArea puts real JAM bases
// there, so the numbers expected come from files that were written and closed before the count.
class AreaCount : public ::testing::Test {
protected:
    AreaCount()
    {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestro-count-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
    }
    ~AreaCount() override { std::filesystem::remove_all(dir); }

    // A JAM area of `count` messages with `lastRead` read by "Ivan Petrov".
    TArea MakeArea(const std::string& name, int count, int lastRead)
    {
        TMsgBase base;
        base.SetStyle(msJAM);
        base.SetPathName(dir + "/" + name);
        base.SetUserName("Ivan Petrov");
        base.Open();
        for (int i = 0; i < count; ++i) {
            TMailMsg* m = base.NewMsg();
            m->FromName = "Anna";
            m->ToName = "All";
            m->GetLines() = {"Text"};
            base.WriteMsg();
        }
        // With 0 no last-read number is stored for the user at all.
        if (lastRead > 0) base.SetLastRead(lastRead);
        base.Close();
        return TArea(name, "", dir + "/" + name, msJAM, asEcho, "A", nullptr);
    }

    std::string dir;
};

TEST_F(AreaCount, SettingsComeFromTheConfigurationAndEveryAreaDefinition)
{
    TConfiguration c(dir + "/kestro.ini");
    c.Load();
    c.Names = {"Ivan Petrov", "Ivan"};
    c.SetInt(settings::ArealistType, 1);
    c.SetText(settings::SortType, "UE");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when TIniFile reads it.
    std::ofstream(dir + "/AreaDef.ini")
        << "[Test.Echo]\nTemplateName=Echo.tpl\nOrigin=Home\n[NETMAIL]\nSysOpName=Sysop\n";
    const TIniFile defs(dir + "/AreaDef.ini");
    const TCountSettings s = TCountSettings::Take(c, &defs);
    EXPECT_EQ(s.UserName, "Ivan Petrov");
    EXPECT_EQ(s.ArealistType, 1);
    EXPECT_EQ(s.SortType, "UE");
    ASSERT_EQ(s.AreaDefs.size(), 2u);
    // The keys are upper case whatever the section looks like: [Test.Echo] is found as TEST.ECHO.
    EXPECT_EQ(s.AreaDefs.at("TEST.ECHO").TemplateName, "Echo.tpl");
    EXPECT_EQ(s.AreaDefs.at("TEST.ECHO").Origin, "Home");
    EXPECT_EQ(s.AreaDefs.at("NETMAIL").SysOpName, "Sysop");
    EXPECT_TRUE(TCountSettings::Take(c, nullptr).AreaDefs.empty());
}

TEST_F(AreaCount, CountingLeavesTheAreaAloneUntilTheResultIsApplied)
{
    TArea area = MakeArea("test.echo", 5, 2);
    TCountSettings s;
    s.UserName = "Ivan Petrov";
    TAreaInfo defs;
    defs.TemplateName = "Echo.tpl";
    // The area is called test.echo; the definition is still found, because the lookup uses the
    // upper-case name.
    s.AreaDefs["TEST.ECHO"] = defs;
    const TAreaCountResult r = CountArea(area, s);
    EXPECT_EQ(area.Info, nullptr);
    EXPECT_TRUE(r.Count.Opened);
    EXPECT_EQ(r.Count.MsgCount, 5);
    EXPECT_EQ(r.Count.LastRead, 2);
    ASSERT_TRUE(r.HasAreaDef);

    ApplyCount(area, r);
    ASSERT_NE(area.Info, nullptr);
    EXPECT_EQ(area.Info->MsgCount, 5);
    EXPECT_EQ(area.Info->LastRead, 2);
    EXPECT_EQ(area.Info->TemplateName, "Echo.tpl");

    // Without an area definition the texts stay as they were; the counters follow the base.
    s.AreaDefs.clear();
    // Only Ivan Petrov has a last-read number in this base, so for another user it drops from 2 to
    // 0.
    s.UserName = "Somebody Else";
    ApplyCount(area, CountArea(area, s));
    EXPECT_EQ(area.Info->LastRead, 0);
    EXPECT_EQ(area.Info->TemplateName, "Echo.tpl");
}

TEST_F(AreaCount, ABaseThatCannotBeOpenedCountsZero)
{
    TArea area("GONE", "", dir + "/nothing/here", msOpus, asEcho, "A", nullptr);
    area.Info = std::make_unique<TAreaInfo>();
    // Values other than zero, so that the zeros below can only come from applying the failed
    // count.
    area.Info->MsgCount = 7;
    area.Info->LastRead = 3;
    ApplyCount(area, CountArea(area, TCountSettings()));
    EXPECT_EQ(area.Info->MsgCount, 0);
    EXPECT_EQ(area.Info->LastRead, 0);
}

}  // namespace
