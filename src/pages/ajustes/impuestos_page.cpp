/*
 * Builds the tax form and maps it to and from the "impuestos" settings module. Most values live in
 * their controls, but the category list lives in _categorias, and the rows on screen are drawn
 * from it by pintarCategorias. Each row's switch writes straight back into that list, so toJson
 * can send it without asking the rows. aplicar replaces the list when the stored module brings a
 * usable one and then redraws the rows, which must happen together because a row knows its
 * category by position.
 */
#include "pages/ajustes/impuestos_page.h"

#include "pages/ajustes/piezas_ajustes.h"
#include "services/ajustes/modulo_ajustes.h"
#include "widgets/paleta.h"
#include "widgets/zq_formal_ui.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

namespace ajustes {

namespace {

// Serves as the field's first text, as the fallback for a module without a tax name, and as the
// name toJson sends when the field is blank.
const QString kIva = QStringLiteral("IVA");

// A percent sign in blue for a taxed category, a check mark in green for an
// exempt one.
void pintarInsignia(QLabel *insignia, bool gravado) {
    const QColor tinta(gravado ? paleta::azul : paleta::verde);
    insignia->setPixmap(iconos::qicon(gravado ? iconos::porcentaje : iconos::confirmar, tinta, 20).pixmap(20, 20));
    // The colour is written with its alpha part, because the plain name would drop it and give a
    // solid background. A radius of 20 on the 40 by 40 badge makes a circle.
    insignia->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;")
                                .arg(paleta::conOpacidad(tinta, 0.12).name(QColor::HexArgb)));
    insignia->setProperty("gravado", gravado);
}

// Builds one category row; it has no parent until the caller adds it to a layout. `alCambiar`
// receives the new state each time the switch is toggled. A category without a readable "gravado"
// is drawn as exempt, the same fallback _categoriasDesde uses.
QWidget *filaCategoria(const Json &categoria, std::function<void(bool)> alCambiar) {
    const bool gravado = banderaImpuestos(json::campo(categoria, "gravado"), false);
    const QString nombre = json::textoDe(json::campo(categoria, "categoria"));
    auto *fila = new QFrame;
    fila->setObjectName(QStringLiteral("categoriaImpuesto"));
    auto *l = new QHBoxLayout(fila);
    l->setContentsMargins(0, 6, 0, 6);
    l->setSpacing(12);
    auto *insignia = new QLabel(fila);
    insignia->setObjectName(QStringLiteral("insigniaCategoria"));
    insignia->setFixedSize(40, 40);
    insignia->setAlignment(Qt::AlignCenter);
    pintarInsignia(insignia, gravado);
    l->addWidget(insignia);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto *titulo = new QLabel(nombre, fila);
    titulo->setTextFormat(Qt::PlainText);
    titulo->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(QColor(paleta::textoOscuro).name()));
    auto *descripcion = new QLabel(json::textoDe(json::campo(categoria, "descripcion")), fila);
    descripcion->setTextFormat(Qt::PlainText);
    descripcion->setWordWrap(true);
    descripcion->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QColor(paleta::textoGris).name()));
    textos->addWidget(titulo);
    textos->addWidget(descripcion);
    l->addLayout(textos, 1);
    auto *interruptor = new QCheckBox(fila);
    interruptor->setObjectName(QStringLiteral("interruptor"));
    interruptor->setAccessibleName(nombre);
    // Set before the signal is connected, so drawing the row does not report a change nobody made.
    interruptor->setChecked(gravado);
    // The row is the connection's context and the parent of the badge, so the captured pointer
    // stays valid for as long as the handler can run.
    QObject::connect(interruptor, &QCheckBox::toggled, fila, [insignia, alCambiar = std::move(alCambiar)](bool v) {
        pintarInsignia(insignia, v);
        alCambiar(v);
    });
    l->addWidget(interruptor);
    return fila;
}

} // namespace

// Returns a newly built list at each call, so the page can edit its copy freely. The third column
// is the taxed flag as text: "0" for the first row gives gravado false, and "1" in the others
// gives true. All of them start as active.
Json ImpuestosPage::categoriasPorDefecto() {
    static const char *const kFilas[][3] = {
        {"Productos farmacéuticos", "Productos generales de farmacia.", "0"},
        {"Material de curación", "Gasas, vendas, jeringas, agujas y material médico.", "1"},
        {"Cuidado personal", "Higiene, belleza, cuidado de piel y productos similares.", "1"},
        {"Salud sexual", "Productos de planificación y salud sexual.", "1"},
        {"Bebé y maternidad", "Pañales, fórmulas, accesorios y cuidado infantil.", "1"},
        {"Material medico", "Jeringas, agujas, guantes, termometros y equipo medico.", "1"},
        {"Botiquin y primeros auxilios", "Insumos de primeros auxilios y botiquin.", "1"},
        {"Higiene", "Productos de higiene personal y sanitaria.", "1"},
        {"Dermocosmetica", "Cuidado facial, piel, protector solar y cosmetica dermatologica.", "1"},
        {"Suplementos y vitaminas", "Vitaminas, suplementos y productos nutricionales.", "1"},
        {"Ortopedia", "Fajas, rodilleras, bastones y productos ortopedicos.", "1"},
        {"Bebidas", "Agua, refrescos, jugos y bebidas de mostrador.", "1"},
        {"Alimentos y snacks", "Galletas, dulces, botanas y alimentos de mostrador.", "1"},
        {"Abarrotes", "Productos de conveniencia y abarrotes.", "1"},
        {"Baterias y accesorios", "Pilas, baterias, cargadores y accesorios pequenos.", "1"},
        {"Papeleria", "Articulos basicos de papeleria.", "1"},
        {"Limpieza del hogar", "Productos de limpieza y desinfeccion del hogar.", "1"},
        {"Servicios", "Servicios adicionales de farmacia.", "1"},
    };
    Json lista = Json::array();
    for (const auto &f : kFilas)
        lista.push_back(
            Json{{"categoria", f[0]}, {"descripcion", f[1]}, {"gravado", f[2][0] == '1'}, {"activo", true}});
    return lista;
}

// Turns a stored value into a clean category list. A value that is not an array gives nullopt,
// which tells aplicar to keep the current list, while an empty array gives an empty list and so
// removes every row. Entries are rebuilt with four keys, so other keys they carried are not kept.
std::optional<Json> ImpuestosPage::_categoriasDesde(const Json &valor) {
    if (!valor.is_array())
        return std::nullopt;
    Json lista = Json::array();
    for (const Json &e : valor) {
        // An entry of the wrong type rejects the whole list by throwing, unlike a blank name,
        // which only skips that entry.
        if (!e.is_object())
            throw std::runtime_error("una categoria no es un mapa");
        const QString nombre = textoCampo(json::campo(e, "categoria"));
        // The trimmed name is used only for this test; the name is stored with its spaces as it
        // came.
        if (nombre.trimmed().isEmpty())
            continue;
        // The fallbacks differ: without the flags a category counts as exempt but active.
        lista.push_back(Json{{"categoria", nombre},
                             {"descripcion", textoCampo(json::campo(e, "descripcion"))},
                             {"gravado", banderaImpuestos(json::campo(e, "gravado"), false)},
                             {"activo", banderaImpuestos(json::campo(e, "activo"), true)}});
    }
    return lista;
}

ImpuestosPage::ImpuestosPage(QWidget *parent)
    : PaginaModulo(OpcionesPagina{.titulo = QStringLiteral("Impuestos"),
                                  .modulo = QStringLiteral("impuestos"),
                                  .textoGuardar = QStringLiteral("Guardar configuración"),
                                  .ayudaActualizar = QStringLiteral("Actualizar"),
                                  .avisoOffline = true,
                                  .registrarFalloCarga = true,
                                  .offlineTrasFallo = true,
                                  .indicadorAlGuardar = true},
                   parent),
      _categorias(categoriasPorDefecto()) {
    _aplicar = new SwitchFormal(true, iconos::porcentaje, QStringLiteral("Aplicar impuestos"),
                                QStringLiteral("Activa el cálculo de IVA/impuestos en ventas."));
    _nombre = new CampoFormal(QStringLiteral("Nombre del impuesto"), iconos::rotulo, kIva);
    _porcentaje = new CampoFormal(QStringLiteral("Porcentaje general"), iconos::porcentaje, QStringLiteral("16"));
    _preciosIncluyen = new SwitchFormal(false, iconos::dinero, QStringLiteral("Precios incluyen impuesto"),
                                        QStringLiteral("El precio de venta ya trae el impuesto incluido."));
    _exentos = new SwitchFormal(true, iconos::medicamento, QStringLiteral("Productos exentos por defecto"),
                                QStringLiteral("Los productos se consideran exentos si no se indica lo contrario."));
    _mostrarTicket = new SwitchFormal(true, iconos::recibo, QStringLiteral("Mostrar impuesto en ticket"),
                                      QStringLiteral("Imprime subtotal, impuesto y total en el ticket."));
    _nota = new CampoFormal(QStringLiteral("Nota interna"), iconos::notas, QString(), 3);
    // The name and percentage depend on this switch, so each change has to pass through
    // refrescarVista.
    connect(_aplicar, &SwitchFormal::cambiado, this, [this] { refrescarVista(); });

    auto *tarjetaCategorias = new FormalCard({});
    tarjetaCategorias->setObjectName(QStringLiteral("categoriasImpuestos"));
    // pintarCategorias fills this layout, so it must be set before the first call. _categorias
    // already holds the default list from the initialiser, and the rows show it until a module is
    // applied.
    _filasCategorias = tarjetaCategorias->columna();
    pintarCategorias();

    iniciar(
        {new ZQSectionTitle(QStringLiteral("Configuración fiscal"),
                            QStringLiteral("Define si los precios incluyen impuesto y cómo se mostrará en ticket.")),
         new FormalCard({_aplicar, _nombre, _porcentaje}),
         new ZQSectionTitle(QStringLiteral("Reglas de venta"),
                            QStringLiteral("Estas opciones afectan cómo se calculan e imprimen los tickets.")),
         new FormalCard({_preciosIncluyen, FormalCard::divisor(), _exentos, FormalCard::divisor(), _mostrarTicket}),
         new ZQSectionTitle(QStringLiteral("Categorías gravadas"),
                            QStringLiteral("Activa el switch si esa categoría debe calcular impuesto.")),
         tarjetaCategorias,
         new ZQSectionTitle(QStringLiteral("Notas internas"),
                            QStringLiteral("Notas visibles solo para configuración administrativa.")),
         new FormalCard({_nota})});
    refrescarVista();
}

// Builds the module from the controls and the category list. The fallbacks cover text that revisar
// would refuse: a blank name becomes IVA and an unreadable percentage becomes 16.
Json ImpuestosPage::toJson() const {
    const QString nombre = _nombre->texto().trimmed();
    return Json{{"aplicar_impuestos", _aplicar->valor()},
                {"nombre_impuesto", nombre.isEmpty() ? kIva : nombre},
                {"porcentaje_general", decimalDeTexto(_porcentaje->texto()).value_or(16.0)},
                {"precios_incluyen_impuesto", _preciosIncluyen->valor()},
                {"medicamentos_exentos_por_defecto", _exentos->valor()},
                {"mostrar_impuesto_ticket", _mostrarTicket->valor()},
                {"nota_interna", _nota->texto().trimmed()},
                {"categorias", _categorias}};
}

// Fills the form from a stored module. Each fallback equals the control's starting value, so a
// module without keys shows the same settings as a new page.
void ImpuestosPage::aplicar(const Json &datos) {
    auto b = [&datos](const char *clave, bool respaldo) {
        return banderaImpuestos(json::campo(datos, clave), respaldo);
    };
    _aplicar->setValor(b("aplicar_impuestos", true));
    _preciosIncluyen->setValor(b("precios_incluyen_impuesto", false));
    _exentos->setValor(b("medicamentos_exentos_por_defecto", true));
    _mostrarTicket->setValor(b("mostrar_impuesto_ticket", true));
    _nombre->setTexto(textoCampo(json::campo(datos, "nombre_impuesto"), kIva));
    // Shown with two decimals: 16 becomes "16.00" and 10.666 becomes "10.67". Because toJson reads
    // the field's text, the rounded figure is the one sent at the next save.
    _porcentaje->setTexto(QString::number(decimalImpuestos(json::campo(datos, "porcentaje_general"), 16), 'f', 2));
    _nota->setTexto(textoCampo(json::campo(datos, "nota_interna")));
    // Without a usable list the current categories stay, and their rows need no redrawing. The new
    // list is complete before it is moved in, so if _categoriasDesde throws, _categorias is still
    // the old one.
    if (std::optional<Json> categorias = _categoriasDesde(json::campo(datos, "categorias"))) {
        _categorias = std::move(*categorias);
        pintarCategorias();
    }
}

// Returns the first problem found, or an empty string when the name and percentage are acceptable.
// The name and range are checked even when taxes are switched off and the two fields are disabled.
QString ImpuestosPage::revisar() const {
    if (_nombre->texto().trimmed().isEmpty())
        return QStringLiteral("Escribe el nombre del impuesto, por ejemplo IVA.");
    // Unreadable text becomes -1 and so fails the range test, where toJson would have turned it
    // into 16. Both ends are allowed: 0 and 100 pass, 100.5 does not.
    const double porcentaje = decimalDeTexto(_porcentaje->texto()).value_or(-1);
    if (porcentaje < 0 || porcentaje > 100)
        return QStringLiteral("El porcentaje debe estar entre 0 y 100.");
    return QString();
}

// Only the name and the percentage follow the main switch; the sale rules, the categories and the
// note stay editable while taxes are off.
void ImpuestosPage::refrescarVista() {
    _nombre->setEnabled(_aplicar->valor());
    _porcentaje->setEnabled(_aplicar->valor());
}

// Rebuilds every row from _categorias. Call it whenever the list is replaced, but not from a row's
// own switch: it deletes the rows at once, including the one whose signal would still be running.
void ImpuestosPage::pintarCategorias() {
    // takeAt only detaches the layout item, so the widget and the item are each deleted here;
    // otherwise the old rows would stay on the card under the new ones. It returns null once the
    // layout is empty, which ends the loop.
    while (QLayoutItem *item = _filasCategorias->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The row's handler captures the position and not a reference to the entry, because aplicar
    // moves a whole new list into _categorias and a reference would dangle.
    for (std::size_t i = 0; i < _categorias.size(); ++i)
        _filasCategorias->addWidget(filaCategoria(_categorias[i], [this, i](bool gravado) {
            // Covers a list that has become shorter than when the row was drawn: a row made for
            // index 5 does nothing if only three categories remain.
            if (i < _categorias.size())
                _categorias[i]["gravado"] = gravado;
        }));
}

} // namespace ajustes
