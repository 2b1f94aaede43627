/*
 * Computes the results of the reader's message commands from plain values: the functions build
 * text, plan or adjust addresses and marks, and leave the deleting and showing to the caller. Only
 * WriteExport touches a file.
 */
#include "MsgCommands.h"

#include <algorithm>

#include "CodePage.h"
#include "FileIO.h"
#include "FtnUtil.h"

namespace kestro {

namespace {

constexpr size_t kExportWidth = 79;

size_t CharCount(const std::string& text)
{
    // Utf8Decode moves pos past one character, which is what ends the loop.
    size_t count = 0, pos = 0;
    while (pos < text.size()) {
        ftn::Utf8Decode(text, pos);
        ++count;
    }
    return count;
}

}  // namespace

std::string ExportText(const TExportHeader& h, const std::vector<std::string>& bodyLines)
{
    std::string out;
    auto line = [&out](const std::string& text) { out += text + "\r\n"; };
    std::string first = "- " + h.Caption + " ";
    const size_t width = CharCount(first);
    // A caption of 10 characters makes a width of 13 and gets 66 dashes. The test also keeps the
    // unsigned subtraction from wrapping; a longer caption stays whole.
    if (width < kExportWidth) first.append(kExportWidth - width, '-');
    line(first);
    line("Msg  : " + h.MsgNum + std::string(26, ' ') + h.Flags);
    line("From : " + h.FromName + "  " + h.FromAddr + "  " + h.Written);
    line("To   : " + h.ToName + "  " + h.ToAddr + "  " + h.Arrived);
    line("Subj : " + h.Subject);
    line(std::string(kExportWidth, '-'));
    for (const std::string& body : bodyLines) line(body);
    return out;
}

void WriteExport(const std::string& path, const std::string& text)
{
    ftn::WriteFileAtomic(path, text);
}

bool NoAddress(const ftn::TFidoAddr& a)
{
    // The zone says nothing: addresses are completed with the zone of the area's AKA.
    return a.Net <= 0 && a.Node <= 0 && a.Point <= 0;
}

void AdjustCopyAddresses(ftn::TAreaStyle target, const ftn::TFidoAddr& from, ftn::TFidoAddr& to,
                         const ftn::TFidoAddr* defaultAddr)
{
    if (target == ftn::asNetmail && NoAddress(to))
        to = from;
    else if (target == ftn::asEcho && !NoAddress(to))
        to = ftn::TFidoAddr::CreateFromNumbers(0, 0, 0, 0, defaultAddr);
}

TMarkedDeletion PlanMarkedDeletion(const TMarkedMsgs& marked, int current, int count)
{
    TMarkedDeletion plan;
    plan.Order = marked.Numbers();
    // Highest first, so that a deletion does not renumber messages still waiting in the list.
    std::sort(plan.Order.rbegin(), plan.Order.rend());
    // Numbers outside the area must go before the counts below, or countAfter would come out too
    // low.
    plan.Order.erase(std::remove_if(plan.Order.begin(), plan.Order.end(),
                                    [count](int n) { return n < 1 || n > count; }),
                     plan.Order.end());
    const int below = int(std::count_if(plan.Order.begin(), plan.Order.end(),
                                        [current](int n) { return n < current; }));
    const int countAfter = count - int(plan.Order.size());
    // With 2, 4 and 5 marked, current 4 and count 5, below is 1 and countAfter 2: min(3, 2) shows
    // message 2. An emptied area gives 0 at most.
    plan.ShowAfter = std::min(current - below, countAfter);
    if (plan.ShowAfter < 1 && countAfter > 0) plan.ShowAfter = 1;
    return plan;
}

void MarkNewer(TMarkedMsgs& marked, int current, int count)
{
    for (int n = current + 1; n <= count; ++n) marked.Add(n);
}

void MarkOlder(TMarkedMsgs& marked, int current)
{
    for (int n = 1; n < current; ++n) marked.Add(n);
}

void MarkAll(TMarkedMsgs& marked, int count)
{
    for (int n = 1; n <= count; ++n) marked.Add(n);
}

void ToggleAll(TMarkedMsgs& marked, int count)
{
    for (int n = 1; n <= count; ++n) marked.Toggle(n);
}

std::string AreaOfReply(const std::string& firstShownLine)
{
    if (!ftn::StartsWith(firstShownLine, "^AREA:")) return std::string();
    // Skips the six characters of "^AREA:", so "^AREA: TEST" gives "TEST".
    return ftn::Trim(firstShownLine.substr(6));
}

}  // namespace kestro
