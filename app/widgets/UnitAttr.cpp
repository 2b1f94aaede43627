/*
 * A set of attribute bits is edited here as a grid of check boxes. The caller fills Attributes
 * before showing the dialog; the boxes are loaded from it on show and written back to it when the
 * dialog finishes. The box index is the bit number throughout, and also picks the caption and the
 * object name.
 */
#include "UnitAttr.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>

#include "MsgBoxes.h"

namespace kestro {

// The position is the bit number, so reordering the captions would mislabel the bits: "Direct" at
// index 16 stands for 0x10000.
const char* const TFormAttr::kCaptions[ftn::kMsgAttrCount] = {"Private",
                                                              "Crash",
                                                              "Received",
                                                              "Sent",
                                                              "File Attach",
                                                              "Transit",
                                                              "Orphan",
                                                              "Kill/Sent",
                                                              "Local",
                                                              "Hold",
                                                              "File Request",
                                                              "Return rcpt request",
                                                              "Return rcpt",
                                                              "Audit request",
                                                              "File update request",
                                                              "Archive/Sent",
                                                              "Direct",
                                                              "Zonegate",
                                                              "Immediate",
                                                              "Erase File/Sent",
                                                              "Trunc File/Sent",
                                                              "Confirm Rcpt Request",
                                                              "Squish scanned",
                                                              "Locked",
                                                              "Non proportional display"};

TFormAttr::TFormAttr(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAttr"));
    setWindowTitle(QStringLiteral("Attributes"));
    UseDialogFrame(this);
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < ftn::kMsgAttrCount; ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(kCaptions[i]), this);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        CheckBoxes[i] = box;
        // Indexes 0 to 11 fill the left column and 12 to 23 the right, so box 13 (i = 12) starts
        // again at row 0. The last, i = 24, is centred below across both columns.
        if (i < 12)
            grid->addWidget(box, i, 0);
        else if (i < 24)
            grid->addWidget(box, i - 12, 1);
        else
            grid->addWidget(box, 12, 0, 1, 2, Qt::AlignHCenter);
    }
}

void TFormAttr::showEvent(QShowEvent* event)
{
    // Bits of 0x5 tick boxes 1 and 3, "Private" and "Received". Boxes whose bit is clear are
    // unticked, so ticks left from an earlier showing do not linger.
    for (int i = 0; i < ftn::kMsgAttrCount; ++i)
        CheckBoxes[i]->setChecked((Attributes.Bits >> i) & 1u);
    QDialog::showEvent(event);
}

void TFormAttr::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // close() on a visible dialog goes through reject() to done(), so Escape keeps the changes
        // too.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormAttr::done(int result)
{
    // However the dialog ends, the boxes become the set.
    uint32_t bits = 0;
    // The set is built from zero: ticking only "Crash" and "Direct" gives 0x2 | 0x10000 = 0x10002,
    // and a bit without a box is dropped.
    for (int i = 0; i < ftn::kMsgAttrCount; ++i)
        if (CheckBoxes[i]->isChecked()) bits |= 1u << i;
    // Stored before QDialog::done, which hides the dialog and emits its finished signals, so
    // whatever reacts to them already reads the new set. A caller that wants to undo must keep its
    // own copy, as a Rejected result changes Attributes as well.
    Attributes = ftn::TMsgAttrs(bits);
    QDialog::done(result);
}

}  // namespace kestro
