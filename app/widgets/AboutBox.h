// The about box.
#pragma once

#include <QDialog>

namespace kestro {

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);
};

}  // namespace kestro
