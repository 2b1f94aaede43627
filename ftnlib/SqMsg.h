// Squish message bases.
#pragma once

#include "MsgBase.h"

namespace ftn {

class TSquishMsg : public TMailMsg {
public:
    TSquishMsg(TMsgBase* owner, const std::string& path);
    void ReadMsg(int n) override;
    void WriteMsg() override;
    void Kill() override;
    TDateTime GetDateWritten() override;
    void SetDateWritten(TDateTime value) override;
};

}  // namespace ftn
