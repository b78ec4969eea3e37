/*
 * Turns the exception that ended a task into one line with the source file's name, the line and
 * the message. The line goes to the installed output function, or to stderr when none is set.
 */
#include "core/tarea_vigilada.h"

#include <QFileInfo>

#include <cstdio>

namespace tarea_vigilada {

namespace {

std::function<void(const QString &)> &salida() {
    static std::function<void(const QString &)> s;
    return s;
}

// An exception_ptr can only be inspected by rethrowing it, and it must not be null.
QString textoDe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("error desconocido");
    }
}

} // namespace

void _informar(const std::source_location &donde, std::exception_ptr error) {
    const QString linea = QStringLiteral("ERROR EN TAREA (%1:%2): %3")
                              .arg(QFileInfo(QString::fromUtf8(donde.file_name())).fileName())
                              .arg(donde.line())
                              .arg(textoDe(error));
    if (salida()) {
        salida()(linea);
        return;
    }
    std::fputs(linea.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

QString mensajeFallo() {
    return QStringLiteral("Ocurrió un error inesperado. Intenta de nuevo.");
}

// An empty function brings back the stderr output.
void _fijarSalida(std::function<void(const QString &)> nueva) {
    salida() = std::move(nueva);
}

} // namespace tarea_vigilada
