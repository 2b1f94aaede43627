// A profile for the editor's tests: a netmail area and echo areas in every base format, a
// template, a tagline, a tearline and an origin, and the editor window shown on the offscreen
// platform.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <memory>

#include "AppTestUtil.h"
#include "Editor.h"
#include "UnitAttr.h"

namespace apptest {

inline QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

inline const char* kTestTemplate =
    "; a comment\n"
    "Hello @TFName!\n"
    "@Quoted @OName wrote:\n"
    "@Quote\n"
    "@Position\n"
    "Bye, @CFName\n";

struct TTestArea {
    const char* Name;
    const char* Dir;
    ftn::TMsgBaseStyle Style;
    ftn::TAreaStyle Kind;
    const char* Aka;
};

// The areas of the test profile: NETMAIL (*.MSG, Opus layout), FIDO.TECH (Squish), RU.JAM
// (JAM), SU.MSG (*.MSG, FTS-1 layout), and a second netmail area in zone 1.
inline const TTestArea kTestAreas[] = {
    {"NETMAIL", "netmail", ftn::msOpus, ftn::asNetmail, "2:5020/1042.7"},
    {"FIDO.TECH", "fidotech", ftn::msSquish, ftn::asEcho, "2:5020/1042.7"},
    {"RU.JAM", "rujam", ftn::msJAM, ftn::asEcho, "2:5020/1042.7"},
    {"SU.MSG", "sumsg", ftn::msFTS1, ftn::asEcho, "2:5020/1042.7"},
    {"NET.ONE", "netone", ftn::msSquish, ftn::asNetmail, "1:123/45.6"},
};

class TEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Mail = home.Path + "mail/";
        home.Configure([](TConfiguration& c) {
            c.Names = {"Ivan Petrov", "Ivan P."};
            c.Addresses = {"2:5020/1042.7", "1:123/45.6", "2:463/10.1"};
            c.SetText(settings::Tearline, "test tear");
            c.SetText(settings::Origin, "Test origin");
            c.SetText(settings::Tagline, "");
            c.SetText(settings::InternetGate, "2:5020/49");
        });
        WriteText(home.ProfileDir + "Kestro.Tpl", kTestTemplate);
        home.S().Profile.LoadProfile();
        for (const TTestArea& a : kTestAreas) {
            const ftn::TFidoAddr aka = ftn::TFidoAddr::CreateFromString(a.Aka, nullptr);
            const std::string path = Mail + a.Dir;
            if (a.Style == ftn::msOpus || a.Style == ftn::msFTS1)
                std::filesystem::create_directories(path);
            else
                std::filesystem::create_directories(Mail);
            home.S().Areas->Add(std::make_unique<ftn::TArea>(a.Name, std::string(a.Name) + " area",
                                                             path, a.Style, a.Kind, "", &aka));
        }
        Form = std::make_unique<TFormEditor>(home.S());
    }

    void TearDown() override { Form.reset(); }

    ftn::TArea* Area(const char* name) { return home.S().Areas->FindArea(name); }

    // Writes a message into an area through the library and returns the record the reader
    // fills from it.
    TOrigMsgInfo WriteSource(const char* areaName, const std::string& from = "Anna Karenina",
                             const std::string& fromAddr = "2:463/10",
                             std::vector<std::string> lines = {"First line", "Second line"})
    {
        ftn::TArea* area = Area(areaName);
        ftn::TMsgBase base;
        base.SetDefaultAka(&area->Aka);
        base.SetPathName(area->Path);
        base.SetStyle(area->Style);
        base.SetAreaStyle(area->AreaStyle);
        base.Open();
        ftn::TMailMsg* m = base.NewMsg();
        m->FromName = from;
        m->ToName = "Ivan Petrov";
        m->Subject = "Question";
        m->FromAddr = ftn::TFidoAddr::CreateFromString(fromAddr, &area->Aka);
        m->ToAddr = ftn::TFidoAddr::CreateFromString("2:5020/1042.7", &area->Aka);
        m->Lines = lines;
        base.WriteMsg();
        const int number = base.MsgCount();
        base.Close();
        base.Open();
        m = base.GotoMsg(number);
        TOrigMsgInfo orig;
        orig.SrcArea = areaName;
        orig.SrcMsgNum = number;
        orig.SrcFromName = m->FromName;
        orig.SrcFromAddr = m->GetFromAddr().AsString();
        orig.SrcToName = m->ToName;
        orig.SrcToAddr = m->GetToAddr().AsString();
        orig.SrcSubject = m->Subject;
        orig.SrcWritten = ftn::FormatDateTime("dd mmm yyyy  hh:nn:ss", m->GetDateWritten());
        orig.SrcMsgId = m->GetKludge("MSGID");
        orig.SrcReplyId = m->GetKludge("REPLY");
        orig.SrcAttr = m->GetAttr();
        m->GetText(&orig.SrcText, false);
        base.Close();
        return orig;
    }

    // Prepares the editor as the reader does and shows it.
    void Open(TEditorMode mode, const char* areaName, const TEditorFields& fields,
              const TOrigMsgInfo& orig = {})
    {
        Form->Prepare(mode, Area(areaName), fields, orig);
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        QCoreApplication::processEvents();
    }

    // Enters the text area as a Tab from the Subject field does.
    void EnterText()
    {
        Form->Editor->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }

    QStringList Text() const { return Form->TextLines(); }

    // Opens an area's base for reading; the caller reads through it.
    std::unique_ptr<ftn::TMsgBase> OpenBase(const char* areaName)
    {
        ftn::TArea* area = Area(areaName);
        auto base = std::make_unique<ftn::TMsgBase>();
        base->SetPathName(area->Path);
        base->SetStyle(area->Style);
        base->SetAreaStyle(area->AreaStyle);
        base->Open();
        return base;
    }

    int CountOf(const char* areaName)
    {
        ftn::TArea* area = Area(areaName);
        if (!std::filesystem::exists(area->Path) &&
            !std::filesystem::exists(area->Path + (area->Style == ftn::msJAM ? ".jhr" : ".sqd")))
            return 0;
        return OpenBase(areaName)->MsgCount();
    }

    TTestHome home;
    std::string Mail;
    std::unique_ptr<TFormEditor> Form;
};

}  // namespace apptest
