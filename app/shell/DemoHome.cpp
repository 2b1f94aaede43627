/*
 * Builds a ready-made home for a demo point from one plain-text description plus shipped
 * nodelists. BuildDemoHome parses the whole description into TDemoArea and TDemoMsg records before
 * it touches the disk, then writes the message bases through WriteArea, two descriptions of the
 * same areas, the nodelists with their index, and finally two profiles that read the same mail by
 * different routes. The profile list goes out as the last file, and its presence is what makes a
 * later call return at once. Failures inside one area drop that area, while errors thrown
 * elsewhere reach the caller.
 */
#include "DemoHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sstream>

#include "AddrBookFile.h"
#include "AreaList.h"
#include "Common.h"
#include "FileIO.h"
#include "FtnUtil.h"
#include "IniFile.h"
#include "KestroCfg.h"
#include "MsgBase.h"
#include "NodeList.h"

namespace kestro {

namespace {

// The second profile of the demo: its line in the profile list names it for the log-on dialog.
constexpr const char* kDemoFidoUser = "Demo (fidoconfig)";
// The folder name under Users/. The profile loops tell the two profiles apart by folder path, so
// the profile named in the description needs a different one.
constexpr const char* kDemoFidoProfile = "demo-fidoconfig";

// One message as described, everything still text; WriteArea turns addresses, date and attributes
// into the library's types.
struct TDemoMsg {
    // Attr is a comma-separated list of labels. An empty Charset leaves the choice of UTF-8 to the
    // area's WriteUtf8.
    std::string FromName, FromAddr, ToName, ToAddr, Subject, Date, Attr, Charset;
    // Position of the answered message within the same area, counted from 1; 0 means the message
    // answers nothing.
    int ReplyTo = 0;
    ftn::TStringList Lines;
};

// One area with its messages in file order, an order that matters because ReplyTo and LastRead
// count by it.
struct TDemoArea {
    // Format is "msg" for the netmail folder, "squish" for Squish; WriteArea writes the rest as
    // JAM. Folder is relative to the home's mail folder.
    std::string Tag, Format, Folder, Description, Group;
    std::vector<TDemoMsg> Msgs;
    int LastRead = 0;
    bool WriteUtf8 = false;     // new messages in UTF-8, also an area definition of the profile
    std::string SpellLanguage;  // the area's spelling language, an area definition too
};

// Splits at the last comma, so a name may hold commas itself: "Doe, J, X" gives the name "Doe, J"
// and the address "X". Without a comma the whole value is the name and the address is cleared.
void SplitNameAddr(const std::string& value, std::string& name, std::string& addr)
{
    const size_t comma = value.rfind(',');
    if (comma == std::string::npos) {
        name = ftn::Trim(value);
        addr.clear();
    } else {
        name = ftn::Trim(value.substr(0, comma));
        addr = ftn::Trim(value.substr(comma + 1));
    }
}

// Takes "year-month-day hour:minute". Three numbers are enough: with the time left out, hour and
// minute keep their zeros and the result is midnight. Fewer than three throw, which inside
// WriteArea costs the whole area.
ftn::TDateTime ParseDate(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi) < 3)
        throw ftn::Exception("demo: bad date " + text);
    return ftn::EncodeDateTime(y, mo, d, h, mi, 0);
}

// Writes the area's messages; false when the library cannot write this format.
bool WriteArea(const TDemoArea& area, const std::string& path, const std::string& userName,
               const ftn::TFidoAddr& aka)
{
    ftn::TMsgBase base;
    base.SetPathName(path);
    base.SetDefaultAka(&aka);
    const bool netmail = area.Format == "msg";
    // Netmail is tied to the "msg" format here: it alone gets the netmail area style and goes
    // without an area tag.
    base.SetStyle(netmail ? ftn::msOpus : area.Format == "squish" ? ftn::msSquish : ftn::msJAM);
    base.SetAreaStyle(netmail ? ftn::asNetmail : ftn::asEcho);
    if (!netmail) base.SetAreaTag(area.Tag);
    base.SetUserNo(0);
    base.SetUserName(userName);
    base.SetPID("Kestro/lnx 1.0.3.11");
    try {
        base.Open();
        // The MSGID of every message written, so that replies can name theirs in a REPLY kludge.
        std::vector<std::string> msgIds;
        for (const TDemoMsg& d : area.Msgs) {
            // A message of its own set is written as another program in that set would.
            const ftn::TCodePage* set =
                d.Charset.empty() ? nullptr : ftn::TCodePage::Find(d.Charset);
            // Both settings are made anew for each message, since the previous one may have had
            // its own set. A UTF-8 set keeps the default code page and only turns UTF-8 writing
            // on; a set that is not found falls back to the area's flag.
            base.SetCodePage(set && !set->IsUtf8() ? *set : ftn::TCodePage::Default());
            base.SetWriteUtf8(set ? set->IsUtf8() : area.WriteUtf8);
            ftn::TMailMsg* m = base.NewMsg();
            m->FromName = d.FromName;
            m->ToName = d.ToName;
            m->Subject = d.Subject;
            if (!d.FromAddr.empty())
                m->FromAddr = ftn::TFidoAddr::CreateFromString(d.FromAddr, &aka);
            if (!d.ToAddr.empty()) m->ToAddr = ftn::TFidoAddr::CreateFromString(d.ToAddr, &aka);
            std::string labels = d.Attr;
            // CutField takes the first label off the string, which is what ends the loop. A label
            // that gives a negative number is passed over and the rest still count.
            while (!labels.empty()) {
                const int a = ftn::AttrFromLabel(ftn::Trim(ftn::CutField(labels, ',')));
                if (a >= 0) m->Attr.Include(ftn::TMsgAttr(a));
            }
            m->Lines = d.Lines;
            // Only a message already written can be named, as its MSGID is known only then: the
            // second message can name 1 but not 3. The kludge goes in front of the text, behind
            // the control byte 1; the "R" after it is no hex digit, so the escape ends there.
            if (d.ReplyTo > 0 && d.ReplyTo <= int(msgIds.size()) && !msgIds[d.ReplyTo - 1].empty())
                m->Lines.insert(m->Lines.begin(), "\x01REPLY: " + msgIds[d.ReplyTo - 1]);
            m->SetDateWritten(ParseDate(d.Date));
            if (d.ReplyTo > 0) m->SetReplyTo(d.ReplyTo);
            base.WriteMsg();
            // One entry is added per message, even an empty one, so that message n is always found
            // at n - 1.
            msgIds.push_back(base.Msg()->GetKludge("MSGID"));
        }
        // The answered messages name their replies, as a tosser's reply linker leaves them.
        for (size_t i = 0; i < area.Msgs.size(); ++i) {
            // A second pass, because an answered message is written before its replies exist. The
            // index i counts from 0 and ReplyTo from 1, so for the third message (i = 2) the
            // answers 1 and 2 pass, while 3, itself, and later ones are skipped.
            const int answered = area.Msgs[i].ReplyTo;
            if (answered < 1 || answered > int(i)) continue;
            base.GotoMsg(answered)->AddReply(int(i) + 1);
            // GotoMsg has made the answered message the current one; only its header has changed,
            // so the text is not written again.
            base.Msg()->WriteHeader();
        }
        if (area.LastRead > 0) base.SetLastRead(area.LastRead);
        base.Close();
        return true;
    } catch (const std::exception& e) {
        // The reason goes to the debug log only. The false makes the caller leave the area out of
        // both area lists.
        ftn::DebugLogFmt("demo: area %s left out: %s", area.Tag.c_str(), e.what());
        return false;
    }
}

// Cuts the first blank-separated word off `text`.
std::string NextWord(std::string& text)
{
    // "a  b c" returns "a" and leaves "b c". With no blank left, find gives npos, substr takes
    // everything and the text becomes empty, so a further call returns an empty word.
    text = ftn::TrimLeft(text);
    const size_t space = text.find(' ');
    std::string word = text.substr(0, space);
    text = space == std::string::npos ? std::string() : ftn::TrimLeft(text.substr(space + 1));
    return word;
}

}  // namespace

void BuildDemoHome(const QString& home)
{
    // An existing profile list means the home is in use, and nothing in it is touched.
    if (QFile::exists(home + QStringLiteral("kestro.ini"))) return;
    std::string text;
    const std::string source = (DataDir() + QStringLiteral("demo/messages.txt")).toStdString();
    if (!ftn::ReadWholeFile(source, text)) throw ftn::Exception("Cannot open " + source);

    std::string profileLine, tearline, origin, outputFile;
    ftn::TStringList names, addresses, addrBook;
    std::vector<TDemoArea> areas;
    // Templates besides the default one: file name and lines.
    std::vector<std::pair<std::string, std::string>> templates;
    // Points into the last area's messages from "@msg" until the "@end" of its text. Header lines
    // count only while it is set, so they belong between "@msg" and "@text".
    TDemoMsg* msg = nullptr;
    bool inText = false, inTemplate = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Lines lose a carriage return here, so a description with either line ending gives the
        // same result and template lines end in exactly one CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Open blocks are handled before anything else: blank lines, "#" and "@" words inside a
        // template or a message text are content, and only a line that is exactly "@end" closes
        // the block.
        if (inTemplate) {
            if (line == "@end")
                inTemplate = false;
            else
                templates.back().second += line + "\r\n";
            continue;
        }
        if (inText) {
            if (line == "@end") {
                inText = false;
                msg = nullptr;
            } else {
                msg->Lines.push_back(line);
            }
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        // NextWord eats its argument, so it works on a copy; the header lines further down need
        // the line whole.
        std::string rest = line;
        const std::string word = NextWord(rest);
        if (word == "@profile") {
            profileLine = rest;
        } else if (word == "@name") {
            names.push_back(rest);
        } else if (word == "@address") {
            addresses.push_back(rest);
        } else if (word == "@tearline") {
            tearline = rest;
        } else if (word == "@origin") {
            origin = rest;
        } else if (word == "@addrbook") {
            addrBook.push_back(rest);
        } else if (word == "@outputfile") {
            outputFile = ftn::Trim(rest);
        } else if (word == "@template") {
            templates.emplace_back(ftn::Trim(rest), std::string());
            inTemplate = true;
        } else if (word == "@area") {
            TDemoArea area;
            area.Tag = NextWord(rest);
            area.Format = NextWord(rest);
            area.Folder = ftn::Trim(rest);
            areas.push_back(area);
        } else if (word == "@msg" && !areas.empty()) {
            areas.back().Msgs.emplace_back();
            // Taken after the message is added, because growing the vector may move its elements.
            msg = &areas.back().Msgs.back();
        } else if (word == "@text" && msg) {
            inText = true;
        } else if (word == "@utf8" && !areas.empty()) {
            areas.back().WriteUtf8 = true;
        } else if (word == "@spell" && !areas.empty()) {
            areas.back().SpellLanguage = ftn::Trim(rest);
        } else if (word == "@description" && !areas.empty()) {
            areas.back().Description = ftn::Trim(rest);
        } else if (word == "@group" && !areas.empty()) {
            areas.back().Group = ftn::Trim(rest);
        } else if (word == "@lastread" && !areas.empty()) {
            areas.back().LastRead = ftn::StrToIntDef(rest, 0);
        } else if (msg) {
            // The first colon separates key and value, so "Subject: Re: Hello" keeps "Re: Hello"
            // and a date keeps its "12:30". Unknown keys and lines without a colon are ignored.
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string key = line.substr(0, colon);
            const std::string value = ftn::Trim(line.substr(colon + 1));
            if (key == "From")
                SplitNameAddr(value, msg->FromName, msg->FromAddr);
            else if (key == "To")
                SplitNameAddr(value, msg->ToName, msg->ToAddr);
            else if (key == "Subject")
                msg->Subject = value;
            else if (key == "Date")
                msg->Date = value;
            else if (key == "ReplyTo")
                msg->ReplyTo = ftn::StrToIntDef(value, 0);
            else if (key == "Attr")
                msg->Attr = value;
            else if (key == "Charset")
                msg->Charset = value;
        }
    }
    // The line reads "title=folder", and the part after the first "=" becomes the profile's
    // folder. Names and addresses must not be empty because their first entries are used below
    // without another check. Up to here nothing has been written, so a bad description leaves the
    // home as it was.
    const size_t eq = profileLine.find('=');
    if (eq == std::string::npos || names.empty() || addresses.empty())
        throw ftn::Exception("demo: the description names no profile, name or address");
    const QString profileName = QString::fromStdString(profileLine.substr(eq + 1));
    const QString profileDir = home + QStringLiteral("Users/") + profileName + QLatin1Char('/');
    const QString mailDir = home + QStringLiteral("mail/");
    QDir().mkpath(profileDir);
    QDir().mkpath(mailDir + QStringLiteral("echo"));

    // The areas and their bases; an area the library cannot write is not listed.
    const ftn::TFidoAddr aka = ftn::TFidoAddr::CreateFromString(addresses.front(), nullptr);
    std::string areasBbs =
        "; the areas of the Kestro demo point: path (with $ for Squish, ! for JAM) and tag\r\n";
    // The same areas as the husky tools would have them: a fidoconfig that names the mail
    // folder once in a variable and keeps the echo areas in a file of their own.
    const std::string mail = ftn::TrimRight(mailDir.toStdString());
    // mailDir ends in "/", which is cut off here because each area line puts its own after the
    // variable: "/h/mail/" becomes "set MAIL=/h/mail", and "[MAIL]/echo/x" then has a single
    // slash.
    std::string fidoConfig =
        "# fidoconfig of the Kestro demo point, as the husky tools read it\n"
        "set MAIL=" +
        mail.substr(0, mail.size() - 1) +
        "\n"
        "Version 1.9\nName Kestro demo point\nSysop " +
        names.front() + "\n";
    for (const std::string& a : addresses) fidoConfig += "Address " + a + "\n";
    fidoConfig += "EchoTossLog [MAIL]/echotoss.log\n";
    std::string fidoAreas = "# the echo areas of the demo point, included by config\n";
    for (const TDemoArea& area : areas) {
        const std::string path = (mailDir + QString::fromStdString(area.Folder)).toStdString();
        // For this format the path is itself a folder, which has to be there before the base is
        // opened.
        if (area.Format == "msg") QDir().mkpath(QString::fromStdString(path));
        if (!WriteArea(area, path, names.front(), aka)) continue;
        const char* prefix = area.Format == "squish" ? "$" : area.Format == "jam" ? "!" : "";
        areasBbs += prefix + path + " " + area.Tag + "\r\n";
        const bool netmail = area.Format == "msg";
        // A mail folder with a blank in its name needs the path in quotes.
        const std::string quote = mail.find(' ') == std::string::npos ? "" : "\"";
        // A JAM area T in folder echo/t with group A becomes "EchoArea T [MAIL]/echo/t -b Jam -g
        // A". Netmail lines go straight into the main config, echo lines into the included file.
        std::string line = std::string(netmail ? "NetmailArea " : "EchoArea ") + area.Tag + " " +
                           quote + "[MAIL]/" + area.Folder + quote + " -b " +
                           (netmail                   ? "Msg"
                            : area.Format == "squish" ? "Squish"
                                                      : "Jam");
        if (!area.Group.empty()) line += " -g " + area.Group;
        if (!area.Description.empty()) line += " -d \"" + area.Description + "\"";
        (netmail ? fidoConfig : fidoAreas) += line + "\n";
    }
    ftn::WriteFileAtomic((mailDir + QStringLiteral("AREAS.BBS")).toStdString(), areasBbs);
    // Added after the loop, since the loop was still appending netmail areas to the main config.
    fidoConfig += "include [MAIL]/fido/areas\n";
    QDir().mkpath(mailDir + QStringLiteral("fido"));
    ftn::WriteFileAtomic((mailDir + QStringLiteral("fido/config")).toStdString(), fidoConfig);
    ftn::WriteFileAtomic((mailDir + QStringLiteral("fido/areas")).toStdString(), fidoAreas);

    // A nodelist and a point list of the demo's nodes with the T-Mail index over them, so
    // that the reader's lookups find the senders.
    const QString nodelistDir = home + QStringLiteral("nodelist/");
    QDir().mkpath(nodelistDir);
    const QStringList nodelists = {QStringLiteral("nodelist.352"), QStringLiteral("points.txt")};
    for (const QString& name : nodelists) {
        // QFile::copy does not overwrite, so a list left by an earlier, interrupted build would
        // make it fail.
        QFile::remove(nodelistDir + name);
        if (!QFile::copy(DataDir() + QStringLiteral("demo/") + name, nodelistDir + name))
            throw ftn::Exception("Cannot open " + (DataDir() + "demo/" + name).toStdString());
    }
    // Needs both lists already in the folder, under the names given here.
    ftn::TTMailNLIndex::Compile(nodelistDir.toStdString(), {"nodelist.352", "points.txt"});

    // The profiles, configured through the configuration store itself: the first on the
    // AREAS.BBS, the second on the fidoconfig.
    const QString fidoProfileDir =
        home + QStringLiteral("Users/") + QString::fromLatin1(kDemoFidoProfile) + QLatin1Char('/');
    QDir().mkpath(fidoProfileDir);
    for (const QString& dir : {profileDir, fidoProfileDir}) {
        const bool fido = dir == fidoProfileDir;
        TConfiguration config((dir + QStringLiteral("kestro.ini")).toStdString());
        config.Load();
        config.Names = names;
        config.Addresses = addresses;
        config.SetInt(settings::CfgType, fido ? ftn::ctFidoConfig : ftn::ctAreasBbs);
        // The fidoconfig profile is given the config file itself, the other one the folder that
        // holds AREAS.BBS.
        config.SetText(settings::CfgPath,
                       (fido ? mailDir + QStringLiteral("fido/config") : mailDir).toStdString());
        config.SetInt(settings::ArealistType, 0);
        config.SetText(settings::SortType, fido ? "GE" : "TE");
        config.SetBool(settings::ShowIcons, true);
        config.SetInt(settings::ScanExecTime, 2);
        // The AREAS.BBS profile reads the raw lists (compiled into the cache at its start), the
        // fidoconfig one the T-Mail index over them.
        config.SetInt(settings::NdlIndexType, fido ? ftn::nliTMail : ftn::nliRaw);
        config.SetText(settings::NdlPath, nodelistDir.toStdString());
        config.SetText(settings::NdlLists, fido ? "" : "nodelist.* points.txt");
        // A newcomer's first message ends in a tearline and an origin of its own.
        config.SetText(settings::Tearline, tearline);
        config.SetText(settings::Origin, origin);
        if (!outputFile.empty())
            config.SetText(settings::OutputFile,
                           (home + QString::fromStdString(outputFile)).toStdString());
        config.Save();
        TExtCfg context;
        context.StoreVersion(config);
    }
    for (const QString& dir : {profileDir, fidoProfileDir}) {
        ftn::TIniFile areaDefs((dir + QStringLiteral("AreaDef.ini")).toStdString());
        for (const TDemoArea& area : areas) {
            // Written only where the description asks for it, so an area with neither setting adds
            // nothing to the file. Both profiles get the same definitions.
            if (area.WriteUtf8) areaDefs.WriteBool(area.Tag, kAreaDefWriteUtf8, true);
            if (!area.SpellLanguage.empty())
                areaDefs.WriteString(area.Tag, "SpellLanguage", area.SpellLanguage);
        }
    }
    const QString tpl = QStringLiteral("Kestro.Tpl");
    // The home's own template moves into the first profile; if the move fails, the shipped one is
    // copied instead. The second profile copies from the first, so this has to come before it.
    if (!QFile::rename(home + tpl, profileDir + tpl))
        QFile::copy(DataDir() + tpl, profileDir + tpl);
    QFile::copy(profileDir + tpl, fidoProfileDir + tpl);
    for (const QString& dir : {profileDir, fidoProfileDir}) {
        // These follow the default template, so a described one with the same file name has the
        // last word.
        for (const auto& [file, lines] : templates)
            ftn::WriteFileAtomic((dir + QString::fromStdString(file)).toStdString(), lines);
        if (!addrBook.empty())
            WriteAddrBook((dir + QStringLiteral("AddrBook.ini")).toStdString(), addrBook);
    }
    // The folder of the output file, so that W offers it from the first start.
    if (!outputFile.empty())
        QDir().mkpath(QFileInfo(home + QString::fromStdString(outputFile)).absolutePath());
    // Written after all else: a build that threw on the way leaves no list, and the next call
    // starts over. The described profile stands first because TUsers chooses the first line's
    // profile at start.
    ftn::WriteFileAtomic((home + QStringLiteral("kestro.ini")).toStdString(),
                         profileLine + "\n" + kDemoFidoUser + "=" + kDemoFidoProfile + "\n");
}

}  // namespace kestro
