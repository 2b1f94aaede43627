// Setting a base up on an area: a passthrough area gets none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "AreaBase.h"
#include "Session.h"

using namespace kestro;

namespace {

// Checks that OpenAreaBase throws for a passthrough area before it opens the base or creates
// anything on disk, and that the same area and base open once the flag is cleared.
TEST(AreaBase, APassthroughAreaGetsNoBase)
{
    // mkdtemp writes the name it chose over the X's, so the template has to be a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestro-base-XXXXXX").string();
    const std::string dir = ::mkdtemp(tmpl.data());
    ftn::TArea area("FWD.ONLY", "", dir + "/fwd", ftn::msSquish, ftn::asEcho, "", nullptr);
    area.Passthrough = true;
    TSession session;
    ftn::TMsgBase base;
    try {
        OpenAreaBase(base, area, session, TBaseUser::Writer, nullptr);
        FAIL() << "no error";
    } catch (const ftn::Exception& e) {
        EXPECT_STREQ(e.what(), "area FWD.ONLY is a passthrough area");
    }
    EXPECT_FALSE(base.IsOpen());
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    area.Passthrough = false;
    OpenAreaBase(base, area, session, TBaseUser::Writer, nullptr);
    EXPECT_TRUE(base.IsOpen());
    base.Close();
    std::filesystem::remove_all(dir);
}

}  // namespace
