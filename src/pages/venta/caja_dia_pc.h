#pragma once

// The day's cash actions bound to the dashboard: the closing of the register
// with its question and notes, and the daily-report PDF. Made on first use
// by a panel, owned by the dashboard's state, so the notes outlive a rebuild
// of the sales section.

#include "venta/corte_caja.h"
#include "venta/reporte_pdf.h"

#include <QObject>
#include <QString>

class PcDashboardPage;

class CajaDiaPc final : public QObject {
    Q_OBJECT
public:
    static CajaDiaPc &de(PcDashboardPage &pagina);

    venta::CorteCajaPc corte;
    venta::ReporteDiarioPdfPc reporte;
    // The text of the notes field "Observaciones del corte".
    QString observacionesCorte;

private:
    explicit CajaDiaPc(PcDashboardPage &pagina);
};
