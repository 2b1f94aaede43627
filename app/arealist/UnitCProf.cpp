#include "UnitCProf.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "Common.h"
#include "MsgBoxes.h"

namespace kestro {

TFormCreateProfile::TFormCreateProfile(TAppSession& session, QWidget* parent)
    : QDialog(parent), Session(session)
{
    setObjectName(QStringLiteral("FormCreateProfile"));
    Session.Hooks.Serve(this);
    setWindowTitle(QStringLiteral("Create new profile"));
    UseDialogFrame(this);
    EditUserName = new QLineEdit(this);
    EditUserName->setObjectName(QStringLiteral("EditUserName"));
    EditProfileName = new QLineEdit(this);
    EditProfileName->setObjectName(QStringLiteral("EditProfileName"));
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonOK->setEnabled(false);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Username:"), EditUserName);
    form->addRow(QStringLiteral("Profile name:"), EditProfileName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(Cancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);

    connect(EditUserName, &QLineEdit::textChanged, this, &TFormCreateProfile::EditChange);
    connect(EditProfileName, &QLineEdit::textChanged, this, &TFormCreateProfile::EditChange);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormCreateProfile::accept);
    connect(Cancel, &QPushButton::clicked, this, &TFormCreateProfile::reject);
    EditUserName->setFocus();
}

void TFormCreateProfile::EditChange()
{
    ButtonOK->setEnabled(!EditUserName->text().isEmpty() || !EditProfileName->text().isEmpty());
}

namespace {

// Creates one folder; an existing folder counts as a failure, as the profile must be new.
// Returns the system's error text, empty on success.
QString MakeFolder(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

}  // namespace

void TFormCreateProfile::accept()
{
    const QString profileName = EditProfileName->text();
    Session.Profile.Profiles.append(EditUserName->text() + QLatin1Char('=') + profileName);
    Session.Profile.SaveProfiles();
    Session.Profile.ProfileName = profileName;

    const QString home = KestroHome();
    const QString users = home + QStringLiteral("Users");
    QString error;
    if (!QDir(users).exists()) error = MakeFolder(users);
    // An empty profile name names the Users folder itself, which exists by now.
    if (error.isEmpty()) error = MakeFolder(users + QLatin1Char('/') + profileName);
    // The default template moves into the new profile whatever happened above. A home that
    // existed before Kestro first ran, or whose template went to the last profile created, gets
    // it from the shipped data first.
    CopyDefaultTemplate(home);
    QFile::rename(home + QStringLiteral("Kestro.Tpl"),
                  users + QLatin1Char('/') + profileName + QStringLiteral("/Kestro.Tpl"));
    if (!error.isEmpty()) {
        ShowError(this, error);
        QDialog::reject();
        return;
    }
    QDialog::accept();
}

}  // namespace kestro
