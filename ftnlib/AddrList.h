// An owning list of address copies, each with an integer tag (the system's AKAs).
#pragma once

#include <memory>
#include <vector>

#include "FidoAddr.h"

namespace ftn {

class EAddrListError : public Exception {
public:
    using Exception::Exception;
};

class TListFidoAddr : public TFidoAddr {
public:
    explicit TListFidoAddr(const TFidoAddr* source, int32_t data = 0);  // source is required
    int32_t Data = 0;
};

class TAddrList {
public:
    int Add(const TFidoAddr* addr) { return AddWithData(addr, 0); }
    // Appends a copy of the address tagged `data`; returns its 0-based index.
    int AddWithData(const TFidoAddr* addr, int32_t data);
    // Raises EAddrListError "TAddrList.GetAddr: index out of bounds".
    TListFidoAddr* GetAddr(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear();
    ~TAddrList() { Clear(); }

private:
    std::vector<std::unique_ptr<TListFidoAddr>> items_;
};

}  // namespace ftn
