// The entry point of the program's tests: one application object for the whole run, on the
// offscreen platform unless another one is asked for, so that window tests need no display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Application.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    // The program's own application object, which catches what leaves an event handler.
    kestro::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
