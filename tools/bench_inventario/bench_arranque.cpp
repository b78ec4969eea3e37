// Cold start to the first frame: the program's start beside a bare
// QMainWindow's, each a new process timed from its launch to its first
// frame (arranque.h), taken in turns, after one start of each not counted.

#include "bench_comun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

namespace {

// Milliseconds from the launch to the "cuadro" line; negative when none came.
double unArranque(const QString &programa) {
    QProcess hijo;
    hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer reloj;
    reloj.start();
    hijo.start(programa, {QStringLiteral("-platform"), QGuiApplication::platformName()});
    double ms = -1;
    while (ms < 0 && hijo.waitForReadyRead(60000)) {
        if (hijo.readAll().contains("cuadro"))
            ms = double(reloj.nsecsElapsed()) / 1e6;
    }
    hijo.waitForFinished(60000);
    return ms;
}

double medianaDe(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int arranque(int veces) {
    const QString carpeta = QCoreApplication::applicationDirPath();
    const QString programa = carpeta + QStringLiteral("/boticel_bench_arranque_programa");
    const QString base = carpeta + QStringLiteral("/boticel_bench_arranque_base");
    (void)unArranque(programa);
    (void)unArranque(base);
    std::vector<double> deProgramas, deBases;
    for (int i = 0; i < veces; ++i) {
        deProgramas.push_back(unArranque(programa));
        deBases.push_back(unArranque(base));
    }
    linea("cold start to the first frame", medianaDe(deProgramas), "a bare QMainWindow", medianaDe(deBases));
    return 0;
}

} // namespace bench
