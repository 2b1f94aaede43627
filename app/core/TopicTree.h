// The reply tree of an area, built from the reply links the message base keeps: every message
// that replies to nothing is a root, in base order, and below each message stand its replies in
// the order of its reply list, depth first. Subjects and MSGID or REPLY kludges play no part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MsgBase.h"

namespace kestro {

struct TTopicNode {
    int32_t MsgNo = 0;    // the message's number in the base
    int32_t Parent = -1;  // index of the parent node in the tree, -1 for a root
    std::string Caption;  // subject, sender, recipient and date written, two blanks apart
};

// The caption of a tree node: the subject without line feeds and tabs, the sender, the recipient
// and the date written as "dd mmm yyyy", separated by two blanks.
std::string TopicCaption(ftn::TMailMsg& msg);

// Builds the tree of the open base, nodes in depth-first order (a parent before its children,
// siblings in reply order). Reads each header once (the formats' reply lists may read the
// headers of the replies once more), and makes the base's current message current again
// before it returns, also when a read fails (the error then propagates).
//
// A reply link of 0 or beyond the count is skipped. A message already on the tree is not
// entered again, so reply links that form a circle or name one reply from two messages neither
// loop nor duplicate a node; a message with a reply-to link is never a root, even when the
// message it names is missing or does not list it.
std::vector<TTopicNode> BuildTopicTree(ftn::TMsgBase& base);

}  // namespace kestro
