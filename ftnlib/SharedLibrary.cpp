#include "SharedLibrary.h"

#include <dlfcn.h>

namespace ftn {

namespace {

std::string LoaderError()
{
    const char* reason = ::dlerror();
    return reason ? reason : "unknown error";
}

}  // namespace

TSharedLibrary::TSharedLibrary(const char* soname, const char* purpose)
    : soname_(soname), purpose_(purpose)
{
    // Bound now, not at each first call: a library that lacks a function fails here, at Bind,
    // with its name, rather than killing the process later.
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw ESharedLibraryError("Cannot load " + soname_ + ", which " + purpose_ +
                                  " need: " + LoaderError());
}

void* TSharedLibrary::Address(const char* name) const
{
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (!address)
        throw ESharedLibraryError("Cannot load " + soname_ + ", which " + purpose_ +
                                  " need: it has no function " + name);
    return address;
}

}  // namespace ftn
