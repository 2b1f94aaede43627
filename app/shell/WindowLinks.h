// How the windows of the top folders (area window, reader, editor, search) reach each other
// without knowing each other's classes: the area window offers TAreaWindowLink, the editor
// TEditorLink, a reader TReaderLink, the search TSearchLink, and TSessionSignals carries what
// the area window tells whoever listens. The session holds
// them (TAppSession); main.cpp, or a test, wires them up.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "OrigMsgInfo.h"

class QWidget;
namespace ftn {
class TArea;
class TMsgBase;
}  // namespace ftn

namespace kestro {

class TAreaListModel;

enum TTosserKind { tkNetmail, tkEchomail };

// What the reader and the editor ask of the area window.
class TAreaWindowLink {
public:
    // Counts the area again and updates its row.
    virtual void RefreshArea(const QString& areaName) = 0;
    // Runs the configured netmail or echomail program and clears its pending flag.
    virtual void RunTosserProgram(TTosserKind kind) = 0;
    // The rows of the area list, in the order the window shows them (the chooser shows them
    // too).
    virtual TAreaListModel* AreaRows() = 0;
    // The font of the area list.
    virtual QFont AreaListFont() const = 0;
    // Opens the area's reader, or brings its open one forward; null when it cannot be opened
    // (the reason was shown).
    virtual QWidget* OpenAreaNamed(const QString& name) = 0;

protected:
    ~TAreaWindowLink() = default;
};

// What the editor's header shows for a mode: the To name, To address and Subject, and in Change
// mode also the From name and From address (the editor keeps them as given).
struct TEditorFields {
    QString FromName, FromAddr;  // used in Change mode only
    QString ToName, ToAddr, Subject;
};

// What the reader asks of the editor.
class TEditorLink {
public:
    virtual ~TEditorLink() = default;
    // Runs the editor modally on a message for `targetArea` (see TFormEditor::Execute).
    virtual int Execute(TEditorMode mode, ftn::TArea* targetArea, const TEditorFields& fields,
                        const TOrigMsgInfo& orig) = 0;
    // The template chosen for the next message, empty for none.
    virtual QString TemplateChoice() = 0;
    virtual void SetTemplateChoice(const QString& file) = 0;
    // Offers the receipt the current message of `base` asks for (see OfferReceipt).
    virtual bool OfferReceipt(QWidget* parent, ftn::TMsgBase& base, const ftn::TArea& area) = 0;
    // The number the last message written has in its base right after writing, 0 for none.
    virtual int SavedMsgNo() = 0;
};

// What the search asks of a reader window (which it finds through OpenAreaNamed).
class TReaderLink {
public:
    // Shows the message with the stable id (the index's id of a hit), trying `hint` first;
    // false with the reason when the area no longer holds it.
    virtual bool ShowFound(uint32_t stableId, int hint, QString& why) = 0;

protected:
    ~TReaderLink() = default;
};

// What the area window and the reader ask of the full-text search.
class TSearchLink {
public:
    virtual ~TSearchLink() = default;
    // Brings the index up to date with the areas of the profile.
    virtual void Update() = 0;
    // Shows the search window, with the area preselected when one is named.
    virtual void Show(const QString& areaTag) = 0;
};

// What the area window tells the other windows.
class TSessionSignals : public QObject {
    Q_OBJECT
signals:
    // The clock of the area window's timer ticked ("hh:nn:ss").
    void ClockTick(const QString& now);
    // The area window came back from the tray.
    void RestoredFromTray();
};

}  // namespace kestro
