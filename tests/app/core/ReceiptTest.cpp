// The confirmation receipt written into a netmail base of each format, read back with the
// library: from the recipient to the sender, the subject, the default attributes, REPLY with the
// message's MSGID, the body from the template, and the request cleared on the message.
#include <gtest/gtest.h>

#include <filesystem>

#include "FidoAddr.h"
#include "MsgBase.h"
#include "Receipt.h"

using namespace kestro;

namespace {

// SetUp leaves a stored request as message 1 and current, a test passes the base to WriteReceipt,
// then closes and reopens it so that the checks see what was stored. The base must be closed
// before TearDown removes the directory it lives in.
class Receipt : public ::testing::TestWithParam<ftn::TMsgBaseStyle> {
protected:
    void SetUp() override
    {
        dir = (std::filesystem::temp_directory_path() /
               ("kestro_receipt_" + std::to_string(::getpid())))
                  .string() +
              "/";
        // The Opus format takes this directory itself as its base, so it has to exist before the
        // open; the other two formats take "net" as a path name inside dir.
        std::filesystem::create_directories(dir + "netmail");
        aka = ftn::TFidoAddr::CreateFromString("2:5020/1042.7", nullptr);
        base.SetDefaultAka(&aka);
        base.SetPathName(GetParam() == ftn::msOpus ? dir + "netmail" : dir + "net");
        base.SetStyle(GetParam());
        base.SetAreaStyle(ftn::asNetmail);
        base.SetAreaTag("NETMAIL");
        base.SetPID("Kestro/lnx 1.0.3.11");
        base.Open();
        ftn::TMailMsg* m = base.NewMsg();
        m->FromName = "Anna Karenina";
        m->ToName = "Ivan Petrov";
        m->Subject = "Did you get it?";
        m->FromAddr = ftn::TFidoAddr::CreateFromString("2:463/10", &aka);
        m->ToAddr = aka;
        // The request is the attribute under test. The private attribute is there to show that
        // clearing the request leaves the others alone.
        m->Attr = ftn::TMsgAttrs{ftn::maPrivate, ftn::maConfirmReceipt};
        m->Lines = {"Please confirm.", "Anna"};
        base.WriteMsg();
        // Reopening makes the tests start from the stored message and not from the one just
        // composed in memory.
        base.Close();
        base.Open();
        base.GotoMsg(1);
    }
    void TearDown() override
    {
        base.Close();
        std::filesystem::remove_all(dir);
    }

    // The first template line is a comment and must not reach the receipt. The macros are filled
    // from the request: @TFName becomes "Anna", the first name of its sender, and @CName becomes
    // "Ivan Petrov", its recipient.
    TTemplateSource Source()
    {
        TTemplateSource s;
        s.TemplateLines = {"; comment", "Hello @TFName,", "your message of @ODate",
                           "\"@Subject\" reached @CName."};
        s.Origins = {"Origin"};
        s.Tearline = "tear";
        return s;
    }

    std::string dir;
    ftn::TFidoAddr aka;
    ftn::TMsgBase base;
};

TEST_P(Receipt, IsWrittenToTheSenderAndClearsTheRequest)
{
    ftn::TMailMsg* m = base.Msg();
    const auto me = [](const std::string& n) { return n == "Ivan Petrov"; };
    // A receipt is due when three things hold together: a netmail area, the request attribute, and
    // a recipient name the predicate accepts. The next two checks break the area and the name one
    // at a time; the attribute is tested after the receipt is written.
    ASSERT_TRUE(WantsReceipt(ftn::asNetmail, *m, me));
    EXPECT_FALSE(WantsReceipt(ftn::asEcho, *m, me));
    EXPECT_FALSE(WantsReceipt(ftn::asNetmail, *m, [](const std::string&) { return false; }));
    // Copied before the write, to be compared with the REPLY kludge of the receipt. Were it empty,
    // that comparison would prove nothing.
    const std::string msgId = m->GetKludge("MSGID");
    ASSERT_FALSE(msgId.empty());

    WriteReceipt(base, Source(), ftn::TMsgAttrs{ftn::maLocal, ftn::maKillSent});
    // The receipt is stored as message 2, yet the reader's place stays on the message being
    // confirmed.
    EXPECT_EQ(base.CurrentNo(), 1);
    base.Close();
    base.Open();
    ASSERT_EQ(base.MsgCount(), 2);

    ftn::TMailMsg* original = base.GotoMsg(1);
    EXPECT_FALSE(original->GetAttr().Has(ftn::maConfirmReceipt));
    EXPECT_TRUE(original->GetAttr().Has(ftn::maPrivate));
    // Clearing the attribute rewrites a stored message, so its text is checked too. With false,
    // GetText gives the body lines without the kludges.
    ftn::TStringList text;
    original->GetText(&text, false);
    EXPECT_EQ(text, ftn::TStringList({"Please confirm.", "Anna"}));
    // With the request gone, showing the message again does not call for a second receipt.
    EXPECT_FALSE(WantsReceipt(ftn::asNetmail, *original, me));

    ftn::TMailMsg* r = base.GotoMsg(2);
    EXPECT_EQ(r->FromName, "Ivan Petrov");
    EXPECT_EQ(r->ToName, "Anna Karenina");
    EXPECT_EQ(r->Subject, "Did you get it?");
    EXPECT_EQ(r->GetFromAddr().AsString(), "2:5020/1042.7");
    EXPECT_EQ(r->GetToAddr().AsString(), "2:463/10");
    EXPECT_EQ(r->GetKludge("REPLY"), msgId);
    EXPECT_FALSE(r->GetKludge("MSGID").empty());
    const ftn::TMsgAttrs attrs = r->GetAttr();
    EXPECT_TRUE(attrs.Has(ftn::maLocal));
    EXPECT_TRUE(attrs.Has(ftn::maKillSent));
    EXPECT_FALSE(attrs.Has(ftn::maConfirmReceipt));
    r->GetText(&text, false);
    // Three template lines, the tearline and the origin make five, so at least one more line is
    // expected in between. The checks therefore count the last two lines from the end.
    ASSERT_GE(text.size(), 6u);
    EXPECT_EQ(text[0], "Hello Anna,");
    EXPECT_TRUE(text[1].starts_with("your message of ")) << text[1];
    EXPECT_EQ(text[2], "\"Did you get it?\" reached Ivan Petrov.");
    EXPECT_EQ(text[text.size() - 2], "--- tear");
    EXPECT_EQ(text.back(), " * Origin: Origin (2:5020/1042.7)");
}

// The template has to be expanded before the base is touched: after the error the base still holds
// one message, and its request still stands, so the receipt can be tried again.
TEST_P(Receipt, ATemplateErrorWritesNothing)
{
    TTemplateSource s = Source();
    s.TemplateLines = {"bad \x02\x7f marker"};
    EXPECT_THROW(WriteReceipt(base, s, ftn::TMsgAttrs{ftn::maLocal}), ftn::ETplError);
    base.Close();
    base.Open();
    EXPECT_EQ(base.MsgCount(), 1);
    EXPECT_TRUE(base.GotoMsg(1)->GetAttr().Has(ftn::maConfirmReceipt));
}

INSTANTIATE_TEST_SUITE_P(Formats, Receipt,
                         ::testing::Values(ftn::msOpus, ftn::msSquish, ftn::msJAM),
                         [](const auto& info) {
                             // These become part of the test names, which GoogleTest limits to
                             // letters, digits and underscores.
                             return info.param == ftn::msOpus     ? std::string("Msg")
                                    : info.param == ftn::msSquish ? std::string("Squish")
                                                                  : std::string("JAM");
                         });

}  // namespace
