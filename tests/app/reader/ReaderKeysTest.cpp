// The reader as keyboard users drive it: an open menu keeps its keys, the docked list passes the
// reader's keys on, the go-to field lies over the number, the Options menu shows keys and
// checks, the list window stays on the screen and keeps its dock, Page Down reads on into the
// next area with unread mail, and a sender goes on the twit list from the reader.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionMenuItem>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "MsgsList.h"
#include "ReaderTestUtil.h"
#include "UnitTopicsList.h"

using namespace readertest;

namespace {

class ReaderKeys : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<TFormViewer*>(w); viewer && viewer->isVisible())
                viewer->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TFormViewer* OpenArea(const QString& tag)
    {
        if (!form) form = home.Start();
        TFormViewer* v = home.Open(*form, tag);
        EXPECT_TRUE(v) << tag.toStdString();
        return v;
    }
    static int Shown(TFormViewer* v) { return Label(v, "LabelMsgNum").section(' ', 0, 0).toInt(); }
    static TFormMsgsList* ShowList(TFormViewer* v)
    {
        Press(v, Qt::Key_L);
        QCoreApplication::processEvents();
        return v->FormMsgsList;
    }
    static int CurrentRow(TFormMsgsList* l)
    {
        const QModelIndexList rows = l->ListView->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    // Opens a menu of the menu bar with its Alt key, as the user does.
    static QWidget* OpenMenu(TFormViewer* v, Qt::Key key)
    {
        QTest::keyClick(Body(v), key, Qt::AltModifier);
        EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
        return QApplication::activePopupWidget();
    }
    static void CloseMenus()
    {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        QCoreApplication::processEvents();
    }

    TReaderHome home;
    std::unique_ptr<TFormMain> form;
};

TEST_F(ReaderKeys, AnOpenMenuGetsItsKeys)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(3), 3);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    ASSERT_EQ(Shown(v), 3);

    // Right in the Message menu goes on to the next menu; on the last message the reader does
    // not ask to leave the area.
    ASSERT_EQ(OpenMenu(v, Qt::Key_M), Menu(v, "MessageMenu"));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
    QCoreApplication::processEvents();
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty())
        << home.Hooks().Boxes.Shown.join("|").toStdString();
    EXPECT_EQ(Shown(v), 3);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), Menu(v, "ActionsMenu"));
    // Left comes back without moving the reader either.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Left);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), Menu(v, "MessageMenu"));
    EXPECT_EQ(Shown(v), 3);
    CloseMenus();

    // T in the Selection menu is the menu's "Toggle all marks", not the topics list.
    ASSERT_EQ(OpenMenu(v, Qt::Key_S), Menu(v, "SelectionMenu"));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_T);
    QCoreApplication::processEvents();
    CloseMenus();
    EXPECT_FALSE(FormTopicsList(home.S())->isVisible());
    EXPECT_EQ(v->MarkedMsgs.Count(), 3);

    // With the menus closed the keys are the reader's again.
    Press(v, Qt::Key_Left);
    EXPECT_EQ(Shown(v), 2);
}

TEST_F(ReaderKeys, TheDockedListPassesTheReadersKeysOn)
{
    home.AddArea("FIDO.TEST", ftn::msJAM, Plain(6), 0);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    v->resize(700, 600);
    TFormMsgsList* l = ShowList(v);
    l->setFloating(false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(l->Docked());
    ASSERT_EQ(l->focusWidget(), l->ListView);
    struct TStep {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        int Shown;
    };
    // The reader moves and the row follows it; the focus stays in the list.
    for (const TStep s :
         {TStep{Qt::Key_End, Qt::ControlModifier, 6}, TStep{Qt::Key_Home, Qt::ControlModifier, 1},
          TStep{Qt::Key_Right, Qt::NoModifier, 2}, TStep{Qt::Key_Right, Qt::NoModifier, 3},
          TStep{Qt::Key_Left, Qt::NoModifier, 2}}) {
        QTest::keyClick(l->ListView, s.Key, s.Mods);
        QCoreApplication::processEvents();
        EXPECT_EQ(Shown(v), s.Shown) << QKeySequence(s.Key | s.Mods).toString().toStdString();
        EXPECT_EQ(CurrentRow(l), s.Shown - 1);
        EXPECT_EQ(l->focusWidget(), l->ListView);
    }
    // Up and Down stay the list's own: they move the highlight, Enter then shows the row.
    QTest::keyClick(l->ListView, Qt::Key_Down);
    QTest::keyClick(l->ListView, Qt::Key_Down);
    EXPECT_EQ(CurrentRow(l), 3);
    EXPECT_EQ(Shown(v), 2);
    QTest::keyClick(l->ListView, Qt::Key_Return);
    EXPECT_EQ(Shown(v), 4);
}

TEST_F(ReaderKeys, TheGoToFieldLiesOverTheNumberAndTheHeaderStays)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(12), 0);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    QCoreApplication::processEvents();
    std::vector<QLabel*> labels;
    for (const char* name : {"LabelFrom", "LabelFromName", "LabelFromAddr", "LabelMsgWritten",
                             "LabelTo", "LabelToName", "LabelSubject", "LabelSubj", "LabelFlags"})
        labels.push_back(Part<QLabel>(v, name));
    QLabel* numberLabel = Part<QLabel>(v, "LabelMsgNum");
    QLineEdit* edit = Part<QLineEdit>(v, "EditMsgNum");
    std::vector<QRect> before;
    for (QLabel* l : labels) before.push_back(l->geometry());
    const QRect number = numberLabel->geometry();
    const auto headerStays = [&](const char* when) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ(labels[i]->geometry(), before[i])
                << labels[i]->objectName().toStdString() << " " << when;
    };

    Press(v, Qt::Key_G, Qt::AltModifier);
    ASSERT_TRUE(edit->isVisible());
    EXPECT_FALSE(numberLabel->isVisible());
    EXPECT_TRUE(edit->hasFocus());
    headerStays("while typing");
    // The field starts where the number stood, on its row, and is two pixels taller.
    EXPECT_EQ(edit->x(), number.x());
    EXPECT_NEAR(edit->geometry().center().y(), number.center().y(), 2);
    EXPECT_EQ(edit->height(), number.height() + 2);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "9");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Shown(v), 9);
    EXPECT_TRUE(numberLabel->isVisible());
    headerStays("after Enter");

    // A double click on the number opens the field the same way.
    QTest::mouseDClick(numberLabel, Qt::LeftButton);
    ASSERT_TRUE(edit->isVisible());
    headerStays("after the double click");
    SaveShot(v, "goto-field");
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(Shown(v), 9);
}

// A protected member of QMenu through a pointer to it: what the menu draws for an item.
struct TMenuPeek : QMenu {
    using QMenu::initStyleOption;
};

TEST_F(ReaderKeys, TheOptionsMenuShowsItsKeysAndChecksAndDeleteLooksEnabled)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(2), 0);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    const auto item = [v](QAction* a) {
        QStyleOptionMenuItem o;
        void (QMenu::*init)(QStyleOptionMenuItem*, const QAction*) const =
            &TMenuPeek::initStyleOption;
        (Menu(v, "OptionsMenu")->*init)(&o, a);
        return o;
    };
    ASSERT_EQ(OpenMenu(v, Qt::Key_O), Menu(v, "OptionsMenu"));
    struct TKey {
        QAction* Action;
        const char* Key;
    };
    for (const TKey k :
         {TKey{Action(v, "ChangeTemplateItem"), "Ctrl+T"},
          TKey{Action(v, "ActionKludge"), "Ctrl+K"}, TKey{Action(v, "WordWrapItem"), "Alt+W"}})
        EXPECT_TRUE(item(k.Action).text.endsWith(QStringLiteral("\t") + k.Key))
            << item(k.Action).text.toStdString();
    // Both switches are drawn as check marks (an icon would be drawn in place of the mark).
    for (QAction* a : {Action(v, "ActionKludge"), Action(v, "WordWrapItem")}) {
        EXPECT_EQ(item(a).checkType, QStyleOptionMenuItem::NonExclusive);
        EXPECT_TRUE(item(a).icon.isNull()) << a->objectName().toStdString();
        EXPECT_FALSE(item(a).checked);
    }
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_S);  // "&Show kludges"
    QCoreApplication::processEvents();
    EXPECT_TRUE(Action(v, "ActionKludge")->isChecked());
    EXPECT_TRUE(item(Action(v, "ActionKludge")).checked);
    CloseMenus();

    // The Delete button's icon has colour when it is enabled: a grey one reads as disabled.
    auto* button = qobject_cast<QToolButton*>(
        Part<QToolBar>(v, "ToolBarActions")->widgetForAction(Action(v, "ActionDeleteMsg")));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    const QImage image = button->icon().pixmap(22, QIcon::Normal).toImage();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && c.hsvSaturation() > 100) ++coloured;
        }
    EXPECT_GT(coloured, 10);
}

TEST_F(ReaderKeys, TheListWindowStaysOnTheScreenAndKeepsItsDock)
{
    home.AddArea("FIDO.TEST", ftn::msSquish, Plain(3), 0);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    const QRect screen = v->screen()->availableGeometry();
    // Over a reader at the screen's corner the list, wider than the reader, would start left of
    // the screen.
    v->setGeometry(screen.left(), screen.top(), 600, 400);
    TFormMsgsList* l = ShowList(v);
    ASSERT_TRUE(l->isVisible());
    EXPECT_TRUE(screen.contains(l->frameGeometry())) << l->frameGeometry().x();
    // A stored place off the screen comes back on it, and is stored so.
    QTest::keyClick(l->ListView, Qt::Key_Escape);
    home.S().Settings->WriteString("TFormMsgsList", "NormPos", "-300,-80,400,220");
    const QSize size = screen.size();
    home.S().Settings->WriteString(
        "TFormMsgsList",
        QString("NormPos(%1x%2)").arg(size.width()).arg(size.height()).toStdString(),
        "-300,-80,400,220");
    ShowList(v);
    EXPECT_TRUE(screen.contains(l->frameGeometry()))
        << l->frameGeometry().x() << "," << l->frameGeometry().y();
    EXPECT_EQ(l->size(), QSize(700, 300));

    // Docked when the reader closed, docked when the area opens again.
    l->setFloating(false);
    QCoreApplication::processEvents();
    v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    l = ShowList(v);
    EXPECT_TRUE(l->Docked());
    EXPECT_GT(DockPanelHeight(v), 0);
    // And floating again after it was undocked.
    l->setFloating(true);
    QCoreApplication::processEvents();
    v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    l = ShowList(v);
    EXPECT_FALSE(l->Docked());
    EXPECT_TRUE(screen.contains(l->frameGeometry()));
}

TEST_F(ReaderKeys, TheSenderGoesOnTheTwitListFromTheReaderAfterAConfirmation)
{
    std::vector<TMsgSpec> msgs = Plain(4);
    msgs[1].From = "Loud Person";
    msgs[2].To = "Loud Person";
    home.AddArea("FIDO.TEST", ftn::msSquish, msgs, 1);
    TFormViewer* v = OpenArea("FIDO.TEST");
    ASSERT_TRUE(v);
    ASSERT_EQ(Shown(v), 2);
    EXPECT_TRUE(Menu(v, "ActionsMenu")->actions().contains(Action(v, "MsgTwitSender")));
    // No keeps everything as it was.
    home.Hooks().Boxes.Answers = {QMessageBox::No};
    Press(v, Qt::Key_T, Qt::AltModifier);
    ASSERT_EQ(home.Hooks().Boxes.Shown.size(), 1);
    EXPECT_TRUE(home.Hooks().Boxes.Shown[0].startsWith("Add \"Loud Person\" to the twit list?"))
        << home.Hooks().Boxes.Shown[0].toStdString();
    EXPECT_TRUE(home.S().Configuration->TwitList.empty());
    EXPECT_EQ(Shown(v), 2);
    // Yes stores the name and passes on over the message to it as well.
    Press(v, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(home.S().Configuration->TwitList, ftn::TStringList({"N|Loud Person"}));
    EXPECT_EQ(Shown(v), 4);
    TConfiguration stored(home.Home.ProfileDir + "kestro.ini");
    stored.Load();
    EXPECT_EQ(stored.TwitList, ftn::TStringList({"N|Loud Person"}));
    // The navigation passes over both from now on, back and forth.
    Press(v, Qt::Key_Left);
    EXPECT_EQ(Shown(v), 1);
    Press(v, Qt::Key_Right);
    EXPECT_EQ(Shown(v), 4);
}

struct TReadOnCase {
    const char* Name;
    bool ReadsOn, NextArea;
};
void PrintTo(const TReadOnCase& row, std::ostream* os)
{
    *os << row.Name;
}

class ReaderReadOn : public ReaderKeys, public ::testing::WithParamInterface<TReadOnCase> {};

TEST_P(ReaderReadOn, PageDownReadsThroughTheAreaIntoTheNextWithUnreadMail)
{
    const TReadOnCase& c = GetParam();
    std::vector<TMsgSpec> msgs = Plain(3);
    msgs[0].Lines.clear();
    for (int i = 1; i <= 80; ++i) msgs[0].Lines.push_back("Line " + std::to_string(i));
    msgs[1].From = "Twit";
    home.AddArea("A.FIRST", ftn::msSquish, msgs, 0);
    home.AddArea("B.READ", ftn::msSquish, Plain(2), 2);
    // Its start message (after the last read, 2) is a twit: reading on passes over it forward.
    std::vector<TMsgSpec> unread = Plain(4);
    unread[2].From = "Twit";
    home.AddArea("C.UNREAD", ftn::msJAM, unread, 2);
    home.Home.Configure([&](TConfiguration& cfg) {
        cfg.TwitList = {"N|Twit"};
        if (!c.ReadsOn) cfg.SetBool(settings::PageDownReadsOn, false);
        if (!c.NextArea) cfg.SetBool(settings::ReadOnNextArea, false);
    });
    TFormViewer* v = OpenArea("A.FIRST");
    ASSERT_TRUE(v);
    ASSERT_EQ(Shown(v), 1);
    QScrollBar* bar = Body(v)->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Page Down pages through the text first.
    int pages = 0;
    while (bar->value() < bar->maximum() && pages < 100) {
        Press(v, Qt::Key_PageDown);
        ++pages;
        ASSERT_EQ(Shown(v), 1);
    }
    EXPECT_GT(pages, 0);
    Press(v, Qt::Key_PageDown);
    if (!c.ReadsOn) {
        EXPECT_EQ(Shown(v), 1) << "without reading on Page Down stays at the end";
        EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty());
        return;
    }
    // At the end of the text the next message, passing over the twit.
    EXPECT_EQ(Shown(v), 3);
    // At the end of the area the question, then the next area with unread mail.
    Press(v, Qt::Key_PageDown);
    EXPECT_EQ(home.Hooks().Boxes.Shown, QStringList({"Exit area?"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(home.S().OpenViewers.Find("A.FIRST"), nullptr);
    EXPECT_EQ(home.S().OpenViewers.Find("B.READ"), nullptr);
    auto* next = qobject_cast<TFormViewer*>(home.S().OpenViewers.Find("C.UNREAD"));
    EXPECT_EQ(next != nullptr, c.NextArea);
    if (next) {
        EXPECT_EQ(Shown(next), 4);
    }
    ftn::TMsgBase base;
    base.SetPathName(home.Home.Path + "mail/A.FIRST");
    base.SetStyle(ftn::msSquish);
    base.SetUserName("Ivan Petrov");
    base.Open();
    EXPECT_EQ(base.GetLastRead(), 3);
}

INSTANTIATE_TEST_SUITE_P(Settings, ReaderReadOn,
                         ::testing::Values(TReadOnCase{"ReadsOnIntoTheNextArea", true, true},
                                           TReadOnCase{"ReadsOnWithinTheArea", true, false},
                                           TReadOnCase{"PagesOnly", false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
