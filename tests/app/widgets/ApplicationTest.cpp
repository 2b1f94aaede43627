// The application object: an exception that leaves a slot or an event handler is shown and
// logged in one place, and the program goes on.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <stdexcept>

#include "Application.h"
#include "MsgBoxes.h"

using namespace kestro;

namespace {

class ApplicationGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qobject_cast<TApplication*>(QCoreApplication::instance()));
        hooks.Boxes.Enabled = true;
    }
    TUiHooks hooks;
};

TEST_F(ApplicationGuard, AnExceptionLeavingASlotIsShownNamingTheOperation)
{
    QWidget window;
    hooks.Serve(&window);
    auto* reply = new QAction(QStringLiteral("&Reply"), &window);
    reply->setShortcut(Qt::Key_Q);
    window.addAction(reply);
    QObject::connect(reply, &QAction::triggered, [] { throw std::runtime_error("boom"); });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Q);
    EXPECT_EQ(hooks.Boxes.Shown, QStringList({"Reply failed: boom"}));

    // An event handler run from the event loop is guarded the same way, and the loop goes on.
    struct TThrowing : QObject {
        bool After = false;
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::Type(QEvent::User + 1)) throw std::logic_error("late");
            if (e->type() == QEvent::Type(QEvent::User + 2)) After = true;
            return QObject::event(e);
        }
    } handler;
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::Type(QEvent::User + 2)));
    QTRY_VERIFY(handler.After);
    ASSERT_EQ(hooks.Boxes.Shown.size(), 2);
    EXPECT_TRUE(hooks.Boxes.Shown[1].endsWith(" failed: late"))
        << hooks.Boxes.Shown[1].toStdString();
}

}  // namespace
