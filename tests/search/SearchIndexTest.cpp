// The search index over real bases of each format: what it finds, how it follows changes of the
// bases, and how it survives a damaged file and a killed build.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FileIO.h"
#include "MsgBase.h"
#include "SearchIndex.h"
#include "TestUtil.h"

using namespace search;
using testutil::TTempDir;

namespace {

// Year comes last with a default, so a message given by its first four fields is dated 2024.
struct TTestMsg {
    std::string From, To, Subject;
    std::vector<std::string> Lines;
    int Year = 2024;
};

struct TFormatCase {
    const char* Name;
    ftn::TMsgBaseStyle Style;
};
void PrintTo(const TFormatCase& row, std::ostream* os)
{
    *os << row.Name;
}

// Opens and closes the base for a single message, so that it is written out before the index looks
// at the area. The sender address is the same for all, which is why a search by that address finds
// messages of different senders.
void Post(const TIndexArea& area, const TTestMsg& wanted)
{
    ftn::TMsgBase base;
    base.SetStyle(area.Style);
    base.SetPathName(area.Path);
    base.SetAreaStyle(ftn::asEcho);
    // One test message mixes Cyrillic with accented Latin letters, which an 8-bit code page such
    // as CP866 cannot hold together.
    base.SetWriteUtf8(true);
    base.Open();
    ftn::TMailMsg* msg = base.NewMsg();
    msg->FromName = wanted.From;
    msg->ToName = wanted.To;
    msg->Subject = wanted.Subject;
    msg->GetFromAddr() = ftn::TFidoAddr::CreateFromString("2:5020/100", nullptr);
    // Only the year varies, so the newest-first order of a test is the order of its years.
    msg->SetDateWritten(ftn::EncodeDateTime(wanted.Year, 3, 1, 12, 0, 0));
    msg->GetLines() = wanted.Lines;
    base.WriteMsg();
    base.Close();
}

TIndexArea MakeArea(const TTempDir& dir, const std::string& tag, ftn::TMsgBaseStyle style)
{
    const std::string path = dir / tag;
    // These styles keep messages as files in a directory, which must exist before the base is
    // opened. For the others the path is a file name without its extension.
    if (style == ftn::msOpus || style == ftn::msFTS1) std::filesystem::create_directories(path);
    return {tag, path, style, ftn::asEcho};
}

std::vector<THit> Find(TSearchIndex& index, const std::string& text, TOrder order = soNewest)
{
    return index.Search(ParseQuery(text), order, 100);
}

std::vector<std::string> Subjects(const std::vector<THit>& hits)
{
    std::vector<std::string> s;
    for (const THit& h : hits) s.push_back(h.Subject);
    return s;
}

class SearchIndexFormat : public testing::TestWithParam<TFormatCase> {};

// What one area of each format gives: the fields, the text without kludges and SEEN-BY, the
// folding of letter case and accents, and the operators.
TEST_P(SearchIndexFormat, FindsByWordsAndFields)
{
    TTempDir dir;
    const TIndexArea area = MakeArea(dir, "RU.FIDO", GetParam().Style);
    // The SEEN-BY line and the line that starts with byte 0x01 carry words found nowhere else, so
    // a query for either word shows whether such lines reach the index.
    Post(area, {"Иван Петров",
                "All",
                "Ёлка в офисе",
                {"Привет ВСЕМ!", "Кафе «Café Noir»", "", "SEEN-BY: 5020/1 hiddenword",
                 "\x01PATH: 5020/1 kludgeword"},
                2020});
    Post(area, {"John Smith",
                "Ivan Petrov",
                "binkd config",
                {"The tosser config is here.", "Über naïve résumé", " * Origin: home (2:5020/100)"},
                2023});
    Post(area, {"Anna",
                "John Smith",
                "Re: binkd config",
                {"no tosser, only the mailer", " * Origin: home (2:5020/100)"},
                2024});
    TSearchIndex index(dir / "index.db", "test");
    const TUpdateReport r = index.Update({area});
    EXPECT_EQ(r.Added, 3);
    EXPECT_TRUE(r.Skipped.empty());

    // Some rows rest on small differences. John Smith wrote the second message and receives the
    // third, so from: and to: must give different hits. The third has config only in its subject,
    // yet plain words find it. since: includes its year and before: excludes its own, leaving 2023
    // alone. A query made only of an exclusion gives all other messages.
    const struct {
        const char* Query;
        std::vector<std::string> Subjects;  // newest first
    } cases[] = {
        {"всем", {"Ёлка в офисе"}},
        {"ПРИВЕТ", {"Ёлка в офисе"}},
        {"елка", {"Ёлка в офисе"}},
        {"cafe", {"Ёлка в офисе"}},
        {"uber NAIVE resume", {"binkd config"}},
        {"hiddenword", {}},
        {"kludgeword", {}},
        {"toss*", {"Re: binkd config", "binkd config"}},
        {"tosser -mailer", {"binkd config"}},
        {"\"tosser config\"", {"binkd config"}},
        {"\"config tosser\"", {}},
        {"from:john", {"binkd config"}},
        {"to:john", {"Re: binkd config"}},
        {"from:2:5020/100 subj:binkd", {"Re: binkd config", "binkd config"}},
        {"subj:ёлка", {"Ёлка в офисе"}},
        {"since:2023 before:2024", {"binkd config"}},
        {"area:ru.* config", {"Re: binkd config", "binkd config"}},
        {"area:SU.* config", {}},
        {"-area:ru.fido config", {}},
        {"-mailer", {"binkd config", "Ёлка в офисе"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Subjects(Find(index, c.Query)), c.Subjects) << c.Query;

    const std::vector<THit> hits = Find(index, "\"tosser config\"");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].Area, "RU.FIDO");
    EXPECT_EQ(hits[0].Number, 2);
    EXPECT_EQ(hits[0].From, "John Smith");
    EXPECT_EQ(hits[0].FromAddr, "2:5020/100");
    EXPECT_EQ(ftn::DecodeDateTime(hits[0].Date).Year, 2023);
    const std::string text = index.HitText(area, hits[0]);
    // The phrase is marked as one piece rather than word by word, line ends become spaces, and the
    // accents that the search ignores are kept in the shown text.
    EXPECT_EQ(index.Snippet(ParseQuery("\"tosser config\""), hits[0], text, "<", ">"),
              "The <tosser config> is here. Über naïve résumé * Origin: home (2:5020/100)");
}

// Adding, deleting and rewriting messages, and an unchanged area that costs no read.
TEST_P(SearchIndexFormat, FollowsTheBase)
{
    TTempDir dir;
    const TIndexArea area = MakeArea(dir, "AREA", GetParam().Style);
    for (int i = 1; i <= 4; ++i)
        Post(area,
             {"A", "B", "subject" + std::to_string(i), {"word" + std::to_string(i)}, 2020 + i});
    TSearchIndex index(dir / "index.db", "test");
    EXPECT_EQ(index.Update({area}).Added, 4);
    const TUpdateReport same = index.Update({area});
    // Changed counts areas, not messages: the later update reports 1 for an addition, a removal
    // and a rewrite in the same area.
    EXPECT_EQ(same.Changed, 0);
    EXPECT_EQ(same.Added + same.Removed + same.Replaced, 0);

    Post(area, {"A", "B", "subject5", {"word5"}, 2026});
    {
        ftn::TMsgBase base;
        base.SetStyle(area.Style);
        base.SetPathName(area.Path);
        base.Open();
        // Deleting message 2 moves the later ones down by one, so the second GotoMsg(2) lands on
        // the message with word3, word4 becomes number 3 and word5 number 4.
        base.GotoMsg(2);
        base.DeleteMsg();
        // Message 3 (now 2) gets a longer text: a rewrite of its body.
        ftn::TMailMsg* msg = base.GotoMsg(2);
        msg->GetLines() = {"rewritten", "with a longer text than before"};
        base.WriteMsg();
        base.Close();
    }
    const TUpdateReport r = index.Update({area});
    EXPECT_EQ(r.Changed, 1);
    EXPECT_EQ(r.Added, 1);
    EXPECT_EQ(r.Removed, 1);
    EXPECT_EQ(r.Replaced, 1);
    EXPECT_TRUE(Find(index, "word2").empty());
    EXPECT_TRUE(Find(index, "word3").empty());
    const std::vector<THit> rewritten = Find(index, "rewritten");
    ASSERT_EQ(rewritten.size(), 1u);
    EXPECT_EQ(rewritten[0].Number, 2);
    const std::vector<THit> moved = Find(index, "word4");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].Number, 3);
    EXPECT_EQ(Find(index, "word5").size(), 1u);
    // Four messages, plus one added, minus one deleted; the rewritten one keeps its place in the
    // count.
    EXPECT_EQ(index.MessageCount(), 4);
    // The text of a hit is found by its stable id, whatever number the message has now.
    THit stale = moved[0];
    // Number 1 is now the message with word1, so a lookup by number would return the wrong text.
    stale.Number = 1;
    EXPECT_EQ(index.HitText(area, stale), "word4\n");
}

// A base replaced by another under the same tag, and an area that left the configuration.
TEST_P(SearchIndexFormat, FollowsTheConfiguration)
{
    TTempDir dir;
    const TIndexArea first = MakeArea(dir, "ONE", GetParam().Style);
    const TIndexArea second = MakeArea(dir, "TWO", GetParam().Style);
    Post(first, {"A", "B", "old", {"alpha"}});
    Post(second, {"A", "B", "other", {"beta"}});
    TSearchIndex index(dir / "index.db", "test");
    index.Update({first, second});
    EXPECT_EQ(Find(index, "alpha").size(), 1u);

    // The new base has its own path and only then takes over the tag ONE. The index meets a known
    // tag with a different base behind it and must drop the old messages instead of adding to
    // them.
    TIndexArea replaced = MakeArea(dir, "ONE-NEW", GetParam().Style);
    Post(replaced, {"A", "B", "new", {"gamma"}});
    replaced.Tag = "ONE";
    index.Update({replaced, second});
    EXPECT_TRUE(Find(index, "alpha").empty());
    ASSERT_EQ(Find(index, "gamma").size(), 1u);
    EXPECT_EQ(Find(index, "gamma")[0].Area, "ONE");

    // The list given to Update is the whole configuration: an area left out of it loses its
    // messages in the index.
    index.Update({replaced});
    EXPECT_TRUE(Find(index, "beta").empty());
    EXPECT_EQ(index.KnownAreas(), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, SearchIndexFormat,
                         testing::Values(TFormatCase{"msg", ftn::msOpus},
                                         TFormatCase{"squish", ftn::msSquish},
                                         TFormatCase{"jam", ftn::msJAM}),
                         [](const testing::TestParamInfo<TFormatCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(SearchIndex, RelevanceRanksTheSubjectFirst)
{
    TTempDir dir;
    const TIndexArea area = MakeArea(dir, "AREA", ftn::msSquish);
    // The two messages set the orders against each other: the older has the word as its whole
    // subject, the newer only within a long text.
    Post(area, {"A", "B", "modem", {"a text about something else"}, 2020});
    Post(area,
         {"A", "B", "other", {"the modem is mentioned in a long text among many words"}, 2024});
    TSearchIndex index(dir / "index.db", "test");
    index.Update({area});
    EXPECT_EQ(Subjects(Find(index, "modem")), (std::vector<std::string>{"other", "modem"}));
    EXPECT_EQ(Subjects(Find(index, "modem", soRelevance)),
              (std::vector<std::string>{"modem", "other"}));
}

// The areas are spread over the index's databases: a search gives the hits of all of them in
// one order, page by page, the best of all first by relevance; one damaged database is built
// again on its own.
TEST(SearchIndex, SearchesItsDatabasesAsOne)
{
    TTempDir dir;
    std::vector<TIndexArea> areas;
    // Area a gets the years 1990 + 2a and the one after, so the 32 messages run from 1990 to 2021
    // without a repeat and have just one right order by date.
    for (int a = 0; a < 16; ++a) {
        areas.push_back(
            MakeArea(dir, "AREA" + std::to_string(a), a % 2 ? ftn::msJAM : ftn::msOpus));
        for (int m = 0; m < 2; ++m) {
            const int year = 1990 + a * 2 + m;
            Post(areas.back(), {"A", "B", std::to_string(year), {"common words"}, year});
        }
    }
    // The only message with the word in its subject, and the oldest. It must come last by date and
    // first by relevance, whichever database its area is in.
    Post(areas[5], {"A", "B", "common", {"words"}, 1980});
    std::vector<std::string> newest;
    for (int year = 2021; year >= 1990; --year) newest.push_back(std::to_string(year));
    newest.push_back("common");
    const std::string file = dir / "index.db";
    // Reads pages of five until one comes back short: 33 hits give six full pages and one of
    // three. A hit lost or doubled at a page border would show in the joined list.
    const auto paged = [&](TSearchIndex& index) {
        std::vector<THit> hits;
        for (int offset = 0;; offset += 5) {
            const std::vector<THit> page = index.Search(ParseQuery("common"), soNewest, 5, offset);
            hits.insert(hits.end(), page.begin(), page.end());
            if (page.size() < 5) break;
        }
        return Subjects(hits);
    };
    std::vector<std::string> files;
    {
        TSearchIndex index(file, "test");
        EXPECT_EQ(index.Update(areas).Added, 33);
        EXPECT_EQ(paged(index), newest);
        const std::vector<THit> ranked = index.Search(ParseQuery("common"), soRelevance, 3);
        ASSERT_EQ(ranked.size(), 3u);
        EXPECT_EQ(ranked[0].Subject, "common");
        files = index.Files();
    }
    // With a single database the check below for a partial rebuild would mean nothing.
    ASSERT_GT(files.size(), 1u);
    // SQLite's log and shared memory files belong to the old content and must not be applied to
    // the overwritten file. Removing one that does not exist is no error.
    for (const char* ext : {"-wal", "-shm"}) std::filesystem::remove(files.back() + ext);
    testutil::WriteFileBytes(files.back(), std::string(8192, '\x5A'));
    TSearchIndex index(file, "test");
    EXPECT_EQ(index.Notice(), "The search index was unreadable and is built again");
    const TUpdateReport r = index.Update(areas);
    // Only the areas of the overwritten database are read again; had all been rebuilt, the count
    // would be 33.
    EXPECT_LT(r.Added, 33);
    EXPECT_GT(r.Added, 0);
    EXPECT_EQ(paged(index), newest);
}

// A base that cannot be read is named and passed over; the others are indexed.
TEST(SearchIndex, SkipsAnUnreadableBase)
{
    TTempDir dir;
    const TIndexArea good = MakeArea(dir, "GOOD", ftn::msSquish);
    const TIndexArea bad = MakeArea(dir, "BAD", ftn::msSquish);
    Post(good, {"A", "B", "fine", {"alpha"}});
    testutil::WriteFileBytes(bad.Path + ".sqd", std::string(300, 'x'));
    testutil::WriteFileBytes(bad.Path + ".sqi", "");
    TSearchIndex index(dir / "index.db", "test");
    // The unreadable area goes first, so that an error which ended the update would leave the good
    // one out.
    const TUpdateReport r = index.Update({bad, good});
    ASSERT_EQ(r.Skipped.size(), 1u);
    EXPECT_EQ(r.Skipped[0].first, "BAD");
    EXPECT_FALSE(r.Skipped[0].second.empty());
    EXPECT_EQ(Find(index, "alpha").size(), 1u);
}

// An index file that is no database, one of another schema version and one made for another
// configuration are made anew and say so in one line.
TEST(SearchIndex, RebuildsAnIndexItCannotUse)
{
    TTempDir dir;
    const TIndexArea area = MakeArea(dir, "AREA", ftn::msJAM);
    Post(area, {"A", "B", "s", {"alpha"}});
    // The test does not make the cache directory, so opening the index has to.
    const std::string file = dir / "cache/index.db";
    {
        TSearchIndex index(file, "test");
        EXPECT_EQ(index.Notice(), "");
        index.Update({area});
    }
    // Opens the index, keeps the notice given on opening, and then updates. The update leaves a
    // usable file under this identity for the next step, so the calls below depend on their order.
    const auto reopen = [&](const std::string& identity) {
        TSearchIndex index(file, identity);
        const std::string notice = index.Notice();
        index.Update({area});
        EXPECT_EQ(Find(index, "alpha").size(), 1u) << notice;
        return notice;
    };
    EXPECT_EQ(reopen("test"), "");
    EXPECT_EQ(reopen("another"), "The search index was made for other areas and is built again");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // The identity stays the same as in the call before, so the schema value is the only
        // reason left for a rebuild.
        sqlite3_exec(db, "UPDATE meta SET value = '0' WHERE key = 'schema'", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
    }
    EXPECT_EQ(reopen("another"), "The search index was of another version and is built again");
    for (const char* ext : {"-wal", "-shm"}) std::filesystem::remove(file + ext);
    testutil::WriteFileBytes(file, std::string(8192, '\x5A'));
    EXPECT_EQ(reopen("another"), "The search index was unreadable and is built again");
    // A database whose pages were overwritten is found damaged on use and built again.
    {
        std::string bytes = testutil::ReadFileBytes(file);
        // The first 4096 bytes stay, and with them the SQLite header, so the file still looks like
        // a database when it is opened.
        for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
        testutil::WriteFileBytes(file, bytes);
    }
    TSearchIndex index(file, "another");
    const TUpdateReport r = index.Update({area});
    // Asked for after Update, because this damage may come to light only when the pages are read.
    EXPECT_NE(index.Notice(), "");
    EXPECT_TRUE(r.Skipped.empty());
    EXPECT_EQ(Find(index, "alpha").size(), 1u);
}

// Two objects on one file, as the program's index thread and window, or the program and
// kestro-cli: what one writes the other finds, also after a rebuild that makes a new file.
TEST(SearchIndex, ObjectsOnOneFileSeeEachOthersWork)
{
    TTempDir dir;
    const TIndexArea area = MakeArea(dir, "AREA", ftn::msSquish);
    Post(area, {"A", "B", "s", {"alpha"}});
    const std::string file = dir / "index.db";
    TSearchIndex writer(file, "test");
    // Opened while the index is still empty and kept open to the end, so its later hits must come
    // from what the writer stored in the meantime.
    TSearchIndex reader(file, "test");
    EXPECT_TRUE(Find(reader, "alpha").empty());
    writer.Update({area});
    EXPECT_EQ(Find(reader, "alpha").size(), 1u);
    Post(area, {"A", "B", "s", {"beta"}});
    const TUpdateReport r = writer.Update({area}, true);
    EXPECT_TRUE(r.Rebuilt);
    // The second argument forces a full rebuild: both messages count as added, although only one
    // is new.
    EXPECT_EQ(r.Added, 2);
    EXPECT_EQ(Find(reader, "beta").size(), 1u);
    EXPECT_EQ(reader.Notice(), "");
}

// A build killed at any moment leaves an index that opens and catches up, with every message
// once.
TEST(SearchIndex, KilledBuildResumes)
{
    TTempDir dir;
    std::vector<TIndexArea> areas;
    for (int a = 0; a < 3; ++a) {
        areas.push_back(MakeArea(dir, "AREA" + std::to_string(a), ftn::msSquish));
        ftn::TMsgBase base;
        base.SetStyle(ftn::msSquish);
        base.SetPathName(areas.back().Path);
        base.Open();
        for (int m = 0; m < 1500; ++m) {
            ftn::TMailMsg* msg = base.NewMsg();
            msg->FromName = "A";
            msg->Subject = "s";
            // The serial number is unique over all areas: 11005 is message 1005 of area 1. The
            // word common is in all of them, for the total at the end.
            msg->GetLines() = {"common word" + std::to_string(m % 50) + " serial" +
                               std::to_string(a * 10000 + m)};
            base.WriteMsg();
        }
        base.Close();
    }
    const std::string file = dir / "index.db";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The fork comes before this process opens the index, since an SQLite connection must not be
    // carried over into a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        TSearchIndex index(file, "test");
        // The databases are made; the messages follow.
        if (::write(ready[1], "x", 1) != 1) ::_exit(1);
        // Small batches bring the first commits early, long before all 4500 messages are in.
        index.SetBatch(200);
        index.Update(areas);
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end, so if the child dies early this read returns 0
    // instead of blocking.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // Killed once the first batches are in, while it writes (the areas are in one or more of
    // the index's databases, each with its log).
    const auto logged = [&] {
        // Adds up the logs of all databases, as it is not known which of them the child writes to
        // first. A negative size counts as zero.
        int64_t size = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
            if (entry.path().string().ends_with(".db-wal"))
                size += std::max<int64_t>(0, ftn::FileSizeOf(entry.path().string()));
        return size;
    };
    const int64_t made = logged();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for growth over the size measured after the databases were made, so that creating them
    // does not pass for progress. The deadline keeps a stuck child from hanging the test.
    while (logged() < made + 200000 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) break;
        std::this_thread::yield();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    TSearchIndex index(file, "test");
    // SIGKILL leaves the child no chance to tidy up. SQLite recovers from the log on opening, so
    // the index must be usable without a rebuild notice.
    EXPECT_EQ(index.Notice(), "");
    // Shows that the kill came in the middle of the build; with all three areas complete there
    // would be nothing to resume.
    EXPECT_LT(index.CompleteAreas(), 3);
    index.Update(areas);
    EXPECT_EQ(index.CompleteAreas(), 3);
    EXPECT_EQ(index.MessageCount(), 4500);
    EXPECT_EQ(Find(index, "serial11005").size(), 1u);
    // The limit lies well above 4500, so messages indexed twice would raise the count instead of
    // being cut off.
    EXPECT_EQ(index.Search(ParseQuery("common"), soNewest, 10000).size(), 4500u);
}

}  // namespace
