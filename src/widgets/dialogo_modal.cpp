#include "widgets/dialogo_modal.h"

#include "core/espera_unica.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

QCoro::Task<int> abrirYEsperar(QDialog *dialogo) {
    EsperaUnica<int> fin;
    QObject::connect(dialogo, &QDialog::finished, dialogo, [fin](int resultado) mutable { fin.completar(resultado); });
    QObject::connect(dialogo, &QObject::destroyed, [fin]() mutable { fin.completar(QDialog::Rejected); });
    QPointer<QDialog> vivo(dialogo);
    dialogo->open();
    const int resultado = co_await fin;
    if (vivo)
        vivo->deleteLater();
    co_return resultado;
}

QPushButton *botonDialogo(const QString &texto, const QString &nombre, bool principal, QWidget *parent) {
    auto *boton = new QPushButton(texto, parent);
    boton->setObjectName(nombre);
    boton->setAutoDefault(false);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(38);
    boton->setStyleSheet(principal
                             ? QStringLiteral("QPushButton { background: #2563EB; color: white; border: none;"
                                              " border-radius: 10px; padding: 0 18px; font-weight: 600; }"
                                              " QPushButton:disabled { background: #93C5FD; }")
                             : QStringLiteral("QPushButton { background: transparent; color: #2563EB; border: none;"
                                              " padding: 0 14px; font-weight: 600; }"
                                              " QPushButton:disabled { color: #94A3B8; }"));
    return boton;
}

QVBoxLayout *columnaDialogoDesplazable(QDialog *dialogo, const QString &titulo, QWidget *contenido, int ancho,
                                       int altoMaximo) {
    dialogo->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto *columna = new QVBoxLayout(dialogo);
    columna->setContentsMargins(24, 22, 24, 16);
    columna->setSpacing(14);
    auto *encabezado = etiquetaPlana(titulo, 20, QFont::Bold, QColor(paleta::textoOscuro), dialogo);
    encabezado->setObjectName(QStringLiteral("tituloDialogo"));
    columna->addWidget(encabezado);
    auto *desplazable = new QScrollArea(dialogo);
    desplazable->setWidget(contenido);
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setFocusPolicy(Qt::NoFocus);
    desplazable->setFixedWidth(ancho);
    desplazable->setMinimumHeight(std::min(contenido->sizeHint().height() + 4, altoMaximo));
    columna->addWidget(desplazable, 1);
    return columna;
}
