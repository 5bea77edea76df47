// The main of the widget tests: one offscreen application for the whole
// program, with posted messages delivered on its thread.

#include "Message.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Tests never need a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept to the end of the process: the offscreen platform does not free
    // its screen when the application goes.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    mfcx::InstallMessageDelivery();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
