/*
 * Looks for a newer published version, downloads its package and starts the installation.
 * buscarActualizacion() fetches the manifest, has it reduced to a PcUpdateInfo and keeps it only
 * if build or version is newer than the installed one. descargarActualizacion() streams the
 * package into a fresh folder and returns its path only when the SHA-256 matches;
 * instalarActualizacion() takes that path, launches the script or installer, and quits after a
 * pause. The steps share the replaceable hooks of entorno() for the manifest address, temporary
 * folder, launching, opening and exit. Manifest failures end as an empty optional, later ones as a
 * result with a type and a message.
 */
#include "services/actualizacion/pc_update_service.h"

#include "core/app_config.h"
#include "core/reloj.h"
#include "services/api/gestor_red_propio.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Failure types for code to compare; the text meant for the user travels separately in the
// result's message.
constexpr const char *kFalloDireccion = "DireccionNoSegura";
constexpr const char *kFalloDescarga = "DescargaFallida";
constexpr const char *kFalloHash = "HashInvalido";
constexpr const char *kFalloInstalacion = "InstalacionFallida";

// A failure has an empty path and a filled type; a finished download has the reverse.
PcUpdateResultado fallo(const char *tipo, const QString &mensaje) {
    return PcUpdateResultado{QString(), QString::fromLatin1(tipo), mensaje};
}

PcUpdateEntorno entornoReal() {
    PcUpdateEntorno e;
    // A function rather than a stored value, so the address is asked for at each check.
    e.direccionManifiesto = [] { return AppConfig::manifiestoActualizacion(); };
    e.carpetaTemporal = [] { return QDir::tempPath(); };
    e.lanzar = [](const QString &programa, const QStringList &argumentos) {
        return QProcess::startDetached(programa, argumentos);
    };
    e.abrirSistema = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    e.salir = [](int codigo) { QCoreApplication::exit(codigo); };
    return e;
}

QByteArray agenteUsuario() {
    return QStringLiteral("Boticel-PC/%1").arg(AppConfig::versionCompleta()).toUtf8();
}

// Accepts only a JSON true. A text "true" or a number 1 counts as false, and testing the type
// first keeps get() from throwing.
bool verdadero(const Json &valor) { return valor.is_boolean() && valor.get<bool>(); }

} // namespace

// One mutable set of hooks, built on first use and returned by reference, so a replacement is seen
// by all later steps.
PcUpdateEntorno &PcUpdateService::entorno() {
    static PcUpdateEntorno e = entornoReal();
    return e;
}

void PcUpdateService::_restablecer() {
    entorno() = entornoReal();
    revisando = false;
    dialogoMostrado = false;
}

// Null and blank values both give the fallback; other text comes back trimmed.
QString PcUpdateService::_texto(const Json &valor, const QString &fallback) {
    if (valor.is_null())
        return fallback;
    const QString texto = json::texto(valor).trimmed();
    return texto.isEmpty() ? fallback : texto;
}

// Refuses a manifest that is not an object, says ok: false, names a platform other than windows or
// has no download address. The remaining fields get defaults.
std::optional<PcUpdateInfo> PcUpdateService::leerManifiesto(const Json &manifiesto) {
    if (!manifiesto.is_object())
        return std::nullopt;
    // Only an explicit false refuses; a manifest without this field goes on.
    const Json &ok = json::campo(manifiesto, "ok");
    if (ok.is_boolean() && !ok.get<bool>())
        return std::nullopt;
    // A missing platform is accepted, and case does not matter: "Windows" passes, "linux" does
    // not.
    const QString plataforma = _texto(json::primeroNoNulo(manifiesto, {"platform", "plataforma"}));
    if (!plataforma.isEmpty() && plataforma.toLower() != QLatin1String("windows"))
        return std::nullopt;

    PcUpdateInfo info;
    info.urlDescarga = _texto(json::primeroNoNulo(manifiesto, {"download_url", "downloadUrl", "installer_url", "url"}));
    if (info.urlDescarga.isEmpty())
        return std::nullopt;
    info.version = _texto(json::campo(manifiesto, "version"), QStringLiteral("1.0.0"));
    // A missing build, or one such as "12a" that is not wholly an integer, becomes 0. That ranks
    // below any positive installed build, whatever the version says.
    bool entero = false;
    const qint64 build = _texto(json::primeroNoNulo(manifiesto, {"build", "version_code"})).toLongLong(&entero);
    info.build = entero ? build : 0;
    const Json &notas = json::primeroNoNulo(manifiesto, {"notes", "notas", "changelog"});
    // Notes may be a list or a single text; blank entries are dropped in both forms.
    if (notas.is_array()) {
        for (const Json &nota : notas) {
            const QString texto = nota.is_null() ? QString() : json::texto(nota).trimmed();
            if (!texto.isEmpty())
                info.notas.append(texto);
        }
    } else if (const QString nota = _texto(notas); !nota.isEmpty()) {
        info.notas.append(nota);
    }
    info.sha256 = _texto(json::primeroNoNulo(manifiesto, {"sha256", "hash_sha256"}));
    info.requerida = verdadero(json::campo(manifiesto, "required")) || verdadero(json::campo(manifiesto, "requerida")) ||
                     verdadero(json::campo(manifiesto, "mandatory"));
    return info;
}

// No address, a network error, a status other than 200, unreadable JSON and a refused manifest all
// give the same empty answer, so callers cannot tell them apart.
QCoro::Task<std::optional<PcUpdateInfo>> PcUpdateService::obtenerVersionPublicada() {
    const PcUpdateEntorno &e = entorno();
    const QString direccion = e.direccionManifiesto ? e.direccionManifiesto() : QString();
    if (direccion.isEmpty())
        co_return std::nullopt;
    try {
        GestorRedPropio red;
        QNetworkRequest peticion{QUrl(direccion)};
        // Asks caches on the way for a fresh manifest, since an old copy would hide a new release.
        peticion.setRawHeader("Cache-Control", "no-cache");
        peticion.setRawHeader("Pragma", "no-cache");
        peticion.setRawHeader("User-Agent", agenteUsuario());
        // Declared after the network manager so that it is destroyed first; the manager would
        // otherwise delete the reply that this pointer still owns.
        std::unique_ptr<QNetworkReply> respuesta(red->get(peticion));
        QPointer<QNetworkReply> vigilada(respuesta.get());
        // Limits the whole request, not just a silence. Aborting finishes the reply with an error,
        // which ends the wait below; the timer lapses if the reply is destroyed first.
        QTimer::singleShot(e.limiteManifiesto, respuesta.get(), [vigilada] {
            if (vigilada)
                vigilada->abort();
        });
        co_await qCoro(respuesta.get()).waitForFinished();
        if (respuesta->error() != QNetworkReply::NoError ||
            respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            co_return std::nullopt;
        const Json cuerpo = json::desdeBytes(respuesta->readAll());
        if (cuerpo.is_discarded())
            co_return std::nullopt;
        std::optional<PcUpdateInfo> info = leerManifiesto(cuerpo);
        co_return info;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Drops what follows '+' and keeps only the digits of each dotted piece: "v1.2.3+45" gives 1, 2,
// 3. A piece without digits adds no entry.
QList<qint64> PcUpdateService::_partesVersion(const QString &texto) {
    QList<qint64> partes;
    const QString base = texto.section(QLatin1Char('+'), 0, 0).trimmed();
    for (const QString &pieza : base.split(QLatin1Char('.'))) {
        QString digitos;
        for (const QChar c : pieza) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digitos.append(c);
        }
        if (!digitos.isEmpty())
            partes.append(digitos.toLongLong());
    }
    return partes;
}

// Returns 1, 0 or -1 as the published version is above, equal to or below the installed one. Parts
// compare as numbers, so 1.10 is above 1.9, and missing parts count as 0, so 1.2 equals 1.2.0.
int PcUpdateService::_compararVersion(const QString &version) {
    const QList<qint64> publicada = _partesVersion(version);
    const QList<qint64> instalada = _partesVersion(AppConfig::version());
    const qsizetype largo = std::max(publicada.size(), instalada.size());
    for (qsizetype i = 0; i < largo; ++i) {
        const qint64 a = i < publicada.size() ? publicada.at(i) : 0;
        const qint64 b = i < instalada.size() ? instalada.at(i) : 0;
        if (a != b)
            return a > b ? 1 : -1;
    }
    return 0;
}

// The build number decides whenever it differs: build 12 over an installed 10 is new even with the
// same version text, and build 9 is not, even with a higher one. The version only breaks a tie.
bool PcUpdateService::_esVersionNueva(qint64 build, const QString &version) {
    if (build != AppConfig::build())
        return build > AppConfig::build();
    return _compararVersion(version) > 0;
}

bool PcUpdateService::esActualizacionDisponible(const PcUpdateInfo &info) {
    return _esVersionNueva(info.build, info.version);
}

QCoro::Task<std::optional<PcUpdateInfo>> PcUpdateService::buscarActualizacion() {
    std::optional<PcUpdateInfo> info = co_await obtenerVersionPublicada();
    if (!info || !esActualizacionDisponible(*info))
        co_return std::nullopt;
    co_return info;
}

bool PcUpdateService::_direccionAceptada(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString esquema = url.scheme().toLower();
    if (esquema == QLatin1String("https"))
        return true;
    return esquema == QLatin1String("http") && entorno().aceptarHttpLocal && QHostAddress(url.host()).isLoopback();
}

bool PcUpdateService::abrirUrlDescarga(const QString &direccion) {
    // Strict parsing makes a malformed address invalid instead of repairing it.
    const QUrl url(direccion.trimmed(), QUrl::StrictMode);
    if (!_direccionAceptada(url) || !entorno().abrirSistema)
        return false;
    return entorno().abrirSistema(url);
}

// Characters outside the plain ASCII set become underscores, so "mi app.zip" is saved as
// "mi_app.zip". A name without a dot is replaced by a timestamped .exe name. The ending matters
// later, as instalarActualizacion() chooses its path by it.
QString PcUpdateService::_nombreArchivo(const QUrl &url) {
    QString nombre = url.fileName().trimmed();
    for (QChar &c : nombre) {
        const bool valido = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                            c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!valido)
            c = QLatin1Char('_');
    }
    if (!nombre.isEmpty() && nombre.contains(QLatin1Char('.')))
        return nombre;
    return QStringLiteral("boticel-pc-update-%1.exe").arg(reloj::ahora().toMSecsSinceEpoch());
}

namespace {

// The transfer limit ran out (the reply was not aborted for another reason:
// those set their own failure first).
bool sinDatos(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
}

// What the reply's chunks go into while the coroutine waits for its end.
struct Recepcion {
    QString carpeta;
    QString ruta;
    QFile archivo;
    // Fed chunk by chunk as the file is written, so the package need not be read again for its
    // check.
    QCryptographicHash hash{QCryptographicHash::Sha256};
    qint64 recibidos = 0;
    // Once set, later chunks are discarded and the checks after the transfer leave it as it is.
    std::optional<PcUpdateResultado> error;
    PcUpdateService::Progreso progreso;

    // False has two meanings: without a status no answer has arrived and no error is recorded,
    // while a status outside 200 to 299 records one unless an earlier error exists.
    bool estadoAceptado(QNetworkReply *respuesta) {
        const QVariant estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!estado.isValid())
            return false;
        const int codigo = estado.toInt();
        if (codigo < 200 || codigo > 299) {
            error = error ? error : fallo(kFalloDescarga, QStringLiteral("Descarga no disponible (%1).").arg(codigo));
            return false;
        }
        return true;
    }

    // The file is created at the first accepted chunk, so an error page leaves no file. Further
    // calls find it open and return at once.
    bool abrir() {
        if (archivo.isOpen())
            return true;
        QFile::remove(ruta);
        archivo.setFileName(ruta);
        if (!archivo.open(QIODevice::WriteOnly)) {
            error = fallo(kFalloDescarga, QStringLiteral("No se pudo guardar el archivo descargado."));
            return false;
        }
        return true;
    }

    void recibir(QNetworkReply *respuesta) {
        if (error || !estadoAceptado(respuesta) || !abrir()) {
            // An error page is read and dropped; the reply ends by itself.
            respuesta->readAll();
            return;
        }
        const QByteArray trozo = respuesta->readAll();
        if (trozo.isEmpty())
            return;
        // A short write, as on a full disk, is a failure. The error is recorded before abort(), so
        // the cancellation that follows is not reported as a stalled download.
        if (archivo.write(trozo) != trozo.size()) {
            error = fallo(kFalloDescarga, QStringLiteral("No se pudo guardar el archivo descargado."));
            respuesta->abort();
            return;
        }
        hash.addData(trozo);
        recibidos += trozo.size();
        // Progress is a fraction, 250 of 1000 bytes being 0.25, or an empty value when the server
        // gives no length.
        const qint64 largo = respuesta->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (progreso)
            progreso(largo > 0 ? std::optional<double>(double(recibidos) / double(largo)) : std::nullopt);
    }
};

} // namespace

// Both parameters are taken by value because the coroutine suspends during the transfer and the
// caller's own objects may be gone when it resumes.
QCoro::Task<PcUpdateResultado> PcUpdateService::descargarActualizacion(PcUpdateInfo info, Progreso progreso) {
    const PcUpdateEntorno &e = entorno();
    const QUrl url(info.urlDescarga.trimmed(), QUrl::StrictMode);
    if (!_direccionAceptada(url))
        co_return fallo(kFalloDireccion, QStringLiteral("La direccion de descarga no es segura (se requiere https)."));

    // A fresh folder only this user can enter, kept after the program ends
    // because the install script still reads the package from it.
    QTemporaryDir carpeta(QDir(e.carpetaTemporal ? e.carpetaTemporal() : QDir::tempPath())
                              .filePath(QStringLiteral("boticel-pc-update-XXXXXX")));
    if (!carpeta.isValid())
        co_return fallo(kFalloDescarga, QStringLiteral("No se pudo preparar la carpeta temporal."));

    // Shared with the readyRead handler, which keeps its own reference for as long as it stays
    // connected.
    auto recepcion = std::make_shared<Recepcion>();
    recepcion->carpeta = carpeta.path();
    recepcion->ruta = QDir(carpeta.path()).filePath(_nombreArchivo(url));
    recepcion->progreso = std::move(progreso);

    {
        GestorRedPropio red;
        QNetworkRequest peticion(url);
        peticion.setRawHeader("User-Agent", agenteUsuario());
        // Limits the time without data, not the total, so a slow but steady download may run much
        // longer.
        peticion.setTransferTimeout(static_cast<int>(e.limiteSinDatos.count()));
        std::unique_ptr<QNetworkReply> respuesta(red->get(peticion));
        QNetworkReply *r = respuesta.get();
        QObject::connect(r, &QNetworkReply::readyRead, r, [recepcion, r] { recepcion->recibir(r); });
        co_await qCoro(r).waitForFinished();
        // Collects bytes left over after the last readyRead.
        if (!recepcion->error && r->error() == QNetworkReply::NoError)
            recepcion->recibir(r);
        // An accepted status with a network error means the transfer broke off midway. The message
        // separates a silence from other interruptions, and a limit under a second is shown as 1.
        if (!recepcion->error && recepcion->estadoAceptado(r) && r->error() != QNetworkReply::NoError) {
            const int segundos = std::max<int>(1, static_cast<int>(e.limiteSinDatos.count() / 1000));
            recepcion->error = sinDatos(r->error())
                                   ? fallo(kFalloDescarga,
                                           QStringLiteral("La descarga se detuvo: no llegaron datos en %1 segundos.")
                                               .arg(segundos))
                                   : fallo(kFalloDescarga, QStringLiteral("La descarga se interrumpio: %1")
                                                               .arg(r->errorString()));
        }
        // A status outside 2xx has already recorded its error in the check above, so a refusal
        // here means that no HTTP answer arrived.
        if (!recepcion->error && !recepcion->estadoAceptado(r)) {
            recepcion->error = sinDatos(r->error())
                                   ? fallo(kFalloDescarga, QStringLiteral("El servidor de descargas no respondio."))
                                   : fallo(kFalloDescarga, QStringLiteral("No se pudo conectar: %1").arg(r->errorString()));
        }
        // A successful reply with an empty body has not opened the file yet; this creates it, so
        // the path exists, and the hash check still applies.
        if (!recepcion->error)
            recepcion->abrir();
        QObject::disconnect(r, nullptr, nullptr, nullptr);
        respuesta.reset();
    }
    // Flushes the last bytes before the path is handed on, and releases the file, which Windows
    // would not delete while open.
    recepcion->archivo.close();

    if (!recepcion->error) {
        // Case and outer spaces in the published hash do not matter. A manifest without a hash
        // fails here, so its package is never handed on for installation.
        const QString esperado = info.sha256.trimmed().toLower();
        const QString obtenido = QString::fromLatin1(recepcion->hash.result().toHex());
        if (esperado.isEmpty() || esperado != obtenido)
            recepcion->error = fallo(kFalloHash, QStringLiteral("El archivo descargado no coincide con el hash."));
    }
    if (recepcion->error) {
        // Nothing of a failed attempt stays behind, above all not a package
        // that failed its check.
        QDir(carpeta.path()).removeRecursively();
        PcUpdateResultado resultado = *recepcion->error;
        co_return resultado;
    }
    // Reached only on success; on other exits the folder's destructor still removes it.
    carpeta.setAutoRemove(false);
    co_return PcUpdateResultado{recepcion->ruta, QString(), QString()};
}

// The script waits for the program to end, because Windows locks a running executable, then
// unpacks over the installation and starts it again. With 'Stop', a failed unpacking ends the
// script before the restart.
QString PcUpdateService::_scriptInstalacionZip() {
    return QStringLiteral("param(\n"
                          "  [Parameter(Mandatory = $true)][int]$pidBoticel,\n"
                          "  [Parameter(Mandatory = $true)][string]$zip,\n"
                          "  [Parameter(Mandatory = $true)][string]$destino,\n"
                          "  [Parameter(Mandatory = $true)][string]$exe\n"
                          ")\n"
                          "$ErrorActionPreference = 'Stop'\n"
                          "\n"
                          "while (Get-Process -Id $pidBoticel -ErrorAction SilentlyContinue) {\n"
                          "  Start-Sleep -Milliseconds 500\n"
                          "}\n"
                          "\n"
                          "Expand-Archive -LiteralPath $zip -DestinationPath $destino -Force\n"
                          "Start-Process -FilePath $exe\n");
}

// The names after -File must match the script's param block, where all four are mandatory.
// PowerShell hands everything after -File to the script, so its own options come first. The
// package is unpacked into the folder that holds the executable.
QStringList PcUpdateService::_argumentosInstalacionZip(const QString &script, qint64 pid, const QString &zip,
                                                       const QString &exe) {
    return {QStringLiteral("-NoProfile"),
            QStringLiteral("-ExecutionPolicy"),
            QStringLiteral("Bypass"),
            QStringLiteral("-WindowStyle"),
            QStringLiteral("Hidden"),
            QStringLiteral("-File"),
            QDir::toNativeSeparators(script),
            QStringLiteral("-pidBoticel"),
            QString::number(pid),
            QStringLiteral("-zip"),
            QDir::toNativeSeparators(zip),
            QStringLiteral("-destino"),
            QDir::toNativeSeparators(QFileInfo(exe).absolutePath()),
            QStringLiteral("-exe"),
            QDir::toNativeSeparators(exe)};
}

// Runs the exit hook with code 0 after the pause. The result is empty in all fields, which means
// success with no path to report.
QCoro::Task<PcUpdateResultado> PcUpdateService::_salirTrasPausa() {
    co_await QCoro::sleepFor(entorno().pausaSalida);
    if (entorno().salir)
        entorno().salir(0);
    co_return PcUpdateResultado{};
}

// Writes the script, launches it, then quits. If writing or launching fails, it returns before the
// exit, so the program stays open to show the message.
QCoro::Task<PcUpdateResultado> PcUpdateService::_instalarZipWindows(QString zip) {
    const QString exe = QCoreApplication::applicationFilePath();
    // Beside the package, in the attempt's private folder.
    const QString script = QDir(QFileInfo(zip).absolutePath())
                               .filePath(QStringLiteral("boticel_pc_update_%1.ps1")
                                             .arg(reloj::ahora().toMSecsSinceEpoch()));
    QFile archivo(script);
    // PowerShell 5 reads a script without a byte-order mark in the ANSI code page.
    const QByteArray texto = QByteArray("\xEF\xBB\xBF") + _scriptInstalacionZip().toUtf8();
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate) || archivo.write(texto) != texto.size()) {
        co_return fallo(kFalloInstalacion, QStringLiteral("No se pudo escribir el script de instalacion."));
    }
    // Closed before the launch so PowerShell finds the whole script on disk.
    archivo.close();
    // Passes this process's own id, the one the script waits on before replacing files.
    const QStringList argumentos =
        _argumentosInstalacionZip(script, QCoreApplication::applicationPid(), zip, exe);
    if (!entorno().lanzar || !entorno().lanzar(QStringLiteral("powershell.exe"), argumentos))
        co_return fallo(kFalloInstalacion, QStringLiteral("No se pudo iniciar la instalacion."));
    PcUpdateResultado fin = co_await _salirTrasPausa();
    co_return fin;
}

// The ending alone chooses the route, in any case: a .zip goes to the script, anything else is
// opened by the system as an installer.
QCoro::Task<PcUpdateResultado> PcUpdateService::instalarActualizacion(QString archivo) {
    if (archivo.toLower().endsWith(QLatin1String(".zip"))) {
        PcUpdateResultado resultado = co_await _instalarZipWindows(archivo);
        co_return resultado;
    }
    // A local file address goes straight to the hook; _direccionAceptada() is for downloads and
    // would refuse it for having no host.
    if (!entorno().abrirSistema || !entorno().abrirSistema(QUrl::fromLocalFile(archivo)))
        co_return fallo(kFalloInstalacion, QStringLiteral("No se pudo abrir el instalador."));
    // Reached only once the installer has been opened; a failure above leaves the program running.
    PcUpdateResultado fin = co_await _salirTrasPausa();
    co_return fin;
}
