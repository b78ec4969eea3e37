#pragma once

// The server's daily report of a chosen day: totals, the assistant's summary,
// the known and learned opening times and the lists by user, branch, product,
// low stock and risk (each shown up to 12 lines), with the day's PDF handed to
// the print dialog.

#include "core/json.h"
#include "pages/caja/piezas_registros.h"
#include "pages/dashboard/turnos.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <memory>

namespace impresion {
class DialogoImpresionPdf;
}
namespace venta {
class ReporteDiarioPdfPc;
}

class ReportesDiariosPage final : public caja::PaginaRegistros {
    Q_OBJECT
public:
    // No dialog: the system print dialog over this page.
    explicit ReportesDiariosPage(std::shared_ptr<impresion::DialogoImpresionPdf> dialogo = nullptr,
                                 QWidget *parent = nullptr);
    ~ReportesDiariosPage() override;

    static constexpr int kMaximoLineas = 12;

    QDateTime fecha() const { return _fecha; }
    const Json &reporte() const { return _reporte; }
    bool cargando() const { return _cargando; }
    bool exportando() const;
    QString error() const { return _error; }

    QCoro::Task<> cargar();
    // Moves the day by calendar days (a change of clock is no day) and loads.
    void cambiarDia(int dias);
    QCoro::Task<> exportarPdf();

    // The value's text parsed as a decimal number, 0 when it is not one.
    static double numero(const Json &valor);
    // The text as an integer, else the decimal number rounded half away from zero.
    static qint64 entero(const Json &valor);
    static QString dinero(const Json &valor);
    static QString fechaTexto(const QDate &fecha);

private:
    void redibujar();
    void actualizarBotones();
    QWidget *tarjetaDia();
    Json listaDe(const char *clave) const;

    QDateTime _fecha;
    Json _reporte = Json::object();
    bool _cargando = true;
    QString _error;
    TurnosCarga _turnos;
    venta::ReporteDiarioPdfPc *_pdf;
    QPushButton *_actualizar;
    QPushButton *_exportar;
    QList<QPointer<QWidget>> _botonesCarga;
    QPointer<QPushButton> _botonPdf;
};
