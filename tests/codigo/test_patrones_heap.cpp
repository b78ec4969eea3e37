#include "support/principal_pruebas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString kCarpeta = QStringLiteral(BOTICEL_CARPETA_PRUEBAS_CODIGO);

// clang 14 has no std::source_location over libstdc++ 12: a stand-in, so
// the files that use it parse whole.
const QByteArray kSourceLocation = R"(#include <version>
#include <source_location>
#ifndef __cpp_lib_source_location
namespace std {
struct source_location {
    static constexpr source_location current() noexcept { return {}; }
    constexpr const char *file_name() const noexcept { return ""; }
    constexpr const char *function_name() const noexcept { return ""; }
    constexpr unsigned line() const noexcept { return 0; }
    constexpr unsigned column() const noexcept { return 0; }
};
} // namespace std
#endif
)";

struct Revision {
    // "file:line" of every aggregate flagged.
    QSet<QString> marcados;
    // Files clang could not read whole, with its first complaint.
    QStringList errores;
};

// Runs the check over `archivos`, spread over the machine's cores.
// `argumentos` go before the files (the compile database, or "--" and the
// flags after them).
Revision revisar(const QStringList &archivos, const QStringList &antes, const QStringList &despues = {}) {
    QTemporaryDir temporal;
    const QString cabecera = temporal.filePath(QStringLiteral("source_location.h"));
    QFile salida(cabecera);
    if (!salida.open(QIODevice::WriteOnly) || salida.write(kSourceLocation) != kSourceLocation.size())
        qFatal("cannot write %s", qPrintable(cabecera));
    salida.close();

    const int partes = std::clamp(QThread::idealThreadCount(), 1, int(archivos.size()));
    std::vector<std::unique_ptr<QProcess>> procesos;
    for (int p = 0; p < partes; ++p) {
        QStringList argumentos = antes;
        argumentos << QStringLiteral("--extra-arg=-include%1").arg(cabecera)
                   << QStringLiteral("--extra-arg=-Wno-unknown-warning-option")
                   << QStringLiteral("-f") << QDir(kCarpeta).filePath(QStringLiteral("patrones_heap.query"));
        for (qsizetype i = p; i < archivos.size(); i += partes)
            argumentos << archivos.at(i);
        argumentos << despues;
        auto proceso = std::make_unique<QProcess>();
        proceso->setProcessChannelMode(QProcess::MergedChannels);
        proceso->start(QStringLiteral(BOTICEL_CLANG_QUERY), argumentos);
        procesos.push_back(std::move(proceso));
    }
    Revision r;
    static const QRegularExpression marcado(QStringLiteral(R"re(^(.+):(\d+):\d+: note: "(agregado_con_co_await|hilo_con_destructor)" binds here)re"));
    static const QRegularExpression error(QStringLiteral(R"(^(.+):\d+:\d+: error: .*)"));
    for (const auto &proceso : procesos) {
        if (!proceso->waitForFinished(-1) || proceso->exitStatus() != QProcess::NormalExit)
            qFatal("clang-query did not finish: %s", qPrintable(proceso->errorString()));
        const QStringList lineas = QString::fromUtf8(proceso->readAll()).split(QLatin1Char('\n'));
        for (const QString &linea : lineas) {
            if (const auto m = marcado.match(linea); m.hasMatch())
                r.marcados.insert(QDir::cleanPath(m.captured(1)) + QLatin1Char(':') + m.captured(2));
            else if (error.match(linea).hasMatch())
                r.errores << linea;
        }
    }
    return r;
}

} // namespace

// Two ways to a corrupted heap, seen on Windows as a crash at a later
// allocation: GCC 12 destroys twice an aggregate made in a full expression
// that also holds a co_await, and MinGW's runtime damages the heap as it
// destroys a thread_local with a destructor at the thread's end. Nothing in
// the program or its tests may be written either way.
class TestPatronesHeap final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The check flags each form of the fault in the sample, and nothing of
    // what is sound beside them.
    void muestra() {
        const QString archivo = QDir(kCarpeta).filePath(QStringLiteral("muestras/patrones_heap.cpp"));
        QFile fuente(archivo);
        QVERIFY(fuente.open(QIODevice::ReadOnly | QIODevice::Text));
        QSet<QString> esperados;
        const QStringList lineas = QString::fromUtf8(fuente.readAll()).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lineas.size(); ++i)
            if (lineas.at(i).contains(QRegularExpression(QStringLiteral(R"(//\s*flagged\s*$)"))))
                esperados.insert(QDir::cleanPath(archivo) + QLatin1Char(':') + QString::number(i + 1));
        QVERIFY(esperados.size() >= 5);

        const Revision r = revisar({archivo}, {}, {QStringLiteral("--"), QStringLiteral("-std=c++20")});
        QVERIFY2(r.errores.isEmpty(), qPrintable(r.errores.join(QLatin1Char('\n'))));
        QStringList sobran = (QSet<QString>(r.marcados) - esperados).values();
        QStringList faltan = (QSet<QString>(esperados) - r.marcados).values();
        sobran.sort();
        faltan.sort();
        QVERIFY2(sobran.isEmpty(), qPrintable(QStringLiteral("flagged but sound: ") + sobran.join(QStringLiteral(", "))));
        QVERIFY2(faltan.isEmpty(), qPrintable(QStringLiteral("not flagged: ") + faltan.join(QStringLiteral(", "))));
    }

    // Every file this build compiles, as it compiles them.
    void programaYPruebas() {
        QFile base(QStringLiteral(BOTICEL_BASE_DE_COMPILACION));
        QVERIFY2(base.open(QIODevice::ReadOnly), qPrintable(base.fileName() + QStringLiteral(": ") + base.errorString()));
        const QJsonArray entradas = QJsonDocument::fromJson(base.readAll()).array();
        QStringList archivos;
        for (const QJsonValue &entrada : entradas) {
            const QString archivo = entrada.toObject().value(QStringLiteral("file")).toString();
            // Qt's generated sources hold no code of ours.
            if (!archivo.contains(QLatin1String("_autogen/")) && !archivo.contains(QLatin1String("/.rcc/")))
                archivos << archivo;
        }
        archivos.removeDuplicates();
        QVERIFY(archivos.size() > 10);

        const Revision r =
            revisar(archivos, {QStringLiteral("-p"), QFileInfo(base.fileName()).absolutePath()});
        qInfo("%lld translation units read, %lld complaints of clang's own", qlonglong(archivos.size()),
              qlonglong(r.errores.size()));
        for (const QString &e : r.errores)
            qInfo("  %s", qPrintable(e));
        QStringList marcados = r.marcados.values();
        marcados.sort();
        QVERIFY2(marcados.isEmpty(),
                 qPrintable(QStringLiteral("an aggregate beside a co_await, or a thread_local with a destructor: ") +
                            marcados.join(QStringLiteral(", "))));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestPatronesHeap)

#include "test_patrones_heap.moc"
