// Bounds-checked reading and writing of little-endian binary records.
//
// Every parser of a binary file reads through TByteCursor: it knows how many bytes remain and
// raises the parser's own error instead of reading past them. It is the only place where offsets
// into a record are added up.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ftn {

template <class E>
class TByteCursor {
public:
    TByteCursor(const void* data, size_t size, std::string errorText)
        : p_(static_cast<const uint8_t*>(data)), size_(size), error_(std::move(errorText))
    {
    }
    TByteCursor(std::string_view data, std::string errorText)
        : TByteCursor(data.data(), data.size(), std::move(errorText))
    {
    }

    size_t Pos() const { return pos_; }
    size_t Size() const { return size_; }
    size_t Remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ == size_; }

    void Seek(size_t pos)
    {
        if (pos > size_) Fail();
        pos_ = pos;
    }
    void Skip(size_t n)
    {
        Need(n);
        pos_ += n;
    }

    uint8_t U8()
    {
        Need(1);
        return p_[pos_++];
    }
    uint16_t U16()
    {
        Need(2);
        const uint16_t v = static_cast<uint16_t>(p_[pos_] | (p_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32()
    {
        Need(4);
        const uint32_t v = static_cast<uint32_t>(p_[pos_]) |
                           (static_cast<uint32_t>(p_[pos_ + 1]) << 8) |
                           (static_cast<uint32_t>(p_[pos_ + 2]) << 16) |
                           (static_cast<uint32_t>(p_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }

    // `n` raw bytes.
    std::string_view Bytes(size_t n)
    {
        Need(n);
        std::string_view v(reinterpret_cast<const char*>(p_ + pos_), n);
        pos_ += n;
        return v;
    }
    // A field of `n` bytes holding a text up to its first zero byte.
    std::string ZString(size_t n)
    {
        std::string_view field = Bytes(n);
        const size_t z = field.find('\0');
        return std::string(z == std::string_view::npos ? field : field.substr(0, z));
    }
    // A Pascal string: a length byte and a field of `capacity` bytes; the length is capped by it.
    std::string PString(size_t capacity)
    {
        const uint8_t len = U8();
        std::string_view field = Bytes(capacity);
        return std::string(field.substr(0, len < capacity ? len : capacity));
    }

    [[noreturn]] void Fail() const { throw E(error_); }

private:
    void Need(size_t n) const
    {
        if (n > size_ - pos_) Fail();
    }

    const uint8_t* p_;
    size_t size_;
    size_t pos_ = 0;
    std::string error_;
};

// Little-endian stores into a buffer the caller sized.
inline void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t GetU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Stores `text` into a field of `n` bytes, zero-filled; a text of `n` bytes or more fills it.
inline void PutField(uint8_t* p, size_t n, std::string_view text)
{
    std::memset(p, 0, n);
    std::memcpy(p, text.data(), text.size() < n ? text.size() : n);
}

}  // namespace ftn
