#include "pages/dashboard/ia_flotante.h"

#include "pages/dashboard/state.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

IaFloatingSurface::IaFloatingSurface(PcDashboardPageState &estado, QWidget *parent)
    : QWidget(parent), _estado(estado), _lanzador(new QToolButton(this)), _panel(new QFrame(this)),
      _lista(new QScrollArea(_panel)), _columnaMensajes(nullptr) {
    setObjectName(QStringLiteral("iaFlotante"));

    _lanzador->setObjectName(QStringLiteral("iaLanzador"));
    iconos::ponerEn(_lanzador, iconos::destello, Qt::white, 28);
    _lanzador->setToolTip(QStringLiteral("ZQ IA"));
    _lanzador->setAccessibleName(QStringLiteral("ZQ IA"));
    _lanzador->setCursor(Qt::PointingHandCursor);
    _lanzador->setStyleSheet(QStringLiteral("QToolButton { background: #2563EB; color: white; border: 3px solid "
                                            "white; border-radius: 30px; }"
                                            "QToolButton:hover { background: #1D4ED8; }"));
    connect(_lanzador, &QToolButton::clicked, this, [this] {
        _estado.chatIaFlotanteAbierto = true;
        _estado.chatIaFlotanteMinimizado = false;
        _estado.notificar(PcDashboardPageState::Parte::asistente);
    });

    _panel->setObjectName(QStringLiteral("iaPanel"));
    _panel->setStyleSheet(QStringLiteral("#iaPanel { background: white; border: 1px solid #BFDBFE; "
                                         "border-radius: 22px; }"));
    auto *columna = new QVBoxLayout(_panel);
    columna->setContentsMargins(16, 14, 16, 16);
    columna->setSpacing(10);
    auto *cabecera = new QHBoxLayout;
    auto *titulo = new QLabel(QStringLiteral("ZQ IA"), _panel);
    titulo->setTextFormat(Qt::PlainText);
    QFont f = titulo->font();
    f.setPixelSize(17);
    f.setWeight(QFont::ExtraBold);
    titulo->setFont(f);
    cabecera->addWidget(titulo, 1);
    auto *minimizar = new QToolButton(_panel);
    minimizar->setObjectName(QStringLiteral("iaMinimizar"));
    iconos::ponerEn(minimizar, iconos::minimizar, QColor(paleta::pizarra), 20);
    minimizar->setToolTip(QStringLiteral("Minimizar"));
    minimizar->setAutoRaise(true);
    connect(minimizar, &QToolButton::clicked, this, [this] {
        _estado.chatIaFlotanteMinimizado = true;
        _estado.notificar(PcDashboardPageState::Parte::asistente);
    });
    cabecera->addWidget(minimizar);
    columna->addLayout(cabecera);

    _lista->setObjectName(QStringLiteral("iaMensajes"));
    _lista->setFrameShape(QFrame::NoFrame);
    _lista->setWidgetResizable(true);
    _lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *contenido = new QWidget;
    _columnaMensajes = new QVBoxLayout(contenido);
    _columnaMensajes->setContentsMargins(0, 0, 0, 0);
    _columnaMensajes->setSpacing(8);
    _columnaMensajes->addStretch(1);
    _lista->setWidget(contenido);
    columna->addWidget(_lista, 1);

    connect(&_estado, &PcDashboardPageState::cambio, this, &IaFloatingSurface::refrescar);
    refrescar();
}

bool IaFloatingSurface::panelAbierto() const {
    return _estado.chatIaFlotanteAbierto && !_estado.chatIaFlotanteMinimizado;
}

void IaFloatingSurface::colocar(bool compacto, const QSize &espacio) {
    _compacto = compacto;
    _espacio = espacio;
    refrescar();
}

void IaFloatingSurface::refrescar() {
    const int margen = _compacto ? 14 : 22;
    const bool abierto = panelAbierto();
    _lanzador->setVisible(!abierto);
    _panel->setVisible(abierto);
    QSize tamano;
    if (abierto) {
        reponerMensajes();
        tamano = QSize(std::clamp(_espacio.width() - 2 * margen, 1, 380),
                       std::clamp(_espacio.height() - 2 * margen, 1, 520));
        _panel->setGeometry(QRect(QPoint(0, 0), tamano));
    } else {
        const int lado = 60;
        tamano = QSize(lado, lado);
        _lanzador->setGeometry(QRect(QPoint(0, 0), tamano));
    }
    setGeometry(QRect(QPoint(std::max(0, _espacio.width() - margen - tamano.width()),
                             std::max(0, _espacio.height() - margen - tamano.height())),
                      tamano));
    raise();
}

void IaFloatingSurface::reponerMensajes() {
    const int total = static_cast<int>(_estado.mensajesChatIa.size());
    if (total < _mostrados) {
        while (_columnaMensajes->count() > 1) {
            QLayoutItem *item = _columnaMensajes->takeAt(0);
            delete item->widget();
            delete item;
        }
        _mostrados = 0;
    }
    for (int i = _mostrados; i < total; ++i) {
        const IaChatMessage &m = _estado.mensajesChatIa[static_cast<size_t>(i)];
        auto *texto = new EtiquetaRecortada(m.texto, 0);
        texto->setObjectName(QStringLiteral("iaMensaje"));
        texto->setEstilo(14, QFont::Normal);
        texto->setColor(QColor(m.esError ? paleta::rojo : paleta::textoOscuro));
        texto->setAlineacion(m.esUsuario ? Qt::AlignRight : Qt::AlignLeft);
        _columnaMensajes->insertWidget(_columnaMensajes->count() - 1, texto);
    }
    if (total > _mostrados) {
        _mostrados = total;
        QTimer::singleShot(0, _lista, [lista = _lista] {
            lista->verticalScrollBar()->setValue(lista->verticalScrollBar()->maximum());
        });
    }
}

IaFloatingSurface *_iaFloatingSurface(PcDashboardPageState &estado, bool compacto, const QSize &espacio,
                                      QWidget *parent) {
    auto *superficie = new IaFloatingSurface(estado, parent);
    superficie->colocar(compacto, espacio);
    return superficie;
}
