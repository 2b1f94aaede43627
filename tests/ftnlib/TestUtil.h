// Helpers shared by the library tests: temporary folders, file bytes, the reference fixtures.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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

// Every regular file under `dir` (by its path relative to it) with its bytes, to show that an
// operation changed, created or removed nothing.
inline std::map<std::string, std::string> TreeBytes(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), dir).string()] =
                ReadFileBytes(e.path().string());
    return files;
}

// Runs `body` in a child process that may read the files under `dir` but not write them: as the
// user "nobody" when the tests run as root (root writes every file whatever its mode), else after
// the write permissions are taken away. Returns the text `body` returns, or "exception: " and the
// error's text; the permissions are restored afterwards.
inline std::string RunAsReader(const std::string& dir, const std::function<std::string()>& body)
{
    namespace fs = std::filesystem;
    const bool root = ::geteuid() == 0;
    const auto setModes = [&](bool writable) {
        const fs::perms file = writable ? fs::perms(0644) : fs::perms(0444);
        const fs::perms folder = writable ? fs::perms(0755) : fs::perms(0555);
        for (auto& e : fs::recursive_directory_iterator(dir))
            fs::permissions(e.path(), e.is_directory() ? folder : file);
        fs::permissions(dir, folder);
    };
    setModes(root);  // as root the files stay the owner's to write, and others may read them
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) out = "setuid failed";
        if (out.empty()) {
            try {
                out = body();
            } catch (const std::exception& e) {
                out = std::string("exception: ") + e.what();
            }
        }
        if (::write(fds[1], out.data(), out.size()) < 0) _exit(2);
        _exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    setModes(true);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += " (reader ended with status " + std::to_string(status) + ")";
    return out;
}

// Another process that holds the classic fcntl write lock on byte 0 of `path`, the lock Unix
// tossers take on a Squish ".sqd" or a JAM ".jhr" while they write. It holds it from the moment
// the constructor returns until Release (or the end of its scope), or for `holdMs` milliseconds
// when that is given. Held() is false when the child could not open or lock the file.
class TLockHolder {
public:
    explicit TLockHolder(const std::string& path, int holdMs = -1)
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = 0;
            fl.l_len = 1;
            const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            if (holdMs >= 0) {
                ::usleep(static_cast<useconds_t>(holdMs) * 1000);
            } else {
                char c;
                (void)!::read(release[0], &c, 1);  // returns when the parent closes its end
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = 'n';
        if (pid_ > 0 && ::read(ready[0], &ok, 1) == 1) held_ = ok == 'y';
        ::close(ready[0]);
    }
    ~TLockHolder() { Release(); }
    TLockHolder(const TLockHolder&) = delete;
    TLockHolder& operator=(const TLockHolder&) = delete;

    bool Held() const { return held_; }
    // Lets go of the lock and waits until the holder has ended.
    void Release()
    {
        if (release_ >= 0) ::close(release_);
        release_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        held_ = false;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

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
