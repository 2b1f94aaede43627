// The confirmation boxes as the user meets them: their buttons and the answer each gives.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "MsgBoxes.h"

using namespace kestro;

namespace {

// Shows the box for real (no window with hooks stands behind it), checks its buttons and presses
// `press`.
template <typename Ask>
bool Answer(Ask ask, QMessageBox::StandardButtons expected, QMessageBox::StandardButton press)
{
    QMessageBox::StandardButtons seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = box->standardButtons();
        box->button(press)->click();
    });
    const bool answer = ask();
    EXPECT_EQ(seen, expected);
    return answer;
}

TEST(MsgBoxes, ConfirmationsHaveTheirButtons)
{
    const auto okCancel = [] { return AskOkCancel(nullptr, QStringLiteral("Drop this message?")); };
    EXPECT_TRUE(Answer(okCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok));
    EXPECT_FALSE(Answer(okCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel));
    const auto yesNo = [] { return AskYesNo(nullptr, QStringLiteral("Exit area?")); };
    EXPECT_TRUE(Answer(yesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes));
    EXPECT_FALSE(Answer(yesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::No));
}

}  // namespace
