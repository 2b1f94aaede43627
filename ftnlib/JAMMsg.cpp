#include "JAMMsg.h"

namespace ftn {

TJAMMsg::TJAMMsg(TMsgBase* owner, const std::string& path) : TMailMsg(owner, path)
{
    throw EMBError("JAM message bases are not supported yet");
}

void TJAMMsg::ReadMsg(int) {}
void TJAMMsg::WriteMsg() {}
void TJAMMsg::Kill() {}
TDateTime TJAMMsg::GetDateWritten() { return 0; }
void TJAMMsg::SetDateWritten(TDateTime) {}

}  // namespace ftn
