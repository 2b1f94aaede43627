/*
 * Turns the session's configuration into explicit settings and puts them, with an area's place, on
 * a message base. AreaBaseSettings collects the values, SetUpBase sets the place and hands over to
 * ApplyBaseSettings for the rest, and the two functions taking a session chain these steps. The
 * setters run on a closed base, and only OpenAreaBase opens it again.
 */
#include "AreaBase.h"

#include "AreaCharsets.h"
#include "KestroCfg.h"
#include "Session.h"

namespace kestro {

std::string ConfiguredName(const TSession& session, int index)
{
    const TConfiguration* c = session.Configuration.get();
    if (!c || index < 0 || index >= int(c->Names.size())) return {};
    return c->Names[index];
}

TBaseSettings AreaBaseSettings(const TBasePlace& place, const TSession& session, TBaseUser user,
                               const ftn::TFidoAddr* aka)
{
    TBaseSettings settings;
    if (aka) settings.Aka = *aka;
    // A writer without a writing context falls back to user 0, as a reader does.
    settings.UserNo = user == TBaseUser::Writer && session.Context ? session.Context->NameNo : 0;
    settings.UserName = ConfiguredName(session, settings.UserNo);
    // Without a configuration the character sets keep the defaults of TBaseSettings.
    if (session.Configuration) {
        const TAreaCharsets sets =
            AreaCharsets(*session.Configuration, session.AreaDefs.get(), place.Name);
        settings.CodePage = sets.CodePage;
        settings.IbmPc = sets.IbmPc;
        settings.WriteUtf8 = sets.WriteUtf8;
    }
    return settings;
}

void SetUpBase(ftn::TMsgBase& base, const TBasePlace& place, const TBaseSettings& settings)
{
    // Opened, a base would be made where the tosser keeps none and never looks.
    if (place.Passthrough) throw ftn::Exception(ftn::PassthroughAreaError(place.Name));
    // Stands after the passthrough check, so a refused area leaves an open base open.
    if (base.IsOpen()) base.Close();
    base.SetPathName(place.Path);
    base.SetStyle(place.Style);
    base.SetAreaStyle(place.AreaStyle);
    base.SetAreaTag(place.Name);
    ApplyBaseSettings(base, settings);
}

void ApplyBaseSettings(ftn::TMsgBase& base, const TBaseSettings& settings)
{
    base.SetDefaultAka(settings.Aka ? &*settings.Aka : nullptr);
    base.SetUserNo(settings.UserNo);
    base.SetUserName(settings.UserName);
    // A null CodePage switches conversion off and skips the two setters below, which need a set to
    // work with. IbmPc has no such case: it is dereferenced regardless and must not be null.
    base.SetOEMConvert(settings.CodePage != nullptr);
    if (settings.CodePage) {
        base.SetCodePage(*settings.CodePage);
        base.SetAutoCharset(settings.AutoCharset);
    }
    base.SetIbmPcCodePage(*settings.IbmPc);
    base.SetWriteUtf8(settings.WriteUtf8);
}

void SetUpAreaBase(ftn::TMsgBase& base, const TBasePlace& place, const TSession& session,
                   TBaseUser user, const ftn::TFidoAddr* aka)
{
    SetUpBase(base, place, AreaBaseSettings(place, session, user, aka));
}

void OpenAreaBase(ftn::TMsgBase& base, const TBasePlace& place, const TSession& session,
                  TBaseUser user, const ftn::TFidoAddr* aka)
{
    SetUpAreaBase(base, place, session, user, aka);
    base.Open();
}

// Copies setting by setting, so a new setting in ApplyBaseSettings needs a line here too, or the
// second view would read differently. The base is left closed for the caller to open.
void SetUpLikeBase(ftn::TMsgBase& base, const ftn::TMsgBase& from)
{
    if (base.IsOpen()) base.Close();
    base.SetPathName(from.PathName());
    base.SetStyle(from.Style());
    base.SetAreaStyle(from.AreaStyle());
    base.SetAreaTag(from.AreaTag());
    base.SetDefaultAka(from.DefaultAka());
    base.SetOEMConvert(from.OEMConvert());
    base.SetCodePage(from.CodePage());
    base.SetAutoCharset(from.AutoCharset());
    base.SetIbmPcCodePage(from.IbmPcCodePage());
    base.SetWriteUtf8(from.WriteUtf8());
    base.SetUserNo(from.UserNo());
    base.SetUserName(from.UserName());
}

}  // namespace kestro
