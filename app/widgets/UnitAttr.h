// The attributes dialog: one check box per message attribute; closing always applies them.
#pragma once

#include <QDialog>

#include "MsgBase.h"

class QCheckBox;

namespace kestro {

class TFormAttr : public QDialog {
    Q_OBJECT
public:
    explicit TFormAttr(QWidget* parent = nullptr);

    // CheckBox1 .. CheckBox25; box N stands for attribute bit N - 1.
    QCheckBox* CheckBoxes[ftn::kMsgAttrCount];
    ftn::TMsgAttrs Attributes;

    // Captions of the boxes in box order.
    static const char* const kCaptions[ftn::kMsgAttrCount];

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kestro
