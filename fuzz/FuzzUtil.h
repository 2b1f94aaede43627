// Shared parts of the fuzz targets: a scratch folder of the process, the split of one input into
// several files, and the exercise of a message base that every base target runs.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Exception.h"
#include "FileIO.h"
#include "MsgBase.h"

namespace fuzz {

// A folder of this process, emptied for every input. On tmpfs when there is one: the targets
// write their input into files, and the fuzzer runs them many thousand times.
inline const std::string& Scratch()
{
    // Never freed: the exit handler that removes the folder runs after static destructors.
    static const std::string* dir = [] {
        const char* shm = "/dev/shm";
        std::string tmpl =
            (std::filesystem::is_directory(shm) ? std::filesystem::path(shm)
                                                : std::filesystem::temp_directory_path()) /
            "kestro-fuzz-XXXXXX";
        if (!::mkdtemp(tmpl.data())) std::abort();
        auto* path = new std::string(tmpl);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Scratch(), ec);
        });
        return path;
    }();
    return *dir;
}

inline void ClearScratch()
{
    for (auto& e : std::filesystem::directory_iterator(Scratch()))
        std::filesystem::remove_all(e.path());
}

inline void WriteFile(const std::string& path, std::string_view data)
{
    ftn::TFile f;
    if (!f.Open(path, ftn::TFile::fmCreate)) std::abort();
    f.WriteAt(0, data.data(), data.size());
}

// Splits an input into `n` parts: each part but the last is preceded by its length as a
// little-endian 32-bit number (cut to what is left); the last part takes the rest.
inline std::vector<std::string_view> Split(const uint8_t* data, size_t size, size_t n)
{
    std::vector<std::string_view> parts;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (size_t i = 0; i + 1 < n; ++i) {
        uint32_t len = 0;
        for (size_t k = 0; k < 4 && k < rest.size(); ++k)
            len |= static_cast<uint32_t>(static_cast<uint8_t>(rest[k])) << (8 * k);
        rest.remove_prefix(std::min<size_t>(4, rest.size()));
        const size_t take = std::min<size_t>(len, rest.size());
        parts.push_back(rest.substr(0, take));
        rest.remove_prefix(take);
    }
    parts.push_back(rest);
    return parts;
}

// A programming error reached from outside input is a finding: the library's assertions mark
// broken preconditions, never bad files.
#define FUZZ_CATCH                       \
    catch (const ftn::EAssertionFailed&) \
    {                                    \
        std::abort();                    \
    }                                    \
    catch (const ftn::Exception&) {}

// Opens the base and reads every message with every field; true when all of it could be read.
inline bool ReadAll(ftn::TMsgBaseStyle style, const std::string& path)
{
    try {
        ftn::TMsgBase base;
        base.SetStyle(style);
        base.SetPathName(path);
        base.SetUserName("Fuzz User");
        base.SetAreaStyle(ftn::asNetmail);
        base.Open();
        base.GetLastRead();
        base.Rewind();
        while (!base.AtEnd()) {
            ftn::TMailMsg* m = base.NextMsg();
            m->GetLines();
            m->GetAttr();
            m->GetFromAddr().AsString();
            m->GetToAddr().AsString();
            m->GetDateWritten();
            m->GetDateArrived();
            m->GetReplyTo();
            for (int i = 1; i <= m->GetReplyCount() + 1; ++i) m->GetReply(i);
            m->GetTimesRead();
            m->GetKludge("MSGID");
            m->GetOriginAddr();
        }
        return true;
    }
    FUZZ_CATCH
    return false;
}

// Reads the base, then writes to it: last read, a rewrite, a delete and an append. A base that
// could be read in full before a write must still be read in full after it, whether the write
// succeeded or was refused: writing never makes a base worse.
inline void ExerciseBase(ftn::TMsgBaseStyle style, const std::string& path)
{
    const bool readable = ReadAll(style, path);
    const auto write = [&](auto&& op) {
        try {
            ftn::TMsgBase base;
            base.SetStyle(style);
            base.SetPathName(path);
            base.SetUserName("Fuzz User");
            base.Open();
            op(base);
        }
        FUZZ_CATCH
        if (readable && !ReadAll(style, path)) std::abort();
    };
    write([](ftn::TMsgBase& b) { b.SetLastRead(b.MsgCount() > 0 ? 1 : 0); });
    write([](ftn::TMsgBase& b) {
        if (b.MsgCount() == 0) return;
        ftn::TMailMsg* m = b.GotoMsg(1);
        m->GetLines();
        m->Subject = "Re";
        b.WriteMsg();
    });
    write([](ftn::TMsgBase& b) {
        if (b.MsgCount() == 0) return;
        b.GotoMsg(1);
        b.DeleteMsg();
    });
    write([&](ftn::TMsgBase& b) {
        ftn::TMailMsg* m = b.NewMsg();
        m->FromName = "Fuzz";
        m->ToName = "All";
        m->Subject = "New";
        m->Lines = {
            "\x01"
            "MSGID: 2:5020/1 12345678",
            "Text", " * Origin: x (2:5020/1)"};
        b.WriteMsg();
        // A message reported stored reads back, whatever the base was like before.
        const int stored = b.CurrentNo();
        b.Close();
        if (stored == 0) return;
        ftn::TMsgBase check;
        check.SetStyle(style);
        check.SetPathName(path);
        check.Open();
        try {
            ftn::TMailMsg* back = check.GotoMsg(stored);
            if (back->Subject != "New" || back->GetLines().empty()) std::abort();
        } catch (const ftn::Exception&) {
            std::abort();
        }
    });
}

}  // namespace fuzz
