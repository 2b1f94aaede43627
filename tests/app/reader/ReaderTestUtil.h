// Helpers of the reader window tests: areas with chosen messages in every base format, and a
// reader opened through the area window as a user opens it.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTextBrowser>
#include <stdexcept>
#include <string>

#include "AppTestUtil.h"
#include "Viewer.h"

namespace readertest {

using namespace apptest;

struct TMsgSpec {
    std::string From = "Anna Smirnova", FromAddr = "2:5020/77";
    std::string To = "All", ToAddr;
    std::string Subject = "Subject";
    ftn::TStringList Lines = {"Text"};
    ftn::TMsgAttrs Attr{ftn::maLocal};
    int ReplyTo = 0;
    ftn::TDateTime Written = ftn::EncodeDateTime(2026, 12, 14, 10, 5, 7);
};

// `count` plain messages "Message 1" ... with the body "Text of message N".
inline std::vector<TMsgSpec> Plain(int count)
{
    std::vector<TMsgSpec> msgs(count);
    for (int i = 0; i < count; ++i) {
        msgs[i].Subject = "Message " + std::to_string(i + 1);
        msgs[i].Lines = {"Text of message " + std::to_string(i + 1)};
    }
    return msgs;
}

// Writes the messages into a new base and sets the last-read number of "Ivan Petrov".
inline void WriteArea(const std::string& path, ftn::TMsgBaseStyle style, ftn::TAreaStyle kind,
                      const std::vector<TMsgSpec>& msgs, int lastRead)
{
    if (style == ftn::msFTS1 || style == ftn::msOpus)
        std::filesystem::create_directories(path);
    else
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const ftn::TFidoAddr aka = ftn::TFidoAddr::CreateFromString("2:5020/1042.7", nullptr);
    ftn::TMsgBase base;
    base.SetDefaultAka(&aka);
    base.SetPathName(path);
    base.SetStyle(style);
    base.SetAreaStyle(kind);
    base.SetUserName("Ivan Petrov");
    base.Open();
    for (const TMsgSpec& s : msgs) {
        ftn::TMailMsg* m = base.NewMsg();
        m->FromName = s.From;
        m->ToName = s.To;
        m->Subject = s.Subject;
        if (!s.FromAddr.empty()) m->FromAddr = ftn::TFidoAddr::CreateFromString(s.FromAddr, &aka);
        if (!s.ToAddr.empty()) m->ToAddr = ftn::TFidoAddr::CreateFromString(s.ToAddr, &aka);
        m->Attr = s.Attr;
        m->Lines = s.Lines;
        m->SetDateWritten(s.Written);
        if (s.ReplyTo) m->SetReplyTo(s.ReplyTo);
        base.WriteMsg();
    }
    // The answered messages name their replies, as a tosser's reply linker leaves them.
    for (size_t i = 0; i < msgs.size(); ++i) {
        if (msgs[i].ReplyTo == 0) continue;
        base.GotoMsg(msgs[i].ReplyTo)->AddReply(int(i) + 1);
        base.Msg()->WriteHeader();
    }
    if (lastRead > 0) base.SetLastRead(lastRead);
    base.Close();
}

// Opens the area as a user does in the area window (its row selected, Enter) and returns its
// reader.
inline TFormViewer* OpenReader(TFormMain& form, const QString& tag)
{
    for (int i = 0; i < form.AreaListModel->rowCount(); ++i) {
        if (form.AreaListModel->NameAt(i) != tag) continue;
        form.AreaListView->setCurrentIndex(form.AreaListModel->index(i, 0));
        form.AreaListView->setFocus();
        QTest::keyClick(form.AreaListView, Qt::Key_Return);
        auto* viewer = qobject_cast<TFormViewer*>(form.Session.OpenViewers.Find(tag));
        if (viewer) {
            viewer->activateWindow();
            QCoreApplication::processEvents();
        }
        return viewer;
    }
    return nullptr;
}

// A profile whose AREAS.BBS lists the areas added before Start.
class TReaderHome {
public:
    // Adds an area to AREAS.BBS and writes its base: a *.MSG folder (a netmail area there), a
    // Squish base ("$") or a JAM base ("!"), both echo areas.
    std::string AddArea(const std::string& tag, ftn::TMsgBaseStyle style,
                        const std::vector<TMsgSpec>& msgs, int lastRead = 0)
    {
        const std::string path = Home.Path + "mail/" + ftn::UpperAscii(tag);
        const bool msg = style == ftn::msFTS1 || style == ftn::msOpus;
        WriteArea(path, style, msg ? ftn::asNetmail : ftn::asEcho, msgs, lastRead);
        const char* prefix = style == ftn::msSquish ? "$" : style == ftn::msJAM ? "!" : "";
        cfg_ += prefix + path + " " + tag + "\r\n";
        return path;
    }

    std::unique_ptr<TFormMain> Start()
    {
        WriteText(Home.Path + "mail/AREAS.BBS", cfg_);
        Home.Configure([](TConfiguration& c) { c.SetInt(settings::CfgType, 0); });
        // AREAS.BBS gives its areas the default address at loading: the profile's first one.
        auto form = Home.Start();
        form->activateWindow();
        return form;
    }

    // Opens the area as the area window does (selected row, Enter) and returns its reader.
    TFormViewer* Open(TFormMain& form, const QString& tag) { return OpenReader(form, tag); }

    TAppSession& S() { return Home.S(); }
    TUiHooks& Hooks() { return Home.Hooks(); }

    TTestHome Home;

private:
    std::string cfg_;
};

// A part of the reader (a label, an action, a menu, ...) found by the object name the window
// gives it, as a tester finds it on the screen; a reader without it fails the test.
template <class T>
T* Part(TFormViewer* v, const char* name)
{
    T* part = v->findChild<T*>(QString::fromLatin1(name));
    if (!part) throw std::logic_error(std::string("the reader has no ") + name);
    return part;
}

inline QAction* Action(TFormViewer* v, const char* name)
{
    return Part<QAction>(v, name);
}

inline QMenu* Menu(TFormViewer* v, const char* name)
{
    return Part<QMenu>(v, name);
}

// The body, where the reader's keys go.
inline QTextBrowser* Body(TFormViewer* v)
{
    return Part<QTextBrowser>(v, "Viewer");
}

inline QString Label(TFormViewer* v, const char* name)
{
    auto* label = v->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label>");
}

// The body as shown, one entry per line.
inline QStringList BodyLines(TFormViewer* v)
{
    QStringList lines;
    for (QTextBlock b = Body(v)->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

inline QColor LineColor(TFormViewer* v, int line)
{
    const QTextBlock b = Body(v)->document()->findBlockByNumber(line);
    QTextCursor c(b);
    c.movePosition(QTextCursor::NextCharacter);
    return c.charFormat().foreground().color();
}

// Presses a key on the body as the user does.
inline void Press(TFormViewer* v, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // A modal dialog that just closed hands the activation back later; shortcuts need it.
    if (!v->isActiveWindow()) {
        v->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(v));
    }
    QTest::keyClick(Body(v), key, mods);
}

}  // namespace readertest
