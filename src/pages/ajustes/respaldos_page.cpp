/*
 * Draws the read-only backups page as a stack of two ready-made screens and picks one by the
 * configuration permission. The small builders at the top make labels and badges, lineaEstado
 * joins them into status lines, and the two screen builders set their pieces into a scroll area.
 * The constructor puts both screens in _pantallas, in an order that muestraInformacion and
 * elegirPantalla rely on, and from then on only the current index changes. The wording is fixed
 * text in the code, so the status lines report nothing measured.
 */
#include "pages/ajustes/respaldos_page.h"

#include "pages/ajustes/piezas_ajustes.h"
#include "services/ajustes/modulo_ajustes.h"
#include "widgets/dashboard_kit.h"
#include "widgets/paleta.h"
#include "widgets/zq_formal_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ajustes {

namespace {

// Plain text is forced because a QLabel otherwise guesses whether its text is rich text; wrapping
// lets long sentences follow the width of the card.
QLabel *texto(const QString &contenido, const QString &estilo) {
    auto *l = new QLabel(contenido);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(estilo);
    return l;
}

// The round shape comes from a radius of half the side, 21 for 42 pixels, so a change of the size
// needs a change of the radius.
QLabel *insignia(iconos::Icono icono, const QColor &color) {
    auto *l = new QLabel;
    l->setFixedSize(42, 42);
    l->setAlignment(Qt::AlignCenter);
    l->setPixmap(iconos::qicon(icono, color, 22).pixmap(22, 22));
    // HexArgb writes the alpha into the colour; the plain name() form would drop it and the light
    // tint would come out as the full colour.
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: 21px;")
                         .arg(paleta::conOpacidad(color, 0.12).name(QColor::HexArgb)));
    return l;
}

// One status line: the badge, a small grey label and a bold value.
QWidget *lineaEstado(iconos::Icono icono, const QString &etiqueta, const QString &valor, const QColor &color) {
    auto *fila = new QWidget;
    fila->setObjectName(QStringLiteral("lineaEstado"));
    auto *l = new QHBoxLayout(fila);
    l->setContentsMargins(0, 6, 0, 6);
    l->setSpacing(12);
    l->addWidget(insignia(icono, color));
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(
        texto(etiqueta, QStringLiteral("color: %1; font-size: 12px;").arg(QColor(paleta::textoGris).name())));
    textos->addWidget(
        texto(valor, QStringLiteral("color: %1; font-weight: 700;").arg(QColor(paleta::textoOscuro).name())));
    // The stretch gives the spare width to the texts, so the badge keeps its place in each line.
    l->addLayout(textos, 1);
    return fila;
}

QWidget *pantallaSinPermiso() {
    auto *tarjeta = new QFrame;
    tarjeta->setObjectName(QStringLiteral("sinPermisoRespaldos"));
    tarjeta->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one card, because a bare QFrame rule would also put the border on
    // the labels inside, QLabel being a QFrame.
    tarjeta->setStyleSheet(QStringLiteral("#sinPermisoRespaldos { background: #FFFBEB; border: 1px solid %1;"
                                          " border-radius: 18px; }")
                               .arg(QColor(paleta::ambar).name()));
    auto *l = new QHBoxLayout(tarjeta);
    l->setContentsMargins(18, 16, 18, 16);
    l->setSpacing(14);
    l->addWidget(insignia(iconos::candado, QColor(paleta::ambar)));
    auto *textos = new QVBoxLayout;
    textos->addWidget(
        texto(QStringLiteral("Sin permiso para respaldos"),
              QStringLiteral("color: %1; font-weight: 800; font-size: 16px;").arg(QColor(paleta::textoOscuro).name())));
    textos->addWidget(texto(QStringLiteral("Pide al propietario que active el permiso de configuración."),
                            QStringLiteral("color: %1;").arg(QColor(paleta::textoGris).name())));
    l->addLayout(textos, 1);
    return dashboard::_pageScroll({tarjeta});
}

QWidget *pantallaInformacion() {
    auto *estado = new FormalCard(
        {lineaEstado(iconos::servidorOnline, QStringLiteral("Estado"), QStringLiteral("Protegido en el servidor"),
                     QColor(paleta::verde)),
         lineaEstado(iconos::reloj, QStringLiteral("Frecuencia"), QStringLiteral("Automatica"), QColor(paleta::azul)),
         lineaEstado(iconos::escudo, QStringLiteral("Restauracion"), QStringLiteral("Solo por soporte autorizado"),
                     QColor(paleta::textoOscuro))});
    auto *aviso = new QWidget;
    auto *fila = new QHBoxLayout(aviso);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(iconos::etiqueta(iconos::catalogo, QColor(paleta::azul), 24), 0, Qt::AlignTop);
    fila->addWidget(texto(QStringLiteral("Por seguridad, la app no descarga, elimina ni restaura archivos SQL. Tus "
                                         "ventas e inventario siguen sincronizados con el servidor."),
                          QStringLiteral("color: %1;").arg(QColor(paleta::textoOscuro).name())),
                    1);
    auto *informacion =
        dashboard::_pageScroll({new ZQSectionTitle(QStringLiteral("Respaldos protegidos"),
                                                   QStringLiteral("Las copias completas se administran de forma "
                                                                  "segura en el servidor.")),
                                estado, new FormalCard({aviso})});
    informacion->setObjectName(QStringLiteral("informacionRespaldos"));
    return informacion;
}

} // namespace

RespaldosPage::RespaldosPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("respaldosPage"));
    _pantallas = new QStackedWidget;
    // Index 0 must stay the locked screen and index 1 the information: muestraInformacion and
    // elegirPantalla use these numbers.
    _pantallas->addWidget(pantallaSinPermiso());
    _pantallas->addWidget(pantallaInformacion());
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new ZQFormalPage(QStringLiteral("Respaldos"), _pantallas));
    // Chosen once here, so that muestraInformacion is already right before the page is first
    // shown.
    elegirPantalla();
}

bool RespaldosPage::muestraInformacion() const {
    return _pantallas->currentIndex() == 1;
}

// A permission granted or withdrawn while the page was hidden takes effect here; both screens
// already exist, so only the index moves.
void RespaldosPage::showEvent(QShowEvent *event) {
    elegirPantalla();
    QWidget::showEvent(event);
}

void RespaldosPage::elegirPantalla() {
    _pantallas->setCurrentIndex(permisoConfiguracionActual() ? 1 : 0);
}

} // namespace ajustes
