/*
 * Settles an area's character sets in layers: the defaults of TAreaCharsets, then the profile's
 * settings, then the area's own section. A name that Find does not know gives null and leaves the
 * value of the layer before.
 */
#include "AreaCharsets.h"

namespace kestro {

TAreaCharsets AreaCharsets(const TConfiguration& configuration, const ftn::TIniFile* areaDefs,
                           const std::string& areaName)
{
    TAreaCharsets c;
    if (const ftn::TCodePage* page =
            ftn::TCodePage::Find(configuration.Text(settings::DefaultCodePage)))
        c.CodePage = page;
    if (const ftn::TCodePage* page =
            ftn::TCodePage::Find(configuration.Text(settings::IbmPcCodePage)))
        c.IbmPc = page;
    if (areaDefs && !areaName.empty() && areaDefs->SectionExists(areaName)) {
        const std::string own = areaDefs->ReadString(areaName, kAreaDefCodePage, "");
        if (const ftn::TCodePage* page = ftn::TCodePage::Find(own)) c.CodePage = page;
        // This flag has no profile-wide setting, so an area without the key writes no UTF-8.
        c.WriteUtf8 = areaDefs->ReadBool(areaName, kAreaDefWriteUtf8, false);
    }
    return c;
}

void ApplyAreaCharsets(ftn::TMsgBase& base, const TAreaCharsets& charsets)
{
    base.SetCodePage(*charsets.CodePage);
    base.SetIbmPcCodePage(*charsets.IbmPc);
    base.SetWriteUtf8(charsets.WriteUtf8);
}

}  // namespace kestro
