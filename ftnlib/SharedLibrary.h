// A system library loaded at its first use instead of at the program's start.
//
// Kestro links only what every run needs. A library that serves one feature (libzip for zipped
// nodelists, SQLite for the search index) is opened by its soname, the name the dynamic linker
// would have looked for, when that feature is first used: a run that never meets a zipped list or
// the index does not pay for loading it (and libzip's own libcrypto and libbz2). The soname is the
// one the build was compiled against, so the functions have the prototypes of the headers used.
#pragma once

#include <string>

#include "Exception.h"

namespace ftn {

// A library or one of its functions could not be loaded.
class ESharedLibraryError : public Exception {
public:
    using Exception::Exception;
};

class TSharedLibrary {
public:
    // Loads `soname` ("libzip.so.4"); `purpose` says what needs it ("zipped nodelists") for the
    // error text. Raises ESharedLibraryError, with the dynamic linker's reason, when it cannot.
    TSharedLibrary(const char* soname, const char* purpose);
    // The library stays loaded for the life of the process (what it registered at exit, and
    // pointers into it that callers kept, must stay valid).
    ~TSharedLibrary() = default;
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // The function `name` of the library, as a pointer of type F (decltype(&::zip_open)); raises
    // ESharedLibraryError when the library has no such function.
    template <class F>
    void Bind(F& function, const char* name) const
    {
        function = reinterpret_cast<F>(Address(name));
    }

    const std::string& Soname() const { return soname_; }

private:
    void* Address(const char* name) const;

    std::string soname_;
    std::string purpose_;
    void* handle_ = nullptr;
};

}  // namespace ftn
