// Setting a message base up on an area of the session: the area's path, format, kind and tag,
// the address that completes short addresses, the user whose last-read pointer the base keeps,
// and the area's character sets. Every window that opens an area's base goes through here, so
// that a message reads and writes alike wherever it is opened.
#pragma once

#include <string>
#include <utility>

#include "AreaList.h"
#include "MsgBase.h"

namespace kestro {

class TSession;

// Whose base it is: a reader's reads and keeps the last-read pointer of user 0 under the first
// configured name; a writer's (the editor's) is the writing context's name number and name.
enum class TBaseUser { Reader, Writer };

// Where an area's base lies: an area of the list, or what a window noted of it when it opened
// (a reader keeps reading its base while the area list is read again).
struct TBasePlace {
    TBasePlace(const ftn::TArea& area)  // NOLINT: an area is its place
        : Name(area.Name),
          Path(area.Path),
          Style(area.Style),
          AreaStyle(area.AreaStyle),
          Passthrough(area.Passthrough)
    {
    }
    TBasePlace(std::string name, std::string path, ftn::TMsgBaseStyle style,
               ftn::TAreaStyle areaStyle)
        : Name(std::move(name)), Path(std::move(path)), Style(style), AreaStyle(areaStyle)
    {
    }
    std::string Name;
    std::string Path;
    ftn::TMsgBaseStyle Style;
    ftn::TAreaStyle AreaStyle;
    // The tosser keeps no base for the area: none is set up on it.
    bool Passthrough = false;
};

// Sets `base` up on the area at `place` (closing it first when it is open); short addresses
// complete from `aka`, which must outlive the base's use (null: the base completes nothing).
// A passthrough area raises ftn::Exception "area %s is a passthrough area" and changes nothing.
void SetUpAreaBase(ftn::TMsgBase& base, const TBasePlace& place, const TSession& session,
                   TBaseUser user, const ftn::TFidoAddr* aka);
// SetUpAreaBase, then Open. Raises the base's errors.
void OpenAreaBase(ftn::TMsgBase& base, const TBasePlace& place, const TSession& session,
                  TBaseUser user, const ftn::TFidoAddr* aka);
// Sets `base` up as `from` is: the same area, address, user and character sets, so that a
// second view of an open base reads its messages alike.
void SetUpLikeBase(ftn::TMsgBase& base, const ftn::TMsgBase& from);

// The configured name of that number, "" when there is none.
std::string ConfiguredName(const TSession& session, int index);

}  // namespace kestro
