// The main of every test program: runs the one test its first argument
// names, with the arguments after it.

#include "support/principal/registro_pruebas.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

std::map<std::string, pruebas::Principal> &registradas() {
    static std::map<std::string, pruebas::Principal> todas;
    return todas;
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

int terminarBajoWine(int resultado) {
#ifdef Q_OS_WIN
    static const bool bajoWine = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    if (bajoWine) {
        std::fflush(nullptr);
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(resultado));
    }
#endif
    return resultado;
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
    // The test sees the arguments it would have had as a program of its
    // own, and the name it would have had.
    QCoreApplication::setApplicationName(QString::fromStdString(prueba->first));
    std::vector<char *> argumentos{argv[0]};
    argumentos.insert(argumentos.end(), argv + 2, argv + argc);
    argumentos.push_back(nullptr);
    const int resultado = prueba->second(argc - 1, argumentos.data());
#ifdef Q_OS_WIN
    // The test, its application and its windows are gone, their teardown
    // checked. Under Wine the libraries' own unloading that follows
    // (libstdc++'s) at times never returns: the program ends here with the
    // result instead.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(resultado));
#endif
    return resultado;
}
