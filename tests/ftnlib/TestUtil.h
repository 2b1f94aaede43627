// Helpers shared by the library tests: temporary folders, file bytes, the reference fixtures.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace testutil {

class TTempDir {
public:
    TTempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kestro-test-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        Path = made ? made : "";
    }
    ~TTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::string operator/(const std::string& name) const { return Path + "/" + name; }
    std::string Path;
};

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& data)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The path of a reference fixture ("squish/basic.sqd", "msg/echo").
inline std::string FixturePath(const std::string& rel)
{
    return std::string(KESTRO_TEST_DATA) + "/fixtures/" + rel;
}

// Copies a file or a folder (recursively) to `dst`, writable.
inline void CopyTree(const std::string& src, const std::string& dst)
{
    namespace fs = std::filesystem;
    fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (auto& e : fs::recursive_directory_iterator(dst))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(dst, fs::perms::owner_write, fs::perm_options::add);
}

// Little-endian building blocks for byte-by-byte fixtures.
inline void AppendU16(std::string& s, uint16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
inline void AppendU32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// A zero-filled field of `n` bytes holding `text`.
inline void AppendField(std::string& s, const std::string& text, size_t n)
{
    std::string f = text.substr(0, n);
    f.resize(n, '\0');
    s += f;
}

}  // namespace testutil
