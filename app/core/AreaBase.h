// Setting a message base up on an area of the session: the area's path, format, kind and tag,
// the address that completes short addresses, the user whose last-read pointer the base keeps,
// and the area's character sets. Every window that opens an area's base goes through here, so
// that a message reads and writes alike wherever it is opened; kestro-cli sets its bases up
// through the same SetUpBase, on the settings its options name.
#pragma once

#include <optional>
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

// What a base is set up with besides its place, given explicitly: what the session gives one
// of its areas (AreaBaseSettings), or what kestro-cli's options name.
struct TBaseSettings {
    // Completes what a stored message leaves out; none completes nothing.
    std::optional<ftn::TFidoAddr> Aka;
    // The user whose last-read pointer the base keeps.
    int UserNo = 0;
    std::string UserName;
    // The set messages are read and written in; null keeps the stored bytes as they are. With
    // AutoCharset a message is read in the set its CHRS kludge names, where it names one.
    const ftn::TCodePage* CodePage = &ftn::TCodePage::Default();
    bool AutoCharset = true;
    // The set a CHRS kludge "IBMPC" stands for.
    const ftn::TCodePage* IbmPc = &ftn::TCodePage::Cp437();
    // New messages are written in UTF-8.
    bool WriteUtf8 = false;
};

// The settings of a reader's or a writer's base on the session's area at `place`; short
// addresses complete from `aka` (null: nothing).
TBaseSettings AreaBaseSettings(const TBasePlace& place, const TSession& session, TBaseUser user,
                               const ftn::TFidoAddr* aka);
// Sets `base` up on `place` with `settings`, closing it first when it is open. A passthrough
// area raises ftn::Exception "area %s is a passthrough area" and changes nothing.
void SetUpBase(ftn::TMsgBase& base, const TBasePlace& place, const TBaseSettings& settings);
// What SetUpBase sets besides the place, for a closed base that a library call places (a count
// of an area, the search index's reading).
void ApplyBaseSettings(ftn::TMsgBase& base, const TBaseSettings& settings);

// Sets `base` up on the area at `place` (closing it first when it is open); short addresses
// complete from `aka` (null: the base completes nothing): SetUpBase on AreaBaseSettings.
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
