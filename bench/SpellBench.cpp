// What spelling costs while typing: a message of 10,000 lines (quotes and text) in the editor's
// text control, one key typed at a time in its middle, with the spelling highlighter on beside
// the same control without it. Each iteration types one key into both, timed one after the
// other, so that both figures come from the same moments of the machine; "ratio" is checked /
// plain, and "checked_ms" and "plain_ms" are the milliseconds a key costs (including the layout
// and the painting of the visible part). The goal: ratio at most 2, checked_ms under 5.
//
// Runs on Qt's offscreen platform with the installed en_US dictionary.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <chrono>
#include <cstdlib>

#include "SpellCheck.h"
#include "Spelling.h"

namespace {

QString LongMessage()
{
    static const char* const kText[] = {
        "Hello All, I have been reading this echo for a long time and want to ask something.",
        "The tosser writes the messages into the base while the mailer fetches new packets.",
        "Thsi line has a typo or two in it, as lines written in a hurry often do.",
    };
    QStringList lines;
    for (int i = 0; i < 10000; ++i) {
        if (i % 4 == 1)
            lines << QStringLiteral(" AB> quoted text of the other message, line %1").arg(i);
        else
            lines << QString::fromLatin1(kText[i % 3]);
    }
    return lines.join(QLatin1Char('\n'));
}

struct TEditor {
    QPlainTextEdit Edit;
    explicit TEditor(const QString& text)
    {
        Edit.resize(800, 600);
        Edit.setPlainText(text);
        Edit.show();
        QTextCursor cursor(Edit.document()->findBlockByNumber(5000));
        cursor.movePosition(QTextCursor::EndOfBlock);
        Edit.setTextCursor(cursor);
        Edit.centerCursor();
        QCoreApplication::processEvents();
    }
    double Type(char16_t key)
    {
        const auto start = std::chrono::steady_clock::now();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(key)));
        QApplication::sendEvent(&Edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(QChar(key)));
        QApplication::sendEvent(&Edit, &release);
        Edit.viewport()->repaint();
        QCoreApplication::processEvents();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }
};

void BM_TypeKey(benchmark::State& state)
{
    kestro::TSpellChecker checker;
    if (!checker.HasLanguage("en_US")) {
        state.SkipWithError("no en_US dictionary installed");
        return;
    }
    const QString text = LongMessage();
    TEditor plain(text);
    TEditor checked(text);
    kestro::TSpellHighlighter highlighter(&checked.Edit, &checker);
    highlighter.SetLanguage(QStringLiteral("en_US"));
    QCoreApplication::processEvents();

    static const char16_t kKeys[] = u" wrold tpyo the message ";
    size_t k = 0;
    double plainMs = 0, checkedMs = 0;
    for (auto _ : state) {
        const char16_t key = kKeys[k++ % (sizeof(kKeys) / sizeof(kKeys[0]) - 1)];
        plainMs += plain.Type(key);
        checkedMs += checked.Type(key);
    }
    const double n = double(state.iterations());
    state.counters["plain_ms"] = plainMs / n;
    state.counters["checked_ms"] = checkedMs / n;
    state.counters["ratio"] = plainMs > 0 ? checkedMs / plainMs : 0;
}
BENCHMARK(BM_TypeKey)->Iterations(400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
