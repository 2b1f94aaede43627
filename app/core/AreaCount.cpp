/*
 * Counts an area in three steps that keep reading apart from writing. Take copies what a count
 * needs out of the configuration and area definitions, CountArea works on that copy with a base of
 * its own, and ApplyCount alone changes the area.
 */
#include "AreaCount.h"

#include <algorithm>

#include "FtnUtil.h"
#include "KestroCfg.h"
#include "MsgBase.h"

namespace kestro {

TCountSettings TCountSettings::Take(const TConfiguration& configuration,
                                    const ftn::TIniFile* areaDefs)
{
    TCountSettings s;
    if (!configuration.Names.empty()) s.UserName = configuration.Names.front();
    s.ArealistType = configuration.Int(settings::ArealistType);
    s.SortType = configuration.Text(settings::SortType);
    if (areaDefs)
        for (const std::string& section : areaDefs->ReadSections()) {
            ftn::TAreaInfo defs;
            ReadAreaDef(*areaDefs, section, defs);
            // Keys are upper-cased here and again in CountArea, which makes the lookup ignore
            // ASCII case. If two sections differ only in case, emplace keeps the first.
            s.AreaDefs.emplace(ftn::UpperAscii(section), std::move(defs));
        }
    return s;
}

TAreaCountResult CountArea(const ftn::TArea& area, const TCountSettings& settings)
{
    TAreaCountResult r;
    const auto def = settings.AreaDefs.find(ftn::UpperAscii(area.Name));
    if (def != settings.AreaDefs.end()) {
        r.HasAreaDef = true;
        r.Defs = def->second;
    }
    ftn::TMsgBase base;
    base.SetUserNo(0);
    base.SetUserName(settings.UserName);
    r.Count = ftn::CountArea(area, base);
    return r;
}

void ApplyCount(ftn::TArea& area, const TAreaCountResult& result)
{
    if (!area.Info) area.Info = std::make_unique<ftn::TAreaInfo>();
    ftn::TAreaInfo& info = *area.Info;
    // Without a section the texts already in Info stay as they are.
    if (result.HasAreaDef) {
        info.TemplateName = result.Defs.TemplateName;
        info.AreaReplyTo = result.Defs.AreaReplyTo;
        info.SysOpName = result.Defs.SysOpName;
        info.Tearline = result.Defs.Tearline;
        info.Origin = result.Defs.Origin;
    }
    info.MsgCount = result.Count.MsgCount;
    // A last-read value of 120 in an area of 100 messages is stored as 100.
    info.LastRead = std::min(result.Count.LastRead, result.Count.MsgCount);
}

}  // namespace kestro
