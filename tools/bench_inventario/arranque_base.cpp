// The baseline start: a bare QMainWindow of the program's size, to its
// first frame (see arranque.h).

#include "arranque.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QMainWindow ventana;
    ventana.resize(1280, 800);
    new bench::PrimerCuadro(&ventana);
    ventana.show();
    return app.exec();
}
