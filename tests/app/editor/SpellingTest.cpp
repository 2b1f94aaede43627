// Spelling in a text area: the underline through the highlighter's formats, what is left alone,
// only the blocks on screen checked, the context menu's items and the whole-text check.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <filesystem>

#include "Spelling.h"

using namespace kestro;

namespace {

// Exercises spell checking on a real, shown QPlainTextEdit, with a checker whose word file is
// private to the process. Each test passes its text through Show, which fills the editor, exposes
// it, then sets the language, so the highlighter works on a laid-out viewport. Results are read
// back through Marked, or from the menu, the dialog and the status text. The checker, editor and
// highlighter are built afresh for each test, so an added or ignored word doesn't reach the next
// one. Tests skip when the dictionary they need isn't installed.
class Spelling : public ::testing::Test {
protected:
    void SetUp() override
    {
        words_ = std::filesystem::temp_directory_path() /
                 ("kestro-spelling-" + std::to_string(::getpid()) + ".dic");
        // A process id can come round again, so a file left by an interrupted run could already
        // hold words such as "Kestrofido". It has to go before the checker is given the path.
        std::filesystem::remove(words_);
        checker_ = std::make_unique<TSpellChecker>(words_.string());
        if (!checker_->HasLanguage("en_US")) GTEST_SKIP() << "no en_US dictionary installed";
        // The small fixed size keeps most of a long text off screen, which the test of visible
        // blocks depends on.
        edit_.resize(500, 300);
        edit_.setLineWrapMode(QPlainTextEdit::NoWrap);
        highlighter_ = new TSpellHighlighter(&edit_, checker_.get());
    }
    // googletest calls this after a skipped SetUp too; removing a file that doesn't exist is no
    // error.
    void TearDown() override { std::filesystem::remove(words_); }

    void Show(const QString& text, const QString& language = QStringLiteral("en_US"))
    {
        edit_.setPlainText(text);
        edit_.show();
        // A failed ASSERT here leaves Show but not the calling test, which then goes on with no
        // language set.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit_));
        highlighter_->SetLanguage(language);
        QCoreApplication::processEvents();
    }

    // The underlined words of a line, as the highlighter formatted them.
    QStringList Marked(int blockNumber)
    {
        // A syntax highlighter puts its formats in the block's layout, not in the document's own
        // character formats, so a cursor's charFormat wouldn't show them. Range starts count from
        // the block's start: in "Hello wrold" the range 6, length 5 gives "wrold".
        const QTextBlock block = edit_.document()->findBlockByNumber(blockNumber);
        QStringList marked;
        for (const QTextLayout::FormatRange& r : block.layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                marked << block.text().mid(r.start, r.length);
        return marked;
    }

    std::filesystem::path words_;
    // Declared before edit_ and so destroyed after it: the highlighter was handed both as plain
    // pointers.
    std::unique_ptr<TSpellChecker> checker_;
    QPlainTextEdit edit_;
    TSpellHighlighter* highlighter_ = nullptr;
};

TEST_F(Spelling, UnderlinesMisspeltWordsAndLeavesQuotesAndStandardLinesAlone)
{
    Show(
        QStringLiteral("Hello wrold, see www.exampel.org\n"
                       " AB> quoted txet stays\n"
                       "--- Kestrro\n"
                       " * Origin: Sume plase (2:5020/1)\n"
                       "FIDO abc123 speling"));
    // "wrold" is the one mark, so the misspelt web address in the same line is passed over. In
    // block 4 likewise "FIDO" and "abc123" stay clear while "speling" is marked.
    EXPECT_EQ(Marked(0), QStringList{QStringLiteral("wrold")});
    EXPECT_TRUE(Marked(1).isEmpty());
    EXPECT_TRUE(Marked(2).isEmpty());
    EXPECT_TRUE(Marked(3).isEmpty());
    EXPECT_EQ(Marked(4), QStringList{QStringLiteral("speling")});
    EXPECT_EQ(highlighter_->StatusText(), QStringLiteral("Spelling: en_US"));

    // Typing marks as it goes.
    QTextCursor cursor(edit_.document()->findBlockByNumber(0));
    cursor.movePosition(QTextCursor::EndOfBlock);
    edit_.setTextCursor(cursor);
    // No space or punctuation follows "tpyo", so a word still at the caret is expected to be
    // marked as well.
    QTest::keyClicks(&edit_, QStringLiteral(" tpyo"));
    EXPECT_EQ(Marked(0), (QStringList{QStringLiteral("wrold"), QStringLiteral("tpyo")}));
}

TEST_F(Spelling, MixedScriptWordsAreCheckedAsTheirLookalikes)
{
    if (!checker_->HasLanguage("ru_RU")) GTEST_SKIP() << "no ru_RU dictionary installed";
    // "Нет" and "Привет" with the Latin H and p typed for their Cyrillic lookalikes.
    Show(QString::fromUtf8("H\xD0\xB5\xD1\x82, \xD0\x9Fp\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                           "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xD1\x82"),
         QStringLiteral("ru_RU"));
    // The third word is the control. Its mark shows that the Russian dictionary was in use, so the
    // two mixed words are clear because they passed, not because nothing was checked.
    EXPECT_EQ(
        Marked(0),
        QStringList{QString::fromUtf8("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xD1\x82")});
}

TEST_F(Spelling, OnlyTheBlocksOnScreenAreChecked)
{
    QStringList lines;
    for (int i = 0; i < 10000; ++i) lines << QStringLiteral("line %1 with a wrold in it").arg(i);
    Show(lines.join(QLatin1Char('\n')));
    EXPECT_EQ(Marked(0), QStringList{QStringLiteral("wrold")});
    // QTextBlock reports -1 until a user state is set, so this tells a block the highlighter never
    // reached from one it checked and found correct.
    EXPECT_EQ(edit_.document()->findBlockByNumber(9999).userState(), -1);
    EXPECT_TRUE(Marked(9999).isEmpty());

    edit_.verticalScrollBar()->setValue(edit_.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(Marked(9999), QStringList{QStringLiteral("wrold")});
    // The jump to the end skips the middle, so block 5000 must stay untouched: scrolling checks
    // what comes into view, not all that lies between.
    EXPECT_EQ(edit_.document()->findBlockByNumber(5000).userState(), -1);
}

TEST_F(Spelling, ContextMenuOffersSuggestionsAddAndIgnore)
{
    Show(QStringLiteral("Hello wrold and Kestrofido"));
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    // The second argument is a character position in the text: "wrold" takes 6 to 10.
    highlighter_->AddMenuItems(&menu, 8);  // inside "wrold"
    const QList<QAction*> suggestions =
        menu.findChildren<QAction*>(QStringLiteral("SpellSuggestion"));
    ASSERT_FALSE(suggestions.isEmpty());
    EXPECT_LE(suggestions.size(), 8);
    ASSERT_NE(menu.findChild<QAction*>(QStringLiteral("SpellAdd")), nullptr);
    // "Copy" was there first and is now last, so the spelling items go in above the existing ones.
    EXPECT_EQ(menu.actions().last()->text(), QStringLiteral("Copy"));
    QAction* world = nullptr;
    for (QAction* a : suggestions)
        if (a->text() == QStringLiteral("world")) world = a;
    ASSERT_NE(world, nullptr);
    world->trigger();
    EXPECT_EQ(edit_.toPlainText(), QStringLiteral("Hello world and Kestrofido"));
    EXPECT_TRUE(Marked(0).contains(QStringLiteral("Kestrofido")));

    QMenu second;
    // "world" is as long as "wrold", so positions after it haven't moved and 20 still falls in
    // "Kestrofido", which takes 16 to 25.
    highlighter_->AddMenuItems(&second, 20);
    second.findChild<QAction*>(QStringLiteral("SpellAdd"))->trigger();
    // Adding a word must clear its underline at once, though the text itself hasn't changed.
    EXPECT_TRUE(Marked(0).isEmpty());
    EXPECT_TRUE(checker_->Check("Kestrofido"));

    QMenu onRightWord;
    highlighter_->AddMenuItems(&onRightWord, 1);
    EXPECT_TRUE(onRightWord.actions().isEmpty());
}

TEST_F(Spelling, WholeTextCheckStepsFromWordToWord)
{
    Show(QStringLiteral("Thsi is\n AB> quotted\nspeling and wrold"));
    TSpellDialog dialog(&edit_, highlighter_);
    ASSERT_TRUE(dialog.FindNext());
    EXPECT_EQ(edit_.textCursor().selectedText(), QStringLiteral("Thsi"));
    // value(0) yields null for an empty result, where indexing would be out of range.
    dialog.ListSuggestions->setCurrentItem(
        dialog.ListSuggestions->findItems(QStringLiteral("This"), Qt::MatchExactly).value(0));
    dialog.ButtonChange->click();
    // One click both replaces "Thsi" and moves on. The next stop is in the third line, so
    // "quotted" in the quoted line is passed over.
    EXPECT_EQ(edit_.textCursor().selectedText(), QStringLiteral("speling"));
    dialog.ButtonIgnore->click();
    EXPECT_EQ(edit_.textCursor().selectedText(), QStringLiteral("wrold"));
    dialog.ButtonIgnore->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(edit_.toPlainText().startsWith(QStringLiteral("This is\n")));
    // "speling" and "wrold" are still in the text, yet a fresh dialog on the same editor and
    // highlighter has nothing to stop at.
    EXPECT_FALSE(TSpellDialog(&edit_, highlighter_).FindNext());
}

TEST_F(Spelling, MissingDictionaryIsAStatusLineAndNoMarks)
{
    Show(QStringLiteral("Hello wrold"), QStringLiteral("xx_NOWHERE"));
    EXPECT_TRUE(Marked(0).isEmpty());
    EXPECT_EQ(highlighter_->StatusText(), QStringLiteral("No spelling dictionary for xx_NOWHERE"));
    // Switching off has its own status text, distinct from that of a language whose dictionary is
    // missing.
    highlighter_->SetLanguage(QString::fromLatin1(kSpellNone));
    EXPECT_EQ(highlighter_->StatusText(), QStringLiteral("Spelling: off"));
}

}  // namespace
