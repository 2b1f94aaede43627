// What the reader's message commands work out without a window: the text of a message saved to
// a file, the addresses of a message copied into another area, the order of a deletion of marked
// messages and where the reader stands afterwards, the marking commands, and the area a reply
// goes to.
#pragma once

#include <string>
#include <vector>

#include "MsgBase.h"
#include "MsgView.h"

namespace kestro {

// The header of the shown message as the reader shows it, for the export.
struct TExportHeader {
    std::string Caption;  // the reader window's caption: area name and address
    std::string MsgNum, Flags;
    std::string FromName, FromAddr, Written;
    std::string ToName, ToAddr, Arrived;
    std::string Subject;
};
// The export of a message: the caption line padded with "-" to 79 characters, the "Msg  :",
// "From :", "To   :" and "Subj :" lines, 79 "-", then the body lines as shown, every line ended
// by CR LF. The whole text is UTF-8, the text-file form of this desktop: one character set for
// the header and the body. Lengths count characters.
std::string ExportText(const TExportHeader& header, const std::vector<std::string>& bodyLines);
// Writes the export to `path` through a temporary file renamed over it, so that a failed write
// leaves an existing file as it was. Raises the file layer's error with the system's text.
void WriteExport(const std::string& path, const std::string& text);

// A copy into another area (after CopyTo): into a netmail area a copy without a recipient
// address is addressed to its sender; into an echomail area the recipient address is cleared; a
// local area keeps both. A cleared address is in the zone of `defaultAddr` (may be null).
void AdjustCopyAddresses(ftn::TAreaStyle target, const ftn::TFidoAddr& from, ftn::TFidoAddr& to,
                         const ftn::TFidoAddr* defaultAddr);
// True when the address names no node: net, node and point unknown or zero, whatever the zone.
bool NoAddress(const ftn::TFidoAddr& addr);

// The deletion of the marked messages while the reader stands on `current`: the numbers in
// the order they are deleted (highest first), and the number to show afterwards, `current`
// less the marked numbers below it, at most `countAfter`, the count the area then holds (the
// last message is shown when the place of the current one lies past the new end).
struct TMarkedDeletion {
    std::vector<int> Order;
    int ShowAfter = 0;
};
TMarkedDeletion PlanMarkedDeletion(const TMarkedMsgs& marked, int current, int count);

// The marking commands over messages 1 to `count` of an area shown at `current`.
void MarkNewer(TMarkedMsgs& marked, int current, int count);  // current+1 to count
void MarkOlder(TMarkedMsgs& marked, int current);             // 1 to current-1
void MarkAll(TMarkedMsgs& marked, int count);
void ToggleAll(TMarkedMsgs& marked, int count);

// The area a reply or comment goes to: the one named by a first shown body line "^AREA:" (with
// kludges shown), else none.
std::string AreaOfReply(const std::string& firstShownLine);

}  // namespace kestro
