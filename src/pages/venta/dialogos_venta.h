#pragma once

// The two dialogs the sales section creates records with: "Nueva sucursal"
// (for a chain administrator) and "Nuevo cliente" (with "puede_configuracion").
// Each asks for a few texts in one scrolling column 640 wide, saves on the
// server while both of its actions are disabled, stays open with the texts
// as typed when the save fails, and after a save closes, reloads the
// dashboard and chooses the new record for the sale. A dialog closed while
// its save runs drops the reply.

#include "widgets/iconos.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>

class IndicadorProgreso;
class PcDashboardPage;
class QPushButton;

namespace venta {

struct CampoFormulario {
    QString etiqueta;
    iconos::Icono icono;
    QString nombre; // objectName of the field
    int lineas = 1;
    Qt::InputMethodHints teclado = Qt::ImhNone;
};

class FormularioAltaDialog final : public QDialog {
    Q_OBJECT
public:
    FormularioAltaDialog(QWidget *parent, const QString &titulo, const QList<CampoFormulario> &campos,
                         const QString &textoGuardar, const QString &nombreGuardar);

    // The text of field `i` as typed.
    QString texto(qsizetype i) const;
    QWidget *campo(qsizetype i) const { return _campos.value(i); }
    QPushButton *cancelar() const { return _cancelar; }
    QPushButton *guardar() const { return _guardar; }
    bool guardando() const { return _guardando; }
    // Both actions disabled and the save icon replaced by a spinner.
    void setGuardando(bool guardando);

Q_SIGNALS:
    void guardarPedido();

protected:
    // The first field has the focus when the dialog opens.
    void showEvent(QShowEvent *event) override;

private:
    QList<QWidget *> _campos;
    QPushButton *_cancelar;
    QPushButton *_guardar;
    IndicadorProgreso *_progreso;
    QString _textoGuardar;
    bool _guardando = false;
};

// Each completes when its dialog has closed and, after a save, once the
// reload and the choice of the new record are done.
QCoro::Task<> mostrarSucursalVentaPcDialog(PcDashboardPage &pagina);
QCoro::Task<> mostrarClienteVentaPcDialog(PcDashboardPage &pagina);

} // namespace venta
