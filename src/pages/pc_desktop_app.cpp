/*
 * Gives the main window its object name, title and starting size.
 */
#include "pages/pc_desktop_app.h"

BoticelPcApp::BoticelPcApp(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("boticelPcApp"));
    setWindowTitle(QStringLiteral("Boticel PC"));
    resize(1280, 800);
}
