// The installed tree: `cmake --install` into a temporary DESTDIR puts every file where a Linux
// desktop and Debian look for it, the installed programs run from there and find their data
// there (never in the source tree), and the desktop entry, the AppStream data and the manual
// pages pass their validators.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Outcome of one shell command. Status stays -1 when the command could not be started or did not
// exit normally, a value no real exit code (0 to 255) can take, so a check against 0 fails in
// those cases too.
struct TRun {
    int Status = -1;
    std::string Output;  // stdout and stderr
};

// Runs the command through popen and collects its output until end of file. The appended
// redirection binds only to the last command of a list, so a caller that passes several commands
// or redirections of its own has to group them in braces.
TRun Shell(const std::string& command)
{
    TRun run;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) run.Output.append(buffer, n);
    // pclose returns a wait status, not the exit code: on Linux exit 3 arrives as 768 and
    // WEXITSTATUS turns it back into 3.
    const int status = ::pclose(p);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool HaveTool(const char* name)
{
    return Shell(std::string("command -v ") + name).Status == 0;
}

// One install for all tests of this file.
class InstallTree : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. It only records the outcome; SetUp asserts
    // it, so a failed install fails each test with the installer's output.
    static void SetUpTestSuite()
    {
        std::string tmpl = (fs::temp_directory_path() / "kestro_install_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
        Dest = ::mkdtemp(tmpl.data());
        const TRun install = Shell("DESTDIR=" + Quote(Dest) + " " + Quote(KESTRO_CMAKE) +
                                   " --install " + Quote(KESTRO_BUILD_TREE) + " --prefix /usr");
        InstallStatus = install.Status;
        InstallOutput = install.Output;
        // Ends in a slash, so the tests append relative paths directly.
        Usr = Dest + "/usr/";
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        fs::remove_all(Dest, ec);
    }
    void SetUp() override { ASSERT_EQ(InstallStatus, 0) << InstallOutput; }

    static inline std::string Dest;
    static inline std::string Usr;
    static inline int InstallStatus = -1;
    static inline std::string InstallOutput;
};

// True for a regular file that users other than owner and group may execute: mode 0755 passes,
// 0750 does not.
bool Executable(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH);
}

}  // namespace

TEST_F(InstallTree, PutsEveryFileInItsPlace)
{
    EXPECT_TRUE(Executable(Usr + "bin/kestro-cli"));
    if (KESTRO_HAVE_APP) {
        EXPECT_TRUE(Executable(Usr + "bin/kestro"));
    }
    const char* files[] = {
        "share/kestro/Kestro.Tpl",
        "share/kestro/kestro.cfm",
        "share/kestro/help/index.html",
        "share/kestro/demo/messages.txt",
        "share/applications/org.kestro.Kestro.desktop",
        "share/metainfo/org.kestro.Kestro.metainfo.xml",
        "share/icons/hicolor/scalable/apps/org.kestro.Kestro.svg",
        "share/man/man1/kestro.1.gz",
        "share/man/man1/kestro-cli.1.gz",
        "share/doc/kestro/README.md",
    };
    for (const char* file : files) EXPECT_TRUE(fs::is_regular_file(Usr + file)) << file;
    if (KESTRO_HAVE_PNG_ICONS)
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const std::string png = Usr + "share/icons/hicolor/" + std::to_string(size) + "x" +
                                    std::to_string(size) + "/apps/org.kestro.Kestro.png";
            EXPECT_TRUE(fs::is_regular_file(png)) << png;
        }
    // Nothing of the build or the source tree comes along.
    for (const auto& entry : fs::recursive_directory_iterator(Dest)) {
        // The walk covers all of Dest, including the .sqd, .sqi and .sql copies another test puts
        // there; none of these match, so the order of those two tests does not matter.
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.ends_with(".a") || name.ends_with(".o") || name == "CMakeLists.txt")
            << entry.path();
    }
}

TEST_F(InstallTree, InstalledCliRunsOnAFixture)
{
    const std::string cli = Quote(Usr + "bin/kestro-cli");
    const TRun help = Shell(cli + " --help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Output.find("Usage: kestro-cli"), std::string::npos);
    // The dump command below takes the base's path without extension, so the three copies share
    // one stem. copy_file throws if the target exists.
    for (const char* ext : {".sqd", ".sqi", ".sql"})
        fs::copy_file(std::string(KESTRO_TEST_DATA) + "/fixtures/squish/basic" + ext,
                      Dest + "/basic" + ext);
    const TRun dump = Shell(cli + " dump squish " + Quote(Dest + "/basic"));
    EXPECT_EQ(dump.Status, 0) << dump.Output;
    EXPECT_NE(dump.Output.find("Alice Peer"), std::string::npos) << dump.Output;
}

// The installed program reads its shipped data from share/kestro: the demo point is built from
// it. Without that folder the start fails rather than reading the source tree.
TEST_F(InstallTree, InstalledProgramFindsItsDataThere)
{
    if (!KESTRO_HAVE_APP) GTEST_SKIP() << "the program is not built";
    const std::string kestro = Quote(Usr + "bin/kestro");
    const TRun version = Shell(kestro + " --version");
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Output.rfind("Kestro/lnx 1.0.3.11", 0), 0u) << version.Output;

    // The home must end in a slash, since the screenshot name is appended directly. An inherited
    // KESTRO_DATA_DIR is removed from the environment, and the offscreen platform lets Qt run
    // without a display.
    auto demo = [&](const std::string& home) {
        return Shell("env -u KESTRO_DATA_DIR KESTRO_HOME=" + Quote(home) +
                     " KESTRO_DEMO=1 QT_QPA_PLATFORM=offscreen KESTRO_SCREENSHOT=" +
                     Quote(home + "shot.png") + " " + kestro);
    };
    const TRun shown = demo(Dest + "/home/");
    EXPECT_EQ(shown.Status, 0) << shown.Output;
    EXPECT_TRUE(fs::is_regular_file(Dest + "/home/shot.png"));

    // The folder is moved back before the expectations, because other tests share this tree. A
    // second home keeps files of the first run from standing in for the missing data.
    fs::rename(Usr + "share/kestro", Usr + "share/kestro.away");
    const TRun missing = demo(Dest + "/home2/");
    fs::rename(Usr + "share/kestro.away", Usr + "share/kestro");
    EXPECT_NE(missing.Status, 0) << missing.Output;
    EXPECT_NE(missing.Output.find("messages.txt"), std::string::npos) << missing.Output;
}

TEST_F(InstallTree, DesktopEntryAndAppStreamDataValidate)
{
    if (!HaveTool("desktop-file-validate") || !HaveTool("appstreamcli"))
        GTEST_SKIP() << "desktop-file-validate or appstreamcli is not installed";
    const TRun desktop = Shell("desktop-file-validate " +
                               Quote(Usr + "share/applications/org.kestro.Kestro.desktop"));
    EXPECT_EQ(desktop.Status, 0) << desktop.Output;
    // The validator can print warnings and still exit with 0, so the output has to be empty as
    // well.
    EXPECT_EQ(desktop.Output, "");
    const TRun appstream = Shell("appstreamcli validate --no-net --explain " +
                                 Quote(Usr + "share/metainfo/org.kestro.Kestro.metainfo.xml"));
    EXPECT_EQ(appstream.Status, 0) << appstream.Output;
}

TEST_F(InstallTree, ManualPagesFormatWithoutWarnings)
{
    if (!HaveTool("man")) GTEST_SKIP() << "man is not installed";
    for (const char* page : {"kestro.1.gz", "kestro-cli.1.gz"}) {
        const std::string path = Usr + "share/man/man1/" + page;
        // The order of redirections matters: stderr goes to the pipe first, then stdout is
        // dropped, leaving only the warnings. Without the braces, Shell's own 2>&1 would follow
        // >/dev/null and send the warnings there too.
        const TRun shown = Shell("{ LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " +
                                 Quote(path) + " 2>&1 >/dev/null; }");
        EXPECT_EQ(shown.Status, 0) << page;
        EXPECT_EQ(shown.Output, "") << page;
        // Empty output above does not show that anything was formatted, so a second run looks for
        // a heading in the text.
        const TRun text = Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l " + Quote(path));
        EXPECT_NE(text.Output.find("SYNOPSIS"), std::string::npos) << page;
    }
}
