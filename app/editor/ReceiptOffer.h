// The confirmation receipt as the reader offers it when it shows a message.
#pragma once

class QWidget;

namespace ftn {
class TArea;
class TMsgBase;
}  // namespace ftn

namespace kestro {

class TAppSession;

// When the current message of `base` (the reader's open base on `area`) asks the user for a
// receipt, asks whether to honour the request and, on Yes, writes the receipt into the same
// area and clears the request (WriteReceipt). Errors are shown. True when a receipt was
// written: the base then holds one message more and stands on the same message again.
bool OfferReceipt(QWidget* parent, TAppSession& session, ftn::TMsgBase& base,
                  const ftn::TArea& area);

}  // namespace kestro
