// The reader's search through the find dialog: the hit alone is shown and counted as read, a
// search that finds nothing stays on its start, Esc stops a long one, twits are passed over.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>

#include "ReaderTestUtil.h"
#include "UnitFind.h"

using namespace readertest;

namespace {

class Find : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (v) v->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TFormViewer* OpenArea(const std::vector<TMsgSpec>& msgs, int lastRead)
    {
        path = home.AddArea("FIDO.TEST", ftn::msJAM, msgs, lastRead);
        form = home.Start();
        v = home.Open(*form, "FIDO.TEST");
        // The messages shown from now on are recorded (in place of the receipt's offer).
        if (v)
            v->OnMessageShown = [this](TFormViewer* viewer) {
                shown_.push_back(viewer->MB.CurrentNo());
            };
        return v;
    }
    // Runs Ctrl+F with the dialog filled in; `ok` false answers Cancel.
    void Search(const QString& text, bool from, bool to, bool subject, bool body, bool ok = true)
    {
        home.Hooks().Dialogs.push_back([=](QDialog* d) {
            auto* f = static_cast<TFormFind*>(d);
            f->EditText->setText(text);
            f->CheckFromName->setChecked(from);
            f->CheckToName->setChecked(to);
            f->CheckSubject->setChecked(subject);
            f->CheckMsgText->setChecked(body);
            ok ? f->accept() : f->reject();
        });
        v->activateWindow();
        QCoreApplication::processEvents();
        Press(v, Qt::Key_F, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    int Shown() { return Label(v, "LabelMsgNum").section(' ', 0, 0).toInt(); }
    // The messages the reader showed (and counted as read) since the last call.
    std::vector<int> ShownSince()
    {
        std::vector<int> out;
        out.swap(shown_);
        return out;
    }
    TReaderHome home;
    std::unique_ptr<TFormMain> form;
    TFormViewer* v = nullptr;
    std::string path;

private:
    std::vector<int> shown_;
};

TEST_F(Find, ShowsOnlyTheHitAndCountsOnlyItAsRead)
{
    std::vector<TMsgSpec> msgs = Plain(6);
    msgs[4].From = "Ivan Petrov";
    msgs[4].Lines = {"The WORD in capitals"};
    msgs[5].From = "ivan petrov";
    ASSERT_TRUE(OpenArea(msgs, 0));
    ASSERT_EQ(Shown(), 1);
    ShownSince();
    // Letter case counts in the sender name...
    Search("ivan", true, false, false, false);
    EXPECT_EQ(Shown(), 6);
    EXPECT_EQ(ShownSince(), std::vector<int>({6}));
    EXPECT_EQ(v->MB.Msg()->GetTimesRead(), 1);
    // ...and not in the body.
    Press(v, Qt::Key_Home, Qt::ControlModifier);
    ShownSince();
    Search("word", false, false, false, true);
    EXPECT_EQ(Shown(), 5);
    EXPECT_EQ(ShownSince(), std::vector<int>({5}));
    // The dialog keeps its entries for the next search.
    EXPECT_EQ(FormFind(home.S())->EditText->text(), "word");
    EXPECT_TRUE(FormFind(home.S())->CheckMsgText->isChecked());
    SaveShot(FormFind(home.S()), "find");
}

TEST_F(Find, NothingFoundOrCancelStaysOnTheStartMessage)
{
    ASSERT_TRUE(OpenArea(Plain(5), 2));
    ASSERT_EQ(Shown(), 3);
    ShownSince();
    Search("Nowhere", false, false, true, true);
    EXPECT_EQ(Shown(), 3);
    EXPECT_EQ(v->MB.CurrentNo(), 3);
    EXPECT_EQ(v->MB.Msg()->Subject, "Message 3");
    EXPECT_EQ(ShownSince(), std::vector<int>()) << "the start message is not shown again";
    EXPECT_EQ(v->StatusLabel()->text(), "Nothing found");
    // The next message shown takes the note away.
    Press(v, Qt::Key_Right);
    EXPECT_EQ(v->StatusLabel()->text(), "");
    Press(v, Qt::Key_Left);
    Search("Message", false, false, true, false, false);
    EXPECT_EQ(Shown(), 3);
    // From the last message nothing is found: there is no wrap-around.
    Press(v, Qt::Key_End, Qt::ControlModifier);
    Search("Message", false, false, true, false);
    EXPECT_EQ(Shown(), 5);
    EXPECT_EQ(v->MB.CurrentNo(), 5);
}

TEST_F(Find, F3RepeatsTheLastSearchForwardAndShiftF3Backward)
{
    std::vector<TMsgSpec> msgs = Plain(7);
    for (int n : {2, 4, 6}) msgs[n - 1].Subject = "wanted " + std::to_string(n);
    msgs[3].From = "Twit";
    home.Home.Configure([](TConfiguration& c) { c.TwitList = {"N|Twit"}; });
    ASSERT_TRUE(OpenArea(msgs, 0));
    ASSERT_EQ(Shown(), 1);
    Search("wanted", false, false, true, false);
    EXPECT_EQ(Shown(), 2);
    struct TStep {
        Qt::KeyboardModifiers Mods;
        int Shown;
        const char* Status;
    };
    // Forward past the twit, nothing after the last hit; backward the same way down to the
    // first.
    for (const TStep s :
         {TStep{Qt::NoModifier, 6, ""}, TStep{Qt::NoModifier, 6, "Nothing found"},
          TStep{Qt::ShiftModifier, 2, ""}, TStep{Qt::ShiftModifier, 2, "Nothing found"}}) {
        Press(v, Qt::Key_F3, s.Mods);
        QCoreApplication::processEvents();
        EXPECT_EQ(Shown(), s.Shown);
        EXPECT_EQ(v->MB.CurrentNo(), s.Shown);
        EXPECT_EQ(v->StatusLabel()->text(), s.Status);
    }
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty())
        << home.Hooks().UnexpectedDialogs.join("|").toStdString();
}

TEST_F(Find, F3BeforeAnySearchAsksWhatToFind)
{
    std::vector<TMsgSpec> msgs = Plain(3);
    msgs[0].Subject = "wanted";
    ASSERT_TRUE(OpenArea(msgs, 2));
    ASSERT_EQ(Shown(), 3);
    // Shift+F3 asks, then searches backward.
    home.Hooks().Dialogs.push_back([](QDialog* d) {
        auto* f = static_cast<TFormFind*>(d);
        f->EditText->setText("wanted");
        f->accept();
    });
    Press(v, Qt::Key_F3, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(home.Hooks().Dialogs.empty());
    EXPECT_EQ(Shown(), 1);
}

TEST_F(Find, PassesOverTwits)
{
    std::vector<TMsgSpec> msgs = Plain(4);
    msgs[1].From = "Twit";
    msgs[1].Subject = "wanted";
    msgs[3].Subject = "wanted too";
    home.Home.Configure([](TConfiguration& c) { c.TwitList = {"N|Twit"}; });
    ASSERT_TRUE(OpenArea(msgs, 0));
    Search("wanted", false, false, true, false);
    EXPECT_EQ(Shown(), 4);
}

TEST_F(Find, EscStopsALongSearchOnTheStartMessage)
{
    ASSERT_TRUE(OpenArea(Plain(3000), 0));
    QString progress;
    int slices = 0;
    FormFind(home.S())->ProgressHook = [&](const TMsgSearch& s) {
        ++slices;
        progress = v->StatusLabel()->text();
        // The window still takes keys: Esc reaches the search, other keys move nothing.
        QTest::keyClick(Body(v), Qt::Key_Right);
        if (s.Position() > 1) QTest::keyClick(Body(v), Qt::Key_Escape);
    };
    ShownSince();
    Search("Message 2999", false, false, true, false);
    EXPECT_EQ(ShownSince(), std::vector<int>());
    EXPECT_GE(slices, 1);
    EXPECT_TRUE(v->isVisible()) << "Esc stops the search, not the reader";
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(v->MB.CurrentNo(), 1);
    EXPECT_EQ(v->StatusLabel()->text(), "");
}

TEST_F(Find, ClosingTheReaderStopsTheSearchFirst)
{
    ASSERT_TRUE(OpenArea(Plain(300), 0));
    FormFind(home.S())->SliceMs = 0;
    FormFind(home.S())->ProgressHook = [&](const TMsgSearch&) { v->close(); };
    Search("Nowhere", false, false, true, false);
    // The reader stayed while the search ran over its base and closes once it has stopped.
    EXPECT_TRUE(WaitFor([this] { return home.S().OpenViewers.Find("FIDO.TEST") == nullptr; }));
    v = nullptr;
}

}  // namespace
