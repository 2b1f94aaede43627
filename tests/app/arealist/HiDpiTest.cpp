// The area window's labels fit their texts: the column headers and the status panels. CTest runs
// this once more at Qt's scale factor 2 (QT_SCALE_FACTOR=2), where every size is a logical pixel.
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionHeader>

#include "AppTestUtil.h"

using namespace apptest;

TEST(HiDpi, AreaWindowLabelsFitTheirTexts)
{
    TTestHome home;
    WriteText(home.Path + "mail/SQUISH.CFG", "EchoArea FIDO.TECH " + home.Path + "mail/fidotech\n");
    MakeMsgArea(home.Path + "mail/fidotech", 3, 2);
    auto form = home.Start();
    ASSERT_FALSE(form->StartAborted);
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    if (!scale.isEmpty()) {
        EXPECT_DOUBLE_EQ(form->devicePixelRatioF(), scale.toDouble());
    }

    QHeaderView* header = form->AreaListView->header();
    const QFontMetrics headerMetrics(header->font());
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int i = 0; i < TFormMain::colCount; ++i) {
        const QString text = HeaderText(form->AreaListView, i);
        SCOPED_TRACE(text.toStdString());
        EXPECT_GE(header->sectionSize(i), headerMetrics.horizontalAdvance(text) + 2 * margin);
    }
    for (QLabel* panel : {form->StatusPanels[0], form->StatusPanels[2]}) {
        SCOPED_TRACE(panel->text().toStdString());
        ASSERT_FALSE(panel->text().isEmpty());
        EXPECT_GE(panel->contentsRect().width(),
                  QFontMetrics(panel->font()).horizontalAdvance(panel->text()));
    }
}
