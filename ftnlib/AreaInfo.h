// The per-area record of counters and settings that each area of the area list owns.
#pragma once

#include <cstdint>
#include <string>

namespace ftn {

// Filled by the area window when it counts the area: the counters from the message base, the
// texts from the area's section of the profile's per-area settings ("AreaDef.ini"). Everything
// starts as 0 or empty.
struct TAreaInfo {
    // Full width: an area of 100,000 messages counts as 100,000, not as its low 16 bits.
    int32_t LastRead = 0;  // the current user's last-read message number, 0 when none
    int32_t MsgCount = 0;  // number of messages, 0 when the base cannot be opened
    std::string TemplateName;
    std::string AreaReplyTo;
    std::string SysOpName;
    std::string Tearline;
    std::string Origin;
};

}  // namespace ftn
