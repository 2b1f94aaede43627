// What the area window keeps of the full-text search: the index thread of the profile's
// configuration and the search window, made when first needed. The index is the one
// kestro-cli keeps for the same configuration (the cache folder, one file per configuration).
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "SearchIndex.h"
#include "WindowLinks.h"

namespace kestro {

class TAppSession;
class TFormSearch;
class TSearchIndexer;

class TSearchHost : public QObject, public TSearchLink {
    Q_OBJECT
public:
    // `open` opens an area's reader and shows the hit in it (false with the reason when it
    // cannot); `parent` is the area window.
    TSearchHost(TAppSession& session, std::function<bool(const search::THit&, QString&)> open,
                QWidget* parent);
    ~TSearchHost() override;

    // Brings the index up to date with the areas of the profile (after a rescan, after the
    // program wrote into an area); the index thread works, the window thread goes on. Nothing
    // happens before the index exists (the search window was opened, or kestro-cli made it).
    void Update() override;
    // Shows the search window, with the area preselected when one is named.
    void Show(const QString& areaTag) override;
    // The profile's areas as the index takes them (passthrough areas have no base).
    std::vector<search::TIndexArea> Areas() const;
    // Forgets the index thread and the window (the configuration changed).
    void Reset();

    TFormSearch* Window() const;
    TSearchIndexer* Indexer() const { return indexer_.get(); }
    // The last line the index thread reported (a rebuilt index, skipped bases), or "".
    const QString& Notice() const { return notice_; }

private:
    bool Ready();
    search::TBaseSetup Setup() const;

    TAppSession& session_;
    std::function<bool(const search::THit&, QString&)> open_;
    QWidget* parent_;
    QString file_, identity_;
    std::unique_ptr<TSearchIndexer> indexer_;
    QPointer<TFormSearch> window_;
    QString notice_;
    int done_ = 0, total_ = 0;  // the index thread's last progress
};

// Makes this search the one the session's area window keeps (TAppSession::NewSearch): a hit
// opens its area through the area window and is shown by the area's reader.
void LinkSearch(TAppSession& session);

}  // namespace kestro
