/*
 * Builds a red-bordered row of icon, texts and retry button. The band loads nothing itself: a
 * click is passed on as its own signal, and the owner supplies the reason text.
 */
#include "widgets/aviso_carga_fallida.h"

#include "widgets/iconos.h"
#include "widgets/paleta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AvisoCargaFallida::AvisoCargaFallida(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("avisoCargaFallida"));
    setAttribute(Qt::WA_StyledBackground);
    // The selector must match the object name set above; it keeps the fill and border on the band
    // instead of spreading them to the child widgets.
    setStyleSheet(
        QStringLiteral("#avisoCargaFallida { background: #FEF2F2; border: 1px solid %1; border-radius: 14px; }")
            .arg(QColor(paleta::rojo).name()));
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(14, 10, 14, 10);
    fila->setSpacing(12);
    fila->addWidget(iconos::etiqueta(iconos::errorContorno, QColor(paleta::rojo), 22, this), 0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    _texto = new QLabel(kTexto, this);
    _texto->setObjectName(QStringLiteral("textoAvisoCarga"));
    _texto->setTextFormat(Qt::PlainText);
    _texto->setWordWrap(true);
    _texto->setStyleSheet(QStringLiteral("color: #991B1B; font-weight: 600;"));
    _detalle = new QLabel(this);
    _detalle->setObjectName(QStringLiteral("detalleAvisoCarga"));
    // Plain text keeps Qt from rendering markup that a reason might contain.
    _detalle->setTextFormat(Qt::PlainText);
    _detalle->setWordWrap(true);
    _detalle->setStyleSheet(QStringLiteral("color: #991B1B; font-size: 12px;"));
    // Stays hidden until setDetalle brings a reason, so no blank line shows under the fixed text.
    _detalle->hide();
    textos->addWidget(_texto);
    textos->addWidget(_detalle);
    fila->addLayout(textos, 1);
    _reintentar = new QPushButton(QStringLiteral("Cargar de nuevo"), this);
    _reintentar->setObjectName(QStringLiteral("reintentarCarga"));
    _reintentar->setIcon(iconos::qicon(iconos::actualizar, QColor(paleta::rojo), 18));
    fila->addWidget(_reintentar, 0, Qt::AlignVCenter);
    connect(_reintentar, &QPushButton::clicked, this, &AvisoCargaFallida::reintentar);
}

void AvisoCargaFallida::setDetalle(const QString &detalle) {
    _detalle->setText(detalle);
    _detalle->setVisible(!detalle.isEmpty());
}

QString AvisoCargaFallida::texto() const {
    return _texto->text();
}
