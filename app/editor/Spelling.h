// Spelling in the editor's text: misspelt words underlined as the user types, the suggestions
// of the context menu, and the check of the whole text word by word.
//
// Only the blocks on screen (and a margin around them) are checked: a block scrolled into view
// is checked then, so that a long text costs nothing until it is seen and typing checks one line.
#pragma once

#include <QDialog>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <string>
#include <unordered_map>

#include "SpellCheck.h"
#include "SpellWords.h"

class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace kestro {

// A misspelt word of the text: where it lies and the form it was checked in.
struct TSpellHit {
    int Position = -1;  // in the document
    int Length = 0;
    std::string Word;  // UTF-8, the checked form
    bool Valid() const { return Position >= 0; }
};

class TSpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // Checks the text of `edit` with `checker`, which outlives the highlighter.
    TSpellHighlighter(QPlainTextEdit* edit, TSpellChecker* checker);

    // Takes another checker (the profile's, after a change of profile), which outlives the
    // highlighter; the language is to be chosen again.
    void SetChecker(TSpellChecker* checker);
    // Chooses the language ("None" or empty: off) and checks the visible text again. Returns
    // false when no dictionary for it is installed.
    bool SetLanguage(const QString& tag);
    QString Language() const { return language_; }
    // The status bar's text: "Spelling: en_US", "Spelling: off", or the missing dictionary.
    QString StatusText() const;

    // The misspelt word at a document position (an invalid hit when the word there is right or
    // not checked); the first misspelt word at or after a position.
    TSpellHit HitAt(int position);
    TSpellHit NextHit(int position);
    std::vector<std::string> Suggestions(const TSpellHit& hit);
    // "Add to dictionary" and "Ignore": the word counts as right from now on.
    void AddWord(const std::string& word);
    void IgnoreWord(const std::string& word);

    // Puts the spelling items in front of a context menu for the word at a document position:
    // up to eight suggestions (each replaces the word), "Add to dictionary" and "Ignore". Nothing
    // when the word there is right.
    void AddMenuItems(QMenu* menu, int position);

    // The format misspelt words get (the desktop's wavy underline, red).
    static QTextCharFormat MisspeltFormat();

protected:
    void highlightBlock(const QString& text) override;

private:
    bool IsRight(const std::string& word);
    void CheckVisible();
    std::vector<TSpellWord> WordsOf(const QString& text) const;

    QPlainTextEdit* edit_;
    TSpellChecker* checker_;
    QString language_;
    bool missing_ = false;
    TSpellScript script_ = TSpellScript::Latin;
    std::unordered_map<std::string, bool> known_;
    int first_ = 0, last_ = -1;  // the block numbers on screen
};

// The check of the whole text: steps from one misspelt word to the next from the caret on, with
// the suggestions, until the end of the text or Close.
class TSpellDialog : public QDialog {
    Q_OBJECT
public:
    TSpellDialog(QPlainTextEdit* edit, TSpellHighlighter* highlighter, QWidget* parent = nullptr);
    // False when the text holds no misspelt word (the dialog is then not worth showing).
    bool FindNext();

    QLabel* LabelWord;
    QListWidget* ListSuggestions;
    QPushButton* ButtonChange;
    QPushButton* ButtonIgnore;
    QPushButton* ButtonAdd;
    QPushButton* ButtonClose;

private:
    void Change();
    void Step();

    QPlainTextEdit* edit_;
    TSpellHighlighter* highlighter_;
    TSpellHit hit_;
};

}  // namespace kestro
