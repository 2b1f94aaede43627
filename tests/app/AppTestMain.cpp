// The entry point of the program's tests: one application object for the whole run, on the
// offscreen platform unless another one is asked for, so that window tests need no display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Application.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A session gives each user a runtime folder; a bare test run has none, which Qt warns of at
    // start and which would put the program's socket beside those of other runs. The run gets
    // a folder of its own (mode 0700), also for the programs it starts.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ::testing::InitGoogleMock(&argc, argv);
    // The program's own application object, which catches what leaves an event handler.
    kestro::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
