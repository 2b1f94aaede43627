#include "RescanThread.h"

#include <QTreeWidget>

#include "Common.h"
#include "MainUnit.h"

namespace kestro {

std::atomic<int> TRescanThread::WorkedRuns{0};

TRescanThread::TRescanThread(TFormMain* form) : form_(form)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TRescanThread::run()
{
    if (RescanBusy.exchange(true)) return;
    // The flag is taken before the rows are read: from here on the areas stay where they are,
    // as a reload of the list waits for the flag.
    ++WorkedRuns;
    try {
        QStringList names;
        TCountSettings settings;
        bool firstRescan = false;
        QMetaObject::invokeMethod(
            form_,
            [&] {
                for (int i = 0; i < form_->AreaListView->topLevelItemCount(); ++i)
                    names.append(form_->AreaListView->topLevelItem(i)->text(TFormMain::colEchoID));
                if (!names.isEmpty()) settings = form_->CountSettings();
            },
            Qt::BlockingQueuedConnection);
        if (!names.isEmpty()) {
            for (const QString& name : names)
                if (ftn::TArea* area = Areas->FindArea(name.toStdString()))
                    CountArea(area, settings);
            for (int row = 0; row < names.size(); ++row)
                QMetaObject::invokeMethod(
                    form_, [&, row] { form_->UpdateRowCounters(row, settings.ArealistType); },
                    Qt::BlockingQueuedConnection);
            QMetaObject::invokeMethod(
                form_,
                [&] {
                    firstRescan = form_->FirstRescan;
                    if (settings.SortType.find('U') != std::string::npos || firstRescan)
                        form_->SortAreaList();
                },
                Qt::BlockingQueuedConnection);
        }
    } catch (const std::exception& e) {
        ftn::DebugLogFmt("Rescan stopped: %s", e.what());
    }
    RescanBusy = false;
}

}  // namespace kestro
