#include "ReceiptOffer.h"

#include <QApplication>
#include <optional>

#include "AreaList.h"
#include "Common.h"
#include "EditorLogic.h"
#include "KestroCfg.h"
#include "MsgBoxes.h"
#include "Receipt.h"

namespace kestro {

bool OfferReceipt(QWidget* parent, TAppSession& session, ftn::TMsgBase& base,
                  const ftn::TArea& area)
{
    if (!session.Configuration || !session.Context || !session.Areas || !base.IsOpen())
        return false;
    bool wanted = false;
    // A message that cannot be read is the reader's to report.
    try {
        wanted = WantsReceipt(area.AreaStyle, *base.Msg(), [&](const std::string& name) {
            return session.Configuration->IsMyName(name);
        });
    } catch (const std::exception&) {
        return false;
    }
    if (!wanted || !AskYesNo(parent, QString::fromLatin1(kReceiptQuestion))) return false;

    const bool written = ShowErrors(parent, [&] {
        // The receipt template replaces the template lines of the writing context; the editor
        // reads its own template again when it opens.
        TExtCfg& context = *session.Context;
        const std::string path = (DataDir() + QString::fromLatin1(kReceiptTemplate)).toStdString();
        if (!ReadLinesFile(path, context.TemplateLines))
            throw ftn::EInOutError("Cannot open " + path);
        TTemplateSource source;
        FillFromProfile(source, context, *session.Configuration, *session.Areas);
        source.TargetArea = area.Name;
        // The receipt completes its addresses from the area's AKA; the base keeps its own
        // settings afterwards.
        const std::optional<ftn::TFidoAddr> previous =
            base.DefaultAka() ? std::optional(*base.DefaultAka()) : std::nullopt;
        base.SetDefaultAka(&area.Aka);
        const std::string pid = base.PID();
        if (pid.empty()) base.SetPID(VersionInfo.ProductName + " " + VersionInfo.FileVersion);
        try {
            WriteReceipt(base, source, session.Configuration->DefaultAttr);
        } catch (...) {
            base.SetPID(pid);
            base.SetDefaultAka(previous ? &*previous : nullptr);
            throw;
        }
        base.SetPID(pid);
        base.SetDefaultAka(previous ? &*previous : nullptr);
    });
    if (!written) return false;
    session.NetmailPending = true;
    if (session.AreaWindow) session.AreaWindow->RefreshArea(QString::fromStdString(area.Name));
    return true;
}

}  // namespace kestro
