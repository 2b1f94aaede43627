/*
 * Ties one search window and one index thread to the configuration the session has loaded. Update
 * and Show both go through Ready first, which makes the index thread anew when the configuration's
 * identity differs from the one held. The areas and charsets are gathered here and handed over
 * with each request, while progress and notices come back as signals, are kept, and are passed to
 * the window if there is one. LinkSearch at the end gives the session the factory that builds this
 * object.
 */
#include "SearchHost.h"

#include <QWidget>
#include <map>

#include "AreaCharsets.h"
#include "AreaList.h"
#include "Common.h"
#include "FileIO.h"
#include "FtnUtil.h"
#include "KestroCfg.h"
#include "QtText.h"
#include "SearchIndexer.h"
#include "SearchWindow.h"

namespace kestro {

TSearchHost::TSearchHost(TAppSession& session,
                         std::function<bool(const search::THit&, QString&)> open, QWidget* parent)
    : QObject(parent), session_(session), open_(std::move(open)), parent_(parent)
{
}

// The window's callbacks hold this object, so the window must go first. Its parent may have
// deleted it already; the QPointer is then null and the delete does nothing. The index thread is
// ended afterwards, with the members.
TSearchHost::~TSearchHost()
{
    delete window_.data();
}

TFormSearch* TSearchHost::Window() const
{
    return window_.data();
}

std::vector<search::TIndexArea> TSearchHost::Areas() const
{
    std::vector<search::TIndexArea> areas;
    if (!session_.Areas) return areas;
    for (int i = 0; i < session_.Areas->Count(); ++i) {
        const ftn::TArea& a = *session_.Areas->GetArea(i);
        if (a.Path.empty() || a.Passthrough) continue;
        areas.push_back({a.Name, a.Path, a.Style, a.AreaStyle});
    }
    return areas;
}

// The returned function owns its copy of the charsets, keyed by area tag, so it can outlive this
// call and run on another thread. A base whose tag is not in the map is left as it is.
search::TBaseSetup TSearchHost::Setup() const
{
    // Taken on the window thread, so that the index thread never reads the stores the
    // Preferences may change.
    std::map<std::string, TAreaCharsets> sets;
    if (session_.Configuration)
        for (const search::TIndexArea& a : Areas())
            sets[a.Tag] = AreaCharsets(*session_.Configuration, session_.AreaDefs.get(), a.Tag);
    return [sets = std::move(sets)](const search::TIndexArea& area, ftn::TMsgBase& base) {
        if (const auto it = sets.find(area.Tag); it != sets.end())
            ApplyAreaCharsets(base, it->second);
    };
}

// Makes sure the index thread belongs to the current configuration, and returns false when none is
// loaded. With the same identity it changes nothing; with another it drops the window too, because
// that window was given the former file and identity.
bool TSearchHost::Ready()
{
    if (!session_.Configuration) return false;
    const int type = session_.Configuration->Int(settings::CfgType);
    const std::string cfg =
        ftn::ResolveCfgPath(session_.Configuration->Text(settings::CfgPath), type);
    const QString identity = Q(search::ConfigIdentity(type, cfg));
    if (indexer_ && identity == identity_) return true;
    Reset();
    identity_ = identity;
    const std::string file = search::TSearchIndex::FileFor(S(identity));
    file_ = file.empty() ? QStringLiteral(":memory:") : Q(file);
    // The empty setup is only a placeholder: Update sends the real one with each request.
    indexer_ = std::make_unique<TSearchIndexer>(file_, identity_, search::TBaseSetup{});
    connect(indexer_.get(), &TSearchIndexer::Progress, this, [this](int done, int total) {
        done_ = done;
        total_ = total;
        if (window_) window_->SetProgress(done, total);
    });
    connect(indexer_.get(), &TSearchIndexer::Updated, this,
            [this](QStringList skipped, QString notice, bool rebuilt) {
                QStringList parts;
                if (!notice.isEmpty()) parts << notice;
                if (!skipped.isEmpty())
                    parts << QStringLiteral("Not indexed, cannot be read: ") +
                                 skipped.join(QStringLiteral("; "));
                notice_ = parts.join(QStringLiteral(". "));
                // Show reads done_ < total_ as an update in progress, so an update that ended
                // early, at 3 of 10 say, must not leave the old numbers behind.
                done_ = total_;
                if (window_) {
                    window_->SetNotice(notice_);
                    window_->IndexUpdated(rebuilt);
                }
            });
    return true;
}

void TSearchHost::Reset()
{
    delete window_.data();
    indexer_.reset();
    notice_.clear();
}

void TSearchHost::Update()
{
    if (!Ready()) return;
    // The index is made when the search is first used (or kestro-cli made it); until then no
    // rescan reads every base through.
    if (!window_ && file_ != QStringLiteral(":memory:") && !ftn::FileExists(S(file_))) return;
    indexer_->Request(Areas(), Setup());
}

void TSearchHost::Show(const QString& areaTag)
{
    if (!Ready()) return;
    if (!window_) {
        TSearchEnv env;
        env.IndexFile = file_;
        env.Identity = identity_;
        env.Areas = [this] { return Areas(); };
        env.Setup = Setup();
        env.MyNames = [this] {
            QStringList names;
            if (session_.Configuration)
                for (const std::string& n : session_.Configuration->Names) names << Q(n);
            return names;
        };
        env.Open = open_;
        window_ = new TFormSearch(std::move(env), parent_);
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->setWindowFlag(Qt::Window, true);
        window_->SetNotice(notice_);
        if (indexer_->Busy() && done_ < total_) window_->SetProgress(done_, total_);
    }
    // The window has to exist before Update is called below: without it, Update returns early when
    // there is no index file yet.
    window_->ShowFor(areaTag);
    // An index that was never built starts building now.
    if (!indexer_->Busy()) Update();
}

void LinkSearch(TAppSession& session)
{
    session.NewSearch = [&session](QWidget* areaWindow) -> TSearchLink* {
        auto open = [&session](const search::THit& hit, QString& why) {
            QWidget* window =
                session.AreaWindow ? session.AreaWindow->OpenAreaNamed(Q(hit.Area)) : nullptr;
            // The cast gives null both when no window was opened and when the window is not a
            // reader, so one message covers the two cases.
            auto* reader = dynamic_cast<TReaderLink*>(window);
            if (!reader) {
                why =
                    QStringLiteral("The area ") + Q(hit.Area) + QStringLiteral(" cannot be opened");
                return false;
            }
            return reader->ShowFound(hit.StableId, hit.Number, why);
        };
        return new TSearchHost(session, std::move(open), areaWindow);
    };
}

}  // namespace kestro
