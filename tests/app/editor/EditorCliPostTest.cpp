// The editor and kestro-cli post store through one pipeline: the same reply, saved in the editor
// and posted by the command line into a copy of the same base, gives the same bytes in every
// file of the base. The MSGID serial comes from the serial file both read, and the editor's clock
// is set to the date the command line stored.
#include <cstdio>
#include <filesystem>

#include "EditorTestUtil.h"
#include "FtnUtil.h"

using namespace apptest;
namespace fs = std::filesystem;

namespace {

struct TPostCase {
    const char* Area;
    const char* Style;  // kestro-cli's name of the base format
    const char* Kind;   // kestro-cli's --area-style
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

TEST_P(EditorCliPost, StoresTheSameBytes)
{
    const TPostCase& c = GetParam();
    ftn::TArea* area = Area(c.Area);
    const bool netmail = area->AreaStyle == ftn::asNetmail;
    const std::string serialFile = home.Path + ftn::kMsgIdSerialName;
    ftn::SetMsgIdSerialFile(serialFile);
    const TOrigMsgInfo orig = WriteSource(c.Area);
    // Both writers issue the serial after one set far ahead of the clock.
    const uint32_t last = static_cast<uint32_t>(std::stoul(
                              orig.SrcMsgId.substr(orig.SrcMsgId.size() - 8), nullptr, 16)) +
                          0x10000000u;
    const std::string lastText = ftn::Format("%08X\n", last);

    // The command line posts into a copy of the base.
    const std::string copyDir = home.Path + "cli/";
    fs::create_directories(copyDir);
    for (const fs::path& file : BaseFiles(*area)) {
        const fs::path to = fs::is_directory(area->Path)
                                ? fs::path(copyDir + "base") / file.filename()
                                : fs::path(copyDir) / file.filename();
        fs::create_directories(to.parent_path());
        fs::copy_file(file, to);
    }
    const std::string copyPath = fs::is_directory(area->Path)
                                     ? copyDir + "base"
                                     : copyDir + fs::path(area->Path).filename().string();

    const std::string fromAddr = "2:5020/1042.7";
    const std::string toAddr = orig.SrcFromAddr;
    const std::string subject = "Re: " + orig.SrcSubject;
    const std::vector<std::string> text = {"Hello Anna!", "Привет из редактора.", "",
                                           "--- test tear",
                                           " * Origin: Test origin (" + fromAddr + ")"};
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
        std::string(KESTRO_CLI) + " post " + c.Style + " " + Quote(copyPath) + " --area " +
        Quote(c.Area) + " --area-style " + c.Kind + " --default-addr " +
        Quote(area->Aka.AsString()) + " --from " + Quote("Ivan Petrov") + " --from-addr " +
        Quote(fromAddr) + " --to " + Quote(orig.SrcFromName) + " --subject " + Quote(subject) +
        " --reply-to " + std::to_string(orig.SrcMsgNum) + " --kludge " +
        Quote("REPLY: " + orig.SrcMsgId) + " --pid " + Quote("Kestro/lnx 1.0.3.11") + " >/dev/null";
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

    const std::vector<fs::path> ours = BaseFiles(*area);
    ftn::TArea copyArea(c.Area, "", copyPath, area->Style, area->AreaStyle, "", &area->Aka);
    const std::vector<fs::path> theirs = BaseFiles(copyArea);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].filename(), theirs[i].filename());
        const std::string a = ReadText(ours[i].string()), b = ReadText(theirs[i].string());
        const auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        EXPECT_TRUE(a == b) << ours[i].filename() << ": " << a.size() << " and " << b.size()
                            << " bytes, the first difference at offset " << diff.first - a.begin();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorCliPost,
                         ::testing::Values(TPostCase{"FIDO.TECH", "squish", "echo"},
                                           TPostCase{"RU.JAM", "jam", "echo"},
                                           TPostCase{"NETMAIL", "opus", "netmail"}),
                         [](const ::testing::TestParamInfo<TPostCase>& info) {
                             std::string name = info.param.Area;
                             name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
                             return name;
                         });

}  // namespace
