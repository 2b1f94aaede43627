// The hand-off record that describes the source message of the editor, and the editor's modes.
//
// The reader fills TOrigMsgInfo from the message that is current when the editor is opened (for
// every mode, a new message included); the editor, the template macros and the assembly of the
// message text read it. Widget-free so that the writing logic can be tested without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MsgBase.h"

namespace kestro {

// Stored as one byte; the values are those the reader and the editor exchange.
enum class TEditorMode : uint8_t {
    New = 0,
    Change = 1,
    Reply = 2,
    Comment = 3,
    ReplyOtherArea = 4,
    CommentOtherArea = 5,
    Forward = 6,
};

struct TOrigMsgInfo {
    std::string SrcArea;  // tag of the area that holds the source message
    // Its number in its base; full width, so that a reply in an area of more than 65,535
    // messages links to the right one.
    int32_t SrcMsgNum = 0;
    bool SrcFromMe = false;  // it was written by the user
    std::string SrcFromName;
    std::string SrcFromAddr;  // address text
    std::string SrcToName;
    std::string SrcToAddr;  // address text
    std::string SrcSubject;
    std::string SrcWritten;  // the written date as the reader shows it ("01 Jun 1998  10:00:00")
    std::string SrcMsgId;    // value of its MSGID kludge, empty when none
    std::string SrcReplyId;  // value of its REPLY kludge, empty when none
    ftn::TMsgAttrs SrcAttr;
    std::vector<std::string> SrcText;  // body lines, kludge lines (0x01 first) when passed
};

}  // namespace kestro
