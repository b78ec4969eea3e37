#pragma once

// The program's self-update: the published build read from the manifest,
// the rule that says whether it is newer than this one, the download with
// its digest check, and the install (a ZIP unpacked by a PowerShell script
// once the program has ended, or an installer opened with the system).
// The manifest and the package are plain requests of their own, never sent
// through the server client. The dialogs live in the GUI library
// (widgets/pc_update_dialog), which defines revisarEnInicio and
// mostrarDialogoActualizacion.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

struct PcUpdateInfo {
    QString version = QStringLiteral("1.0.0");
    qint64 build = 0;
    QString urlDescarga;
    QString sha256;
    bool requerida = false;
    QStringList notas;
};

// A download or install: the file that passed its check, or why it failed.
struct PcUpdateResultado {
    QString archivo;
    QString tipoFallo; // empty on success
    QString mensaje;

    bool ok() const { return tipoFallo.isEmpty(); }
    // "<kind>: <message>".
    QString textoFallo() const { return tipoFallo + QStringLiteral(": ") + mensaje; }
    // The package failed its digest check: it is gone and its address is not
    // offered again.
    bool paqueteRechazado() const { return tipoFallo == QLatin1String("HashInvalido"); }
};

// What the updater reaches outside the program, so tests replace it.
struct PcUpdateEntorno {
    // Empty: there is no published build to read.
    std::function<QString()> direccionManifiesto;
    // Where each attempt makes its own private folder.
    std::function<QString()> carpetaTemporal;
    // Starts a program with an argument list (no shell) without waiting.
    std::function<bool(const QString &programa, const QStringList &argumentos)> lanzar;
    // The system's default handler for an address or a local file.
    std::function<bool(const QUrl &)> abrirSistema;
    std::function<void(int codigo)> salir;
    std::chrono::milliseconds limiteManifiesto{8000};
    // The download gives up after this long without a byte.
    std::chrono::milliseconds limiteSinDatos{30000};
    std::chrono::milliseconds pausaSalida{500};
    // Only tests, whose package comes from a loopback server, allow http
    // to 127.0.0.1.
    bool aceptarHttpLocal = false;
};

class PcUpdateService final {
public:
    PcUpdateService() = delete;

    using Progreso = std::function<void(std::optional<double> fraccion)>;

    static PcUpdateEntorno &entorno();
    // Test-only: the real seams back and both process flags cleared.
    static void _restablecer();

    static QCoro::Task<std::optional<PcUpdateInfo>> obtenerVersionPublicada();
    // The manifest's rules on a decoded body; none when refused.
    static std::optional<PcUpdateInfo> leerManifiesto(const Json &manifiesto);
    static bool esActualizacionDisponible(const PcUpdateInfo &info);
    static QCoro::Task<std::optional<PcUpdateInfo>> buscarActualizacion();

    // Both in the GUI library. The start-up check completes when its dialog
    // has closed or there was nothing to show; once a dialog has been shown,
    // later calls do nothing until the program restarts.
    static QCoro::Task<> revisarEnInicio(QWidget *contexto);
    static QCoro::Task<> mostrarDialogoActualizacion(QWidget *contexto, PcUpdateInfo info);

    static QCoro::Task<PcUpdateResultado> descargarActualizacion(PcUpdateInfo info, Progreso progreso);
    // Ends the program on success; otherwise answers why it could not.
    static QCoro::Task<PcUpdateResultado> instalarActualizacion(QString archivo);
    // False, and nothing opened, unless the address is https.
    static bool abrirUrlDescarga(const QString &direccion);

    // https with a host (or, in tests, http to loopback).
    static bool _direccionAceptada(const QUrl &url);
    static bool _esVersionNueva(qint64 build, const QString &version);
    static int _compararVersion(const QString &version);
    static QList<qint64> _partesVersion(const QString &texto);
    static QString _texto(const Json &valor, const QString &fallback = QString());
    static QString _nombreArchivo(const QUrl &url);
    // The install script; its paths and the process id come as parameters
    // (-pidBoticel, -zip, -destino, -exe), never inside its text.
    static QString _scriptInstalacionZip();
    // The PowerShell arguments that run `script` for this install.
    static QStringList _argumentosInstalacionZip(const QString &script, qint64 pid, const QString &zip,
                                                 const QString &exe);

    static inline bool revisando = false;
    static inline bool dialogoMostrado = false;

private:
    static QCoro::Task<PcUpdateResultado> _instalarZipWindows(QString zip);
    static QCoro::Task<PcUpdateResultado> _salirTrasPausa();
};
