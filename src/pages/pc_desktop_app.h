/*
 * Declares the final QMainWindow subclass used as the application's main window.
 */
#pragma once

// The application window.

#include <QMainWindow>

class BoticelPcApp final : public QMainWindow {
    Q_OBJECT
public:
    explicit BoticelPcApp(QWidget *parent = nullptr);
};
