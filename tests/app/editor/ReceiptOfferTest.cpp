// The confirmation receipt offered when the reader shows a netmail message that asks the user
// for one.
#include "EditorTestUtil.h"
#include "ReceiptOffer.h"
#include "Viewer.h"

using namespace apptest;

namespace {

// Tests the receipt offer in two ways: by calling OfferReceipt directly on an open base, and by
// letting a viewer raise the question itself. Both start from WriteRequest, which stores one
// message in NETMAIL, and both queue the answer to the message box before the step that shows it.
class ReceiptOffer : public TEditorTest {
protected:
    // The member reader is already constructed when this body runs, although it is declared below.
    ReceiptOffer() { home.Hooks().Serve(&reader); }
    // Stands for the reader window that offers the receipt.
    QWidget reader;
    // A netmail message to the user with the "Cfm" attribute.
    void WriteRequest()
    {
        ftn::TArea* area = Area("NETMAIL");
        ftn::TMsgBase base;
        base.SetDefaultAka(&area->Aka);
        base.SetPathName(area->Path);
        base.SetStyle(area->Style);
        base.SetAreaStyle(area->AreaStyle);
        base.Open();
        ftn::TMailMsg* m = base.NewMsg();
        m->FromName = "Anna Karenina";
        // Lower case on purpose: the profile has "Ivan Petrov", so an offer shows that the name
        // matches regardless of case.
        m->ToName = "ivan petrov";
        m->Subject = "Confirm";
        m->FromAddr = ftn::TFidoAddr::CreateFromString("2:463/10", &area->Aka);
        m->ToAddr = area->Aka;
        m->Attr = ftn::TMsgAttrs{ftn::maLocal, ftn::maConfirmReceipt};
        m->Lines = {"Please confirm."};
        base.WriteMsg();
        base.Close();
    }
};

TEST_F(ReceiptOffer, YesWritesTheReceiptFromTheTemplateOfTheProgramNoLeavesTheRequest)
{
    WriteRequest();
    auto base = OpenBase("NETMAIL");
    base->GotoMsg(1);
    home.Hooks().Boxes.Answers = {QMessageBox::No};
    EXPECT_FALSE(OfferReceipt(&reader, home.S(), *base, *Area("NETMAIL")));
    EXPECT_EQ(home.Hooks().Boxes.Shown,
              QStringList({"The sender of this message requests confirmation of receipt "
                           "(CFM)\nHonor receipt request?"}));
    EXPECT_EQ(base->MsgCount(), 1);
    EXPECT_FALSE(home.S().NetmailPending);

    // The refusal left the request open, so the same message can be offered again.
    home.Hooks().Boxes.Answers = {QMessageBox::Yes};
    EXPECT_TRUE(OfferReceipt(&reader, home.S(), *base, *Area("NETMAIL")));
    EXPECT_EQ(base->MsgCount(), 2);
    // Writing the receipt as message 2 must leave the base on the request, because the MSGID read
    // next is taken from the current message.
    EXPECT_EQ(base->CurrentNo(), 1);
    EXPECT_TRUE(home.S().NetmailPending);
    const std::string msgId = base->Msg()->GetKludge("MSGID");
    base->Close();
    base->Open();
    ftn::TMailMsg* r = base->GotoMsg(2);
    EXPECT_EQ(r->ToName, "Anna Karenina");
    EXPECT_EQ(r->GetKludge("REPLY"), msgId);
    EXPECT_EQ(r->GetKludge("PID"), "Kestro/lnx 1.0.3.11");
    ftn::TStringList text;
    r->GetText(&text, false);
    ASSERT_FALSE(text.empty());
    // The template's first line is a comment and is dropped; "Hello @TFName!" then gives the first
    // name of Anna Karenina.
    EXPECT_EQ(text[0], "Hello Anna!");
    // The request is answered once.
    home.Hooks().Boxes.Shown.clear();
    base->GotoMsg(1);
    // False again, but this time without a question, which is why the list of shown boxes was
    // cleared first.
    EXPECT_FALSE(OfferReceipt(&reader, home.S(), *base, *Area("NETMAIL")));
    EXPECT_TRUE(home.Hooks().Boxes.Shown.isEmpty());
}

TEST_F(ReceiptOffer, TheReaderAsksWhenItShowsTheMessage)
{
    WriteRequest();
    home.Hooks().Boxes.Answers = {QMessageBox::Yes};
    auto* viewer = new TFormViewer(home.S(), Area("NETMAIL"));
    viewer->show();
    QCoreApplication::processEvents();
    // The question comes through the event loop, so the test waits for it.
    EXPECT_TRUE(WaitFor([this] { return !home.Hooks().Boxes.Shown.isEmpty(); }));
    EXPECT_TRUE(
        home.Hooks().Boxes.Shown.value(0).startsWith("The sender of this message requests"));
    ASSERT_TRUE(RunQueuedEvents());
    viewer->close();
    QCoreApplication::processEvents();
    // The request plus its receipt, counted through a separate base once the viewer is closed.
    EXPECT_EQ(CountOf("NETMAIL"), 2);
    EXPECT_EQ(home.Hooks().Boxes.Shown.size(), 1);
}

}  // namespace
