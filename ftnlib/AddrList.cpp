/*
 * Owns tagged copies of addresses: AddWithData appends one and returns its index, GetAddr lends a
 * pointer by that index, and Clear ends the life of the copies.
 */
#include "AddrList.h"

namespace ftn {

TListFidoAddr::TListFidoAddr(const TFidoAddr* source, int32_t data) : Data(data)
{
    FTN_ASSERT(source != nullptr, "AddrList");
    Assign(source);
}

int TAddrList::AddWithData(const TFidoAddr* addr, int32_t data)
{
    FTN_ASSERT(addr != nullptr, "AddrList");
    items_.push_back(std::make_unique<TListFidoAddr>(addr, data));
    return static_cast<int>(items_.size()) - 1;
}

TListFidoAddr* TAddrList::GetAddr(int index) const
{
    if (index < 0 || index >= static_cast<int>(items_.size()))
        throw EAddrListError("TAddrList.GetAddr: index out of bounds");
    // The pointer survives later additions, since a growing vector moves only the unique_ptrs.
    return items_[static_cast<size_t>(index)].get();
}

void TAddrList::Clear()
{
    while (!items_.empty()) items_.pop_back();
}

}  // namespace ftn
