/*
 * Builds a small dialog in its constructor: product name, version, description and two lines of
 * text, centred one below the other, with an OK button at the bottom. The version and description
 * come from VersionInfo, so they are not kept here a second time. The widgets are children of the
 * dialog and go with it.
 */
#include "AboutBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "MsgBoxes.h"
#include "Version.h"

namespace kestro {

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About Kestro"));
    UseDialogFrame(this);
    auto* top = new QVBoxLayout(this);
    auto* product = new QLabel(QStringLiteral("Orvellan FTN Message Editor"), this);
    product->setObjectName(QStringLiteral("ProductName"));
    QFont big = product->font();
    big.setBold(true);
    // The size is relative to the dialog's own font: 10 points become 13.
    big.setPointSize(big.pointSize() + 3);
    product->setFont(big);
    auto* version = new QLabel(
        QStringLiteral("Version ") + QString::fromStdString(VersionInfo.FileVersion), this);
    version->setObjectName(QStringLiteral("Version"));
    auto* description = new QLabel(QString::fromStdString(VersionInfo.FileDescription), this);
    top->addWidget(product, 0, Qt::AlignHCenter);
    top->addWidget(version, 0, Qt::AlignHCenter);
    top->addWidget(description, 0, Qt::AlignHCenter);
    top->addSpacing(8);
    top->addWidget(new QLabel(QStringLiteral("Written by the Kestro developers."), this), 0,
                   Qt::AlignHCenter);
    // Questions go where the help pages say; no mail address is made up for the credits.
    top->addWidget(new QLabel(QStringLiteral("See Help, Contents for where to ask."), this), 0,
                   Qt::AlignHCenter);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    // As the default button, OK also answers the Enter key.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    // Equal stretches on both sides keep the button centred at its natural width.
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    top->addLayout(row);
}

}  // namespace kestro
