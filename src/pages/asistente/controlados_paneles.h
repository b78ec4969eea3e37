#pragma once

// The pieces of the controlled-medicines screen around its table: the
// security notice, the white panels with their headers, the pending-validation
// and fraction panels, the information and regulations panels, the fraction
// ring and the screen's dialog frame. None of them changes data.

#include "services/medicamentos/controlados_metricas.h"
#include "widgets/iconos.h"
#include "widgets/tarjeta.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace controlados {

// The address of the general health law's official publication.
inline constexpr const char *ligaLeyGeneral = "https://www.diputados.gob.mx/LeyesBiblio/pdf/LGS.pdf";

QWidget *_securityNotice();
// A white card (corner radius 18, light border, soft shadow) around `contenido`.
Tarjeta *_panel(QWidget *contenido, const QString &nombre);
// A bold panel title with an optional piece at its right.
QWidget *_panelHeader(const QString &titulo, QWidget *derecha = nullptr);

// The ring of the fractions with the catalogue total in its centre.
class DonutChart final : public QWidget {
    Q_OBJECT
public:
    DonutChart(const QList<FractionData> &fracciones, int total, QWidget *parent = nullptr);
    const QList<ArcoDona> &arcos() const { return _arcos; }
    QString textoCentro() const { return _centro; }
    QSize sizeHint() const override { return {116, 116}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ArcoDona> _arcos;
    QString _centro;
};

QWidget *_pendientesPanel(const QList<PendienteIa> &pendientes, const std::function<void()> &accion,
                          const std::function<void()> &verTodos);
QWidget *_fraccionesPanel(const QList<FractionData> &fracciones, int totalCatalogo);
QWidget *_informacionImportantePanel(const std::function<void()> &verLey);
QWidget *_normativaPanel(const std::function<void()> &verNormativa);

// A row of a catalogue dialog: a label over a value ("Por completar" when
// empty), or the product picture when `imagenUrl` is set.
struct FilaDialogo {
    QString etiqueta;
    QString valor;
    QString imagenUrl;
};

struct AccionDialogo {
    QString texto;
    QString nombre; // objectName of its button
    iconos::Icono icono;
    bool habilitada = true;
    std::function<void()> alPulsar; // the dialog stays open
};

// A modal dialog: the icon in blue and the title, the rows in a scrolling
// column at most 560 wide, the actions and then "Cerrar". Ends when it closes.
QCoro::Task<> _showCatalogDialog(QWidget *padre, QList<FilaDialogo> filas, iconos::Icono icono, QString titulo,
                                 QList<AccionDialogo> acciones = {});

} // namespace controlados
