// The editor and kestro-cli post store through one pipeline: the same reply, saved in the editor
// and posted by the command line into a copy of the same bases, gives the same bytes in every
// file of every base, the crosspost copies' included. The MSGID serial comes from the serial
// file both read, and the editor's clock is set to the date the command line stored.
#include <cstdio>
#include <filesystem>

#include "EditorLogic.h"
#include "EditorTestUtil.h"
#include "FtnUtil.h"

using namespace apptest;
namespace fs = std::filesystem;

namespace {

struct TPostCase {
    const char* Area;
    const char* Style;  // kestro-cli's name of the base format
    const char* Kind;   // kestro-cli's --area-style
    // A crosspost line put into the text, empty for none. The command line then posts by the
    // area's tag in a fidoconfig of the copied areas.
    const char* Crosspost = "";
};
void PrintTo(const TPostCase& row, std::ostream* os)
{
    *os << row.Area;
}

class EditorCliPost : public TEditorTest, public ::testing::WithParamInterface<TPostCase> {
protected:
    void TearDown() override
    {
        ftn::SetNowOverride(0);
        ftn::SetMsgIdSerialFile("");
        TEditorTest::TearDown();
    }

    // The files of a base: its folder's files for *.MSG, the files beside it named after it
    // for Squish and JAM.
    static std::vector<fs::path> BaseFiles(const ftn::TArea& area)
    {
        std::vector<fs::path> files;
        if (fs::is_directory(area.Path)) {
            for (const auto& e : fs::directory_iterator(area.Path)) files.push_back(e.path());
        } else {
            const std::string stem = fs::path(area.Path).filename().string();
            for (const auto& e : fs::directory_iterator(fs::path(area.Path).parent_path()))
                if (e.path().stem() == stem) files.push_back(e.path());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    static std::string Quote(const std::string& s)
    {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
};

// The areas copied for the command line, with the fidoconfig lines that name them there.
struct TCopiedArea {
    const char* Name;
    const char* Line;  // the area's line without its path
};
const TCopiedArea kCopiedAreas[] = {{"NETMAIL", "NetmailArea NETMAIL %s -b Msg"},
                                    {"FIDO.TECH", "EchoArea FIDO.TECH %s -b Squish"},
                                    {"RU.JAM", "EchoArea RU.JAM %s -b Jam"}};

TEST_P(EditorCliPost, StoresTheSameBytes)
{
    const TPostCase& c = GetParam();
    ftn::TArea* area = Area(c.Area);
    const bool netmail = area->AreaStyle == ftn::asNetmail;
    const std::string serialFile = home.Path + ftn::kMsgIdSerialName;
    ftn::SetMsgIdSerialFile(serialFile);
    const TOrigMsgInfo orig = WriteSource(c.Area);
    // A base made by a copy would keep the moment it was made, which the command line takes
    // from its own clock: the copies go into bases that exist.
    if (*c.Crosspost)
        for (const char* name : {"RU.JAM", "NETMAIL"}) WriteSource(name);
    // Both writers issue the serial after one set far ahead of the clock.
    const uint32_t last = static_cast<uint32_t>(std::stoul(
                              orig.SrcMsgId.substr(orig.SrcMsgId.size() - 8), nullptr, 16)) +
                          0x10000000u;
    const std::string lastText = ftn::Format("%08X\n", last);

    // The command line posts into copies of the bases, named as the areas' own.
    const std::string copyDir = home.Path + "cli/";
    fs::create_directories(copyDir);
    std::string config = "Address " + area->Aka.AsString() + "\n";
    for (const TCopiedArea& copied : kCopiedAreas) {
        const ftn::TArea& a = *Area(copied.Name);
        const std::string copyPath = copyDir + fs::path(a.Path).filename().string();
        if (fs::is_directory(a.Path)) fs::create_directories(copyPath);
        for (const fs::path& file : BaseFiles(a))
            fs::copy_file(file, fs::is_directory(a.Path) ? fs::path(copyPath) / file.filename()
                                                         : fs::path(copyDir) / file.filename());
        config += ftn::Format(copied.Line, copyPath.c_str()) + "\n";
    }
    WriteText(copyDir + "config", config);
    const std::string copyPath = copyDir + fs::path(area->Path).filename().string();

    const std::string fromAddr = "2:5020/1042.7";
    const std::string toAddr = orig.SrcFromAddr;
    const std::string subject = "Re: " + orig.SrcSubject;
    std::vector<std::string> text = {"Hello Anna!", "Привет из редактора.", "", "--- test tear",
                                     " * Origin: Test origin (" + fromAddr + ")"};
    if (*c.Crosspost) text.insert(text.begin() + 1, c.Crosspost);
    Open(TEditorMode::Reply, c.Area,
         TEditorFields{{}, {}, Q(orig.SrcFromName), netmail ? Q(toAddr) : QString(), Q(subject)},
         orig);
    Form->EditFromName->setEditText("Ivan Petrov");
    Form->EditFromAddr->setEditText(Q(fromAddr));
    QStringList lines;
    for (const std::string& l : text) lines << Q(l);
    Form->Editor->setPlainText(lines.join('\n'));
    std::string attrs;
    for (int i = 0; i < ftn::kMsgAttrCount; ++i)
        if (Form->FormAttr->Attributes.Has(static_cast<ftn::TMsgAttr>(i)))
            attrs += (attrs.empty() ? "" : ",") + std::string(ftn::MsgAttrInfo[i].Label);

    WriteText(serialFile, lastText);
    std::string command =
        std::string(KESTRO_CLI) + " post " +
        (*c.Crosspost ? "--cfg-type fidoconfig --cfg " + Quote(copyDir + "config")
                      : c.Style + (" " + Quote(copyPath)) + " --area-style " + c.Kind) +
        " --area " + Quote(c.Area) + " --default-addr " + Quote(area->Aka.AsString()) + " --from " +
        Quote("Ivan Petrov") + " --from-addr " + Quote(fromAddr) + " --to " +
        Quote(orig.SrcFromName) + " --subject " + Quote(subject) + " --reply-to " +
        std::to_string(orig.SrcMsgNum) + " --kludge " + Quote("REPLY: " + orig.SrcMsgId) +
        " --pid " + Quote("Kestro/lnx 1.0.3.11") + " >/dev/null";
    if (!attrs.empty()) command += " --attr " + attrs;
    if (netmail) command += " --to-addr " + Quote(toAddr);
    FILE* cli = ::popen(command.c_str(), "w");
    ASSERT_NE(cli, nullptr);
    for (const std::string& l : text) std::fprintf(cli, "%s\n", l.c_str());
    ASSERT_EQ(::pclose(cli), 0) << command;

    // The editor writes at the moment the command line wrote, with the same serial to come.
    {
        ftn::TMsgBase copy;
        copy.SetPathName(copyPath);
        copy.SetStyle(area->Style);
        copy.Open();
        ASSERT_EQ(copy.MsgCount(), 2);
        ftn::TDateTime written = copy.GotoMsg(2)->GetDateWritten();
        // A Squish header keeps the date twice: as a DOS stamp, which counts seconds in twos,
        // and as a text, which keeps the odd second the stamp drops.
        if (area->Style == ftn::msSquish) {
            const std::string data = ReadText(copyPath + ".sqd");
            const ftn::TDateTime odd = written + 1.0 / 86400;
            if (data.find(ftn::TMailMsg::MsgDateText(odd), data.rfind(subject)) !=
                std::string::npos)
                written = odd;
        }
        ftn::SetNowOverride(written);
    }
    WriteText(serialFile, lastText);
    ASSERT_TRUE(Form->SaveMessage());
    Form->done(QDialog::Accepted);

    for (const TCopiedArea& copied : kCopiedAreas) {
        const ftn::TArea& a = *Area(copied.Name);
        const std::vector<fs::path> ours = BaseFiles(a);
        const ftn::TArea theirArea(a.Name, "", copyDir + fs::path(a.Path).filename().string(),
                                   a.Style, a.AreaStyle, "", &a.Aka);
        const std::vector<fs::path> theirs = BaseFiles(theirArea);
        ASSERT_EQ(ours.size(), theirs.size()) << a.Name;
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].filename(), theirs[i].filename());
            const std::string x = ReadText(ours[i].string()), y = ReadText(theirs[i].string());
            const auto diff = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
            EXPECT_TRUE(x == y) << ours[i].filename() << ": " << x.size() << " and " << y.size()
                                << " bytes, the first difference at offset "
                                << diff.first - x.begin();
        }
    }
    // The crosspost line went, and its areas got their copies: RU.JAM and the netmail area.
    if (*c.Crosspost) {
        for (const char* name : {"RU.JAM", "NETMAIL"}) {
            auto base = OpenBase(name);
            ASSERT_EQ(base->MsgCount(), 2) << name;
            const ftn::TStringList& lines = base->GotoMsg(2)->GetLines();
            EXPECT_NE(std::find(lines.begin(), lines.end(), "* Crossposted in RU.JAM"),
                      lines.end());
            EXPECT_EQ(std::find_if(lines.begin(), lines.end(), kestro::IsCrosspostLine),
                      lines.end());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EditorCliPost,
    ::testing::Values(TPostCase{"FIDO.TECH", "squish", "echo"}, TPostCase{"RU.JAM", "jam", "echo"},
                      TPostCase{"NETMAIL", "opus", "netmail"},
                      TPostCase{"FIDO.TECH", "squish", "echo", "xc: ru.jam netmail nosuch"}),
    [](const ::testing::TestParamInfo<TPostCase>& info) {
        std::string name = info.param.Area;
        name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
        return name + (*info.param.Crosspost ? "Crossposted" : "");
    });

}  // namespace
