// Spelling in the editor window: the language of each area, the status bar line, the marks of
// what is typed, F7's check of the whole text and a missing dictionary that is no error.
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>

#include "EditorTestUtil.h"
#include "SpellCheck.h"
#include "Spelling.h"

using namespace apptest;

namespace {

class EditorSpelling : public TEditorTest {
protected:
    void SetUp() override
    {
        TEditorTest::SetUp();
        TSpellChecker probe;
        if (!probe.HasLanguage("en_US")) GTEST_SKIP() << "no en_US dictionary installed";
        home.S().AreaDefs->WriteString("FIDO.TECH", "SpellLanguage", "en_US");
        home.S().AreaDefs->WriteString("SU.MSG", "SpellLanguage", "xx_NOWHERE");
        home.S().Configuration->Ini().WriteString("MsgEditor", "SpellLanguage", "None");
    }

    QStringList Marked()
    {
        QStringList marked;
        for (QTextBlock b = Form->Editor->document()->begin(); b.isValid(); b = b.next())
            for (const QTextLayout::FormatRange& r : b.layout()->formats())
                if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                    marked << b.text().mid(r.start, r.length);
        return marked;
    }
};

TEST_F(EditorSpelling, EachAreaItsLanguageTypedWordsMarked)
{
    Open(TEditorMode::New, "FIDO.TECH", {});
    EXPECT_EQ(Form->StatusPanels[2]->text(), "Spelling: en_US");
    EnterText();
    Form->Editor->moveCursor(QTextCursor::End);
    QTest::keyClick(Form->Editor, Qt::Key_Return);
    QTest::keyClicks(Form->Editor, "This is a tset of speling");
    QCoreApplication::processEvents();
    EXPECT_EQ(Marked(), (QStringList{"tset", "speling"}));
    Form->done(QDialog::Rejected);

    // The profile's own setting: off.
    Open(TEditorMode::New, "NETMAIL", {});
    EXPECT_EQ(Form->StatusPanels[2]->text(), "Spelling: off");
    Form->done(QDialog::Rejected);

    // A dictionary that is not installed is a line in the status bar, never a box.
    home.Hooks().Boxes.Shown.clear();
    Open(TEditorMode::New, "SU.MSG", {});
    EXPECT_EQ(Form->StatusPanels[2]->text(), "No spelling dictionary for xx_NOWHERE");
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty());
    Form->done(QDialog::Rejected);
}

TEST_F(EditorSpelling, LanguageMenuChangesItForThisMessageAndF7ChecksTheText)
{
    Open(TEditorMode::New, "NETMAIL", {});
    Form->MessageSpellLanguage->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    QAction* english = nullptr;
    for (QAction* a : Form->MessageSpellLanguage->actions())
        if (a->text() == "en_US") english = a;
    ASSERT_NE(english, nullptr);
    Form->MessageSpellLanguage->hide();
    english->trigger();
    EXPECT_EQ(Form->StatusPanels[2]->text(), "Spelling: en_US");

    Form->EditToName->setText("Anna");
    EnterText();
    Form->Editor->setPlainText("Hello wrold\n AB> quotted\nall rihgt");
    QString seen;
    home.Hooks().Dialogs.push_back([&seen](QDialog* d) {
        auto* dialog = qobject_cast<TSpellDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        seen = dialog->LabelWord->text();
        dialog->ButtonIgnore->click();
        seen += " | " + dialog->LabelWord->text();
        dialog->ButtonClose->click();
    });
    QTest::keyClick(Form->Editor, Qt::Key_F7);
    EXPECT_EQ(seen, "Not in the dictionary: wrold | Not in the dictionary: rihgt");
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());

    // Nothing left to find: the status bar says so and no dialog comes.
    Form->Editor->setPlainText("Hello world");
    Form->MessageSpellCheck->trigger();
    EXPECT_EQ(Form->StatusPanels[2]->text(), "Spelling: en_US, no misspelt words");
    EXPECT_TRUE(home.Hooks().UnexpectedDialogs.isEmpty());

    // The next message starts again with its area's language.
    Form->done(QDialog::Rejected);
    Open(TEditorMode::New, "NETMAIL", {});
    EXPECT_EQ(Form->StatusPanels[2]->text(), "Spelling: off");
    Form->done(QDialog::Rejected);
}

}  // namespace
