/*
 * Checks that a library loaded at run time hands out callable functions, and that a failed load or
 * lookup throws an error naming the library and the purpose given to the constructor.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "SharedLibrary.h"

using ftn::ESharedLibraryError;
using ftn::TSharedLibrary;

TEST(SharedLibrary, BindsTheFunctionsOfALoadedLibrary)
{
    const TSharedLibrary zlib("libz.so.1", "compressed nodelists");
    // The type comes from zlib.h, so the pointer has the declared signature.
    decltype(&::zlibVersion) version = nullptr;
    zlib.Bind(version, "zlibVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), ::zlibVersion());
}

TEST(SharedLibrary, NamesTheLibraryAndWhatNeedsItWhenLoadingFails)
{
    try {
        TSharedLibrary missing("libkestro-none.so.9", "zipped nodelists");
        ADD_FAILURE() << "loaded";
    } catch (const ESharedLibraryError& e) {
        const std::string text = e.what();
        // Searching backwards from position 0 can match only at the start, so the system's reason
        // may follow this prefix freely.
        EXPECT_EQ(text.rfind("Cannot load libkestro-none.so.9, which zipped nodelists need: ", 0),
                  0)
            << text;
        EXPECT_NE(text.find("No such file"), std::string::npos) << text;
    }
    const TSharedLibrary zlib("libz.so.1", "compressed nodelists");
    void (*none)() = nullptr;
    try {
        zlib.Bind(none, "kestro_no_such_function");
        ADD_FAILURE() << "bound";
    } catch (const ESharedLibraryError& e) {
        EXPECT_STREQ(e.what(),
                     "Cannot load libz.so.1, which compressed nodelists need: it has no function "
                     "kestro_no_such_function");
    }
}
