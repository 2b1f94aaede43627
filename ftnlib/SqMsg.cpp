#include "SqMsg.h"

namespace ftn {

TSquishMsg::TSquishMsg(TMsgBase* owner, const std::string& path) : TMailMsg(owner, path)
{
    throw EMBError("Squish message bases are not supported yet");
}

void TSquishMsg::ReadMsg(int) {}
void TSquishMsg::WriteMsg() {}
void TSquishMsg::Kill() {}
TDateTime TSquishMsg::GetDateWritten() { return 0; }
void TSquishMsg::SetDateWritten(TDateTime) {}

}  // namespace ftn
