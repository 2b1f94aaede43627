// The confirmation receipt: a netmail message that asks for one (the "Cfm" attribute) and is
// addressed to the user gets, when the user agrees, a receipt written into the same area, from
// its recipient to its sender, with its subject, the default attributes and a REPLY kludge
// holding its MSGID; the body comes from the receipt template. Afterwards the request is cleared
// on the message, so that it is asked for once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "MsgBase.h"
#include "MyTpl.h"

namespace kestro {

// The question the reader asks.
extern const char* const kReceiptQuestion;
// The receipt template, in the program's data folder.
extern const char* const kReceiptTemplate;  // "kestro.cfm"

// True when `msg`, the current message of a base of the kind `areaStyle`, asks the user for a
// receipt: a netmail message with the "Cfm" attribute whose recipient is one of `isMyName`.
bool WantsReceipt(ftn::TAreaStyle areaStyle, ftn::TMailMsg& msg,
                  const std::function<bool(const std::string&)>& isMyName);

// The record of the message the receipt answers, as the template macros read it.
TOrigMsgInfo ReceiptOrigin(ftn::TMailMsg& msg, const std::string& areaTag, int msgNum);

// Writes the receipt for the current message of `base` (open, a message current) and then
// clears the message's "Cfm" attribute; the base stands on that message again afterwards.
// `source` holds what the profile gives (the writing context with the receipt template as its
// template lines, the tearline, the area look-up); the names, addresses, mode and source record
// are filled here. `defaultAttr` are the configured default attributes. Raises the errors of
// the template engine (nothing written) and of the message base.
void WriteReceipt(ftn::TMsgBase& base, TTemplateSource source, ftn::TMsgAttrs defaultAttr);

}  // namespace kestro
