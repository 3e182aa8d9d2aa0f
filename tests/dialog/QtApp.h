// The one QApplication of the test program (offscreen unless told otherwise).
#pragma once

#include <QApplication>

namespace dialogtest {

inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "test_dialog";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);  // lives until the program ends
    return *app;
}

}  // namespace dialogtest
