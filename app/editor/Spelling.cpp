/*
 * Marks misspelt words in a plain text editor and steps a dialog through them. The highlighter
 * splits a block into words, asks the checker about each and keeps the answers in `known_`, which
 * marks, context menu and dialog share. Each block's state says whether it has been checked, so
 * repaints and scrolling send only pending blocks near the screen through `highlightBlock`. The
 * dialog instead searches the whole document through `NextHit` and passes added or ignored words
 * back to the highlighter. `SetLanguage` has to follow a change of checker, as it sets the script
 * and discards the old marks.
 */
#include "Spelling.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace kestro {
namespace {

// Block states: a block checked with the current words, and one left for when it is seen.
constexpr int kChecked = 1;
// Equals the state Qt gives a block that was never highlighted, so new blocks count as pending
// without further work.
constexpr int kPending = -1;
// Blocks around the visible ones that are checked too, so that a small scroll shows marks.
constexpr int kMargin = 10;

// Borrows the string's buffer without copying, so the view must not outlive `text` or a change to
// it.
std::u16string_view View(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
}

}  // namespace

TSpellHighlighter::TSpellHighlighter(QPlainTextEdit* edit, TSpellChecker* checker)
    : QSyntaxHighlighter(edit->document()), edit_(edit), checker_(checker)
{
    setObjectName(QStringLiteral("SpellHighlighter"));
    // The request comes with scrolling as well as repainting, which is how blocks get checked when
    // they come into view.
    connect(edit_, &QPlainTextEdit::updateRequest, this, [this] { CheckVisible(); });
}

QTextCharFormat TSpellHighlighter::MisspeltFormat()
{
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    format.setUnderlineColor(Qt::red);
    return format;
}

// The remembered answers came from the old checker and are dropped. The marks on screen stay until
// `SetLanguage` highlights the text again.
void TSpellHighlighter::SetChecker(TSpellChecker* checker)
{
    checker_ = checker;
    known_.clear();
}

bool TSpellHighlighter::SetLanguage(const QString& tag)
{
    language_ = tag;
    const std::string name = tag.toStdString();
    missing_ = !checker_->SetLanguage(name);
    script_ = ScriptOfLanguage(name);
    known_.clear();
    // An empty range at the top limits the full pass to blocks 0 to 9 (`last_` + `kMargin` = 9).
    // It clears the old marks and leaves later blocks pending, and `CheckVisible` then sets the
    // real range and checks what is on screen.
    first_ = 0;
    last_ = -1;
    rehighlight();
    CheckVisible();
    return !missing_;
}

QString TSpellHighlighter::StatusText() const
{
    // Tested before `missing_`, so that switching spelling off is not reported as a missing
    // dictionary.
    if (language_.isEmpty() || language_ == QLatin1String(kSpellNone))
        return QStringLiteral("Spelling: off");
    if (missing_) return QStringLiteral("No spelling dictionary for %1").arg(language_);
    return QStringLiteral("Spelling: %1").arg(language_);
}

// Answers from `known_` where it can, so a repeated word reaches the checker once per language.
// The checker's language is compared first because it may no longer be the one chosen here, and an
// answer in another language would stay in the cache.
bool TSpellHighlighter::IsRight(const std::string& word)
{
    const auto found = known_.find(word);
    if (found != known_.end()) return found->second;
    if (checker_->Language() != language_.toStdString())
        checker_->SetLanguage(language_.toStdString());
    const bool right = checker_->Check(word);
    known_.emplace(word, right);
    return right;
}

// Lines that `IsUncheckedLine` picks out yield no words, which keeps them out of the marks, the
// context menu and the dialog alike.
std::vector<TSpellWord> TSpellHighlighter::WordsOf(const QString& text) const
{
    const std::u16string_view line = View(text);
    if (IsUncheckedLine(line)) return {};
    return SpellWords(line, script_);
}

void TSpellHighlighter::highlightBlock(const QString& text)
{
    // Qt drops a block's earlier formats before this call, so returning without `setFormat`
    // removes the marks. The block counts as checked, otherwise `CheckVisible` would take it up
    // again at each repaint.
    if (missing_ || language_.isEmpty() || language_ == QLatin1String(kSpellNone)) {
        setCurrentBlockState(kChecked);
        return;
    }
    const int n = currentBlock().blockNumber();
    // With blocks 30 to 50 on screen, 20 to 60 are checked here, while 19 and 61 are left pending.
    if (n < first_ - kMargin || n > last_ + kMargin) {
        setCurrentBlockState(kPending);
        return;
    }
    const QTextCharFormat format = MisspeltFormat();
    for (const TSpellWord& w : WordsOf(text))
        if (!IsRight(w.Text)) setFormat(w.Start, w.Length, format);
    setCurrentBlockState(kChecked);
}

void TSpellHighlighter::CheckVisible()
{
    const QTextBlock top = edit_->cursorForPosition(QPoint(0, 0)).block();
    const QTextBlock bottom =
        edit_->cursorForPosition(QPoint(0, edit_->viewport()->height() - 1)).block();
    // The range must be set before the loop, because `highlightBlock` reads it to decide whether
    // to check a block.
    first_ = top.blockNumber();
    last_ = std::max(first_, bottom.blockNumber());
    QTextBlock block = document()->findBlockByNumber(std::max(0, first_ - kMargin));
    // Skipping checked blocks also ends the cycle in which new marks cause a repaint and the
    // repaint calls this method again.
    for (; block.isValid() && block.blockNumber() <= last_ + kMargin; block = block.next())
        if (block.userState() != kChecked) rehighlightBlock(block);
}

TSpellHit TSpellHighlighter::HitAt(int position)
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid()) return {};
    const int column = position - block.position();
    // Both ends count, so a caret directly behind a word still finds it: a word at column 4 with
    // length 3 answers to columns 4 to 7.
    for (const TSpellWord& w : WordsOf(block.text()))
        if (column >= w.Start && column <= w.Start + w.Length)
            return IsRight(w.Text) ? TSpellHit{}
                                   : TSpellHit{block.position() + w.Start, w.Length, w.Text};
    return {};
}

TSpellHit TSpellHighlighter::NextHit(int position)
{
    if (missing_ || language_.isEmpty() || language_ == QLatin1String(kSpellNone)) return {};
    // Goes through blocks off screen too, whatever their state. A word that starts before
    // `position` is passed over even when it reaches beyond it.
    for (QTextBlock block = document()->findBlock(position); block.isValid(); block = block.next())
        for (const TSpellWord& w : WordsOf(block.text()))
            if (block.position() + w.Start >= position && !IsRight(w.Text))
                return {block.position() + w.Start, w.Length, w.Text};
    return {};
}

std::vector<std::string> TSpellHighlighter::Suggestions(const TSpellHit& hit)
{
    if (checker_->Language() != language_.toStdString())
        checker_->SetLanguage(language_.toStdString());
    return checker_->Suggest(hit.Word, 8);
}

void TSpellHighlighter::AddWord(const std::string& word)
{
    checker_->Add(word);
    // Overwrites the remembered wrong answer, which would otherwise keep the word underlined. The
    // whole text is highlighted again because the word may occur in other blocks.
    known_[word] = true;
    rehighlight();
    CheckVisible();
}

void TSpellHighlighter::IgnoreWord(const std::string& word)
{
    checker_->Ignore(word);
    known_[word] = true;
    rehighlight();
    CheckVisible();
}

void TSpellHighlighter::AddMenuItems(QMenu* menu, int position)
{
    const TSpellHit hit = HitAt(position);
    if (!hit.Valid()) return;
    // Every item goes in front of this action, which keeps them in the order they are inserted. In
    // an empty menu it is null and the items are appended.
    QAction* before = menu->actions().value(0);
    const std::vector<std::string> suggestions = Suggestions(hit);
    for (const std::string& s : suggestions) {
        const QString text = QString::fromStdString(s);
        auto* action = new QAction(text, menu);
        action->setObjectName(QStringLiteral("SpellSuggestion"));
        // The hit is captured by value, so its position holds only while the text before and in
        // the word stays unchanged.
        connect(action, &QAction::triggered, this, [this, hit, text] {
            QTextCursor cursor(document());
            cursor.setPosition(hit.Position);
            cursor.setPosition(hit.Position + hit.Length, QTextCursor::KeepAnchor);
            cursor.insertText(text);
        });
        menu->insertAction(before, action);
    }
    if (suggestions.empty()) {
        auto* none = new QAction(QStringLiteral("(no suggestions)"), menu);
        none->setEnabled(false);
        menu->insertAction(before, none);
    }
    auto* line = new QAction(menu);
    line->setSeparator(true);
    menu->insertAction(before, line);
    auto* add = new QAction(QStringLiteral("Add to dictionary"), menu);
    add->setObjectName(QStringLiteral("SpellAdd"));
    connect(add, &QAction::triggered, this, [this, word = hit.Word] { AddWord(word); });
    menu->insertAction(before, add);
    auto* ignore = new QAction(QStringLiteral("Ignore"), menu);
    ignore->setObjectName(QStringLiteral("SpellIgnore"));
    connect(ignore, &QAction::triggered, this, [this, word = hit.Word] { IgnoreWord(word); });
    menu->insertAction(before, ignore);
    if (before) menu->insertSeparator(before);
}

TSpellDialog::TSpellDialog(QPlainTextEdit* edit, TSpellHighlighter* highlighter, QWidget* parent)
    : QDialog(parent), edit_(edit), highlighter_(highlighter)
{
    setObjectName(QStringLiteral("SpellDialog"));
    setWindowTitle(QStringLiteral("Spelling"));
    LabelWord = new QLabel(this);
    LabelWord->setObjectName(QStringLiteral("LabelWord"));
    // Keeps the label from reading a word of the message as rich text.
    LabelWord->setTextFormat(Qt::PlainText);
    ListSuggestions = new QListWidget(this);
    ListSuggestions->setObjectName(QStringLiteral("ListSuggestions"));
    ButtonChange = new QPushButton(QStringLiteral("&Change"), this);
    ButtonChange->setObjectName(QStringLiteral("ButtonChange"));
    ButtonChange->setDefault(true);
    ButtonIgnore = new QPushButton(QStringLiteral("&Ignore"), this);
    ButtonIgnore->setObjectName(QStringLiteral("ButtonIgnore"));
    ButtonAdd = new QPushButton(QStringLiteral("&Add to dictionary"), this);
    ButtonAdd->setObjectName(QStringLiteral("ButtonAdd"));
    ButtonClose = new QPushButton(QStringLiteral("Close"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));

    auto* buttons = new QVBoxLayout();
    for (QPushButton* b : {ButtonChange, ButtonIgnore, ButtonAdd}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);
    auto* left = new QVBoxLayout();
    left->addWidget(LabelWord);
    left->addWidget(ListSuggestions, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    resize(380, 240);

    connect(ButtonChange, &QPushButton::clicked, this, &TSpellDialog::Change);
    connect(ListSuggestions, &QListWidget::itemActivated, this, &TSpellDialog::Change);
    connect(ButtonIgnore, &QPushButton::clicked, this, [this] {
        highlighter_->IgnoreWord(hit_.Word);
        Step();
    });
    connect(ButtonAdd, &QPushButton::clicked, this, [this] {
        highlighter_->AddWord(hit_.Word);
        Step();
    });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

bool TSpellDialog::FindNext()
{
    // The first search starts at the beginning of the document, later ones behind the current hit:
    // position 10 and length 5 continue at 15. Once nothing is found the hit is invalid, and
    // another call would start from the top.
    const int from = hit_.Valid() ? hit_.Position + hit_.Length : 0;
    hit_ = highlighter_->NextHit(from);
    if (!hit_.Valid()) return false;
    QTextCursor cursor = edit_->textCursor();
    cursor.setPosition(hit_.Position);
    cursor.setPosition(hit_.Position + hit_.Length, QTextCursor::KeepAnchor);
    edit_->setTextCursor(cursor);
    edit_->ensureCursorVisible();
    LabelWord->setText(QStringLiteral("Not in the dictionary: %1").arg(cursor.selectedText()));
    ListSuggestions->clear();
    for (const std::string& s : highlighter_->Suggestions(hit_))
        ListSuggestions->addItem(QString::fromStdString(s));
    // Preselecting the first suggestion lets Change work at once. Without suggestions the button
    // is disabled, as there is nothing to insert.
    if (ListSuggestions->count() > 0) ListSuggestions->setCurrentRow(0);
    ButtonChange->setEnabled(ListSuggestions->count() > 0);
    return true;
}

void TSpellDialog::Change()
{
    QListWidgetItem* item = ListSuggestions->currentItem();
    if (!item || !hit_.Valid()) return;
    QTextCursor cursor(edit_->document());
    cursor.setPosition(hit_.Position);
    cursor.setPosition(hit_.Position + hit_.Length, QTextCursor::KeepAnchor);
    cursor.insertText(item->text());
    // The next search must start behind the new word. If five letters at 10 become three, the
    // following word may start at 14, and the old length would search from 15 and miss it. The
    // item is read before `Step`, since `FindNext` clears the list and deletes it.
    hit_.Length = int(item->text().size());
    Step();
}

// Closes the dialog as accepted when no misspelt word is left, whereas the Close button rejects
// it.
void TSpellDialog::Step()
{
    if (!FindNext()) accept();
}

}  // namespace kestro
