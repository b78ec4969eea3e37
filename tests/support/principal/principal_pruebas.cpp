// The main of every test program: runs the one test its first argument
// names, with the arguments after it.

#include "support/principal/registro_pruebas.h"

#include "services/salida/terminar_programa.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, pruebas::Principal> &registradas() {
    static std::map<std::string, pruebas::Principal> todas;
    return todas;
}

// BOTICEL_RELOJ_PRUEBAS read as an instant; null when unset, invalid when
// it reads as none.
QDateTime instanteDePrueba() {
    const QString texto = qEnvironmentVariable("BOTICEL_RELOJ_PRUEBAS").trimmed();
    if (texto.isEmpty())
        return {};
    if (texto.contains(QLatin1Char('T')))
        return QDateTime::fromString(texto, Qt::ISODate);
    const QTime hora = QTime::fromString(texto, texto.count(QLatin1Char(':')) == 1 ? QStringLiteral("HH:mm")
                                                                                   : QStringLiteral("HH:mm:ss"));
    return hora.isValid() ? QDateTime(QDate::currentDate(), hora) : QDateTime();
}

} // namespace

namespace pruebas {

bool registrar(const char *archivo, Principal principal) {
    const std::string nombre = QFileInfo(QString::fromLocal8Bit(archivo)).completeBaseName().toStdString();
    if (!registradas().emplace(nombre, principal).second) {
        std::fprintf(stderr, "two tests named %s in one program\n", nombre.c_str());
        std::abort();
    }
    return true;
}

reloj::Fuente relojDelPrograma() {
    static const QDateTime instante = instanteDePrueba();
    if (!instante.isValid())
        return {};
    return [] { return instante; };
}

} // namespace pruebas

int main(int argc, char **argv) {
    const auto prueba = argc > 1 ? registradas().find(argv[1]) : registradas().end();
    if (prueba == registradas().end()) {
        std::fprintf(stderr, "usage: %s TEST [QtTest options]\ntests:\n", argc > 0 ? argv[0] : "pruebas");
        for (const auto &[nombre, principal] : registradas())
            std::fprintf(stderr, "  %s\n", nombre.c_str());
        return 2;
    }
    if (qEnvironmentVariableIsSet("BOTICEL_RELOJ_PRUEBAS")) {
        const QDateTime instante = instanteDePrueba();
        if (!instante.isValid()) {
            std::fprintf(stderr, "BOTICEL_RELOJ_PRUEBAS=%s is no date and time\n",
                         qgetenv("BOTICEL_RELOJ_PRUEBAS").constData());
            return 2;
        }
        std::fprintf(stderr, "clock fixed at %s\n", qPrintable(instante.toString(Qt::ISODate)));
        reloj::usarFuente(pruebas::relojDelPrograma());
    }
    // The test sees the arguments it would have had as a program of its
    // own, and the name it would have had.
    QCoreApplication::setApplicationName(QString::fromStdString(prueba->first));
    std::vector<char *> argumentos{argv[0]};
    argumentos.insert(argumentos.end(), argv + 2, argv + argc);
    argumentos.push_back(nullptr);
    // The test, its application and its program's end have run and been
    // checked; then the process ends, as the program's does.
    return salida::terminarProceso(prueba->second(argc - 1, argumentos.data()));
}
