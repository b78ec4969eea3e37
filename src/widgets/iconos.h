#pragma once

// The program's icons, drawn from the icon font that ships inside the program
// (Material Icons, a resource of the GUI library), so every icon shows the
// same on any PC whatever fonts it has. Each takes the colour it is given.

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

// These classes appear below only as pointers, references or the return type of a declaration, so
// naming them is enough and users of the constants don't pull in the widget headers. Code that
// calls a method on one of them must include its header itself. `ponerEn` uses its button without
// a null test, so it must be given a real one; it sets both the icon and the icon size, since the
// button would otherwise show the pixmap at its style's own size.
class QAbstractButton;
// `fuente` returns this class by value. A declaration may do so with an incomplete type, but a
// caller of `fuente` needs the full QFont header to receive the result.
class QFont;
// `etiqueta` returns a new label. With a parent, Qt deletes it along with that parent; with the
// default null parent it belongs to the caller until a layout or another widget takes it.
class QLabel;
// `pintar` works on the caller's painter, which must already be active on a device. It neither
// begins nor ends painting, so several icons can be drawn in a row with one painter.
class QPainter;
// The box only positions the glyph and does not scale it: the size comes from `pixeles` alone. A
// 40 by 40 box with `pixeles` at 20 leaves the glyph centred with about 10 free on each side.
class QRectF;
class QWidget;

namespace iconos {

// One glyph of the icon font: the font's own name for it and its codepoint.
struct Icono {
    // Points to the string literal of the table row, which lives as long as the program. The
    // struct therefore owns nothing, copies as a pointer and a number, and can be passed by value
    // and kept in a constant. An entry built elsewhere must also point to text that outlives it.
    // The name takes no part in drawing or in comparison: changing it alters no glyph, while a
    // wrong `codigo` shows another glyph even if the name is right.
    const char *nombre;
    // One whole Unicode code point, not a UTF-16 unit. The values in the table run from 0xE001 to
    // 0xF23A, inside Unicode's private use area (0xE000 to 0xF8FF), where a code has no standard
    // meaning and each font assigns its own glyph. That is why an icon's text is meaningful only
    // together with the icon font: in another font the same code shows a different glyph or a
    // missing-character box.
    char32_t codigo;

    // The explicit length of 1 is required: `codigo` is a single value with no terminating zero
    // after it, and without a length `fromUcs4` would read on through memory looking for one. For
    // `candado` the result is a string holding the one unit 0xE897. A code above 0xFFFF would work
    // as well but give two UTF-16 units, so the string's size should not be taken as the number of
    // icons. The string carries no font, so whoever shows it has to set `fuente` on the label or
    // painter too, as `etiqueta` and `pintar` do.
    QString texto() const { return QString::fromUcs4(&codigo, 1); }
    friend constexpr bool operator==(const Icono &a, const Icono &b) { return a.codigo == b.codigo; }
};

// Every icon of the program: name in the code, name in the font, codepoint.
#define BOTICEL_ICONOS(X)                                                                                              \
    X(inicio, "home", 0xE88A)                                                                                          \
    X(ventas, "point_of_sale", 0xF17E)                                                                                 \
    X(inventario, "inventory_2", 0xE1A1)                                                                               \
    X(compras, "shopping_cart_checkout", 0xEB88)                                                                       \
    X(clientes, "groups", 0xF233)                                                                                      \
    X(proveedores, "local_shipping", 0xE558)                                                                           \
    X(reportes, "bar_chart", 0xE26B)                                                                                   \
    X(catalogo, "verified_user", 0xE8E8)                                                                               \
    X(multisucursal, "account_tree", 0xE97A)                                                                           \
    X(configuracion, "settings", 0xE8B8)                                                                               \
    X(farmacia, "local_pharmacy", 0xE550)                                                                              \
    X(servidorOnline, "cloud_done", 0xE2BF)                                                                            \
    X(servidorOffline, "cloud_off", 0xE2C1)                                                                            \
    X(bajar, "keyboard_arrow_down", 0xE313)                                                                            \
    X(buscar, "search", 0xE8B6)                                                                                        \
    X(limpiar, "close", 0xE5CD)                                                                                        \
    X(campana, "notifications", 0xE7F4)                                                                                \
    X(salir, "logout", 0xE9BA)                                                                                         \
    X(actualizar, "refresh", 0xE5D5)                                                                                   \
    X(camara, "photo_camera", 0xE412)                                                                                  \
    X(advertencia, "warning", 0xE002)                                                                                  \
    X(destello, "auto_awesome", 0xE65F)                                                                                \
    X(persona, "person", 0xE7FD)                                                                                       \
    X(medicamento, "medication", 0xF033)                                                                               \
    X(imagenRota, "broken_image", 0xE3AD)                                                                              \
    X(carrito, "shopping_cart", 0xE8CC)                                                                                \
    X(efectivo, "payments", 0xEF63)                                                                                    \
    X(tarjetaPago, "credit_card", 0xE870)                                                                              \
    X(pagoMixto, "call_split", 0xE0B6)                                                                                 \
    X(borrar, "delete", 0xE872)                                                                                        \
    X(cancelar, "cancel", 0xE5C9)                                                                                      \
    X(busquedaVacia, "search_off", 0xEA76)                                                                             \
    X(candado, "lock", 0xE897)                                                                                         \
    X(tienda, "store", 0xE8D1)                                                                                         \
    X(agregar, "add", 0xE145)                                                                                          \
    X(telefono, "phone", 0xE0CD)                                                                                       \
    X(ubicacion, "place", 0xE55F)                                                                                      \
    X(miUbicacion, "my_location", 0xE55C)                                                                              \
    X(pinUbicacion, "location_on", 0xE0C8)                                                                             \
    X(sinUbicacion, "location_off", 0xE0C7)                                                                            \
    X(mapa, "map", 0xE55B)                                                                                             \
    X(cercaDeMi, "near_me", 0xE569)                                                                                    \
    X(nuevaSucursal, "add_business", 0xE729)                                                                           \
    X(editar, "edit", 0xE3C9)                                                                                          \
    X(bloquear, "block", 0xE14B)                                                                                       \
    X(estrella, "star", 0xE838)                                                                                        \
    X(inventarioSucursal, "inventory", 0xE179)                                                                         \
    X(credencial, "badge", 0xEA67)                                                                                     \
    X(notas, "edit_note", 0xE745)                                                                                      \
    X(guardar, "save", 0xE161)                                                                                         \
    X(confirmar, "check", 0xE5CA)                                                                                      \
    X(volver, "arrow_back", 0xE5C4)                                                                                    \
    X(informacion, "info", 0xE88E)                                                                                     \
    X(minimizar, "remove", 0xE15B)                                                                                     \
    X(correo, "mail", 0xE158)                                                                                          \
    X(verClave, "visibility", 0xE8F4)                                                                                  \
    X(ocultarClave, "visibility_off", 0xE8F5)                                                                          \
    X(escritorio, "desktop_windows", 0xE30C)                                                                           \
    X(sincronizar, "sync", 0xE627)                                                                                     \
    X(subirNube, "cloud_upload", 0xE2C3)                                                                               \
    X(sinRed, "wifi_off", 0xE648)                                                                                      \
    X(soporte, "support_agent", 0xF0E2)                                                                                \
    X(premio, "workspace_premium", 0xE7AF)                                                                             \
    X(siguiente, "chevron_right", 0xE5CC)                                                                              \
    X(anterior, "chevron_left", 0xE5CB)                                                                                \
    X(pin, "pin", 0xF045)                                                                                              \
    X(entrar, "login", 0xEA77)                                                                                         \
    X(opciones, "more_vert", 0xE5D4)                                                                                   \
    X(imprimir, "print", 0xE8AD)                                                                                       \
    X(actualizacion, "update", 0xE923)                                                                                 \
    X(candadoReloj, "lock_clock", 0xEF57)                                                                              \
    X(pdf, "picture_as_pdf", 0xE415)                                                                                   \
    X(grafica, "insert_chart", 0xE24B)                                                                                 \
    X(recibo, "receipt", 0xE8B0)                                                                                       \
    X(devolucion, "assignment_return", 0xE860)                                                                         \
    X(storefront, "storefront", 0xEA12)                                                                                \
    X(agregarTarea, "add_task", 0xF23A)                                                                                \
    X(intercambio, "swap_horiz", 0xE8D4)                                                                               \
    X(compararFlechas, "compare_arrows", 0xE915)                                                                       \
    X(graficaAuto, "auto_graph", 0xE4FB)                                                                               \
    X(salida, "call_made", 0xE0B2)                                                                                     \
    X(numeros, "numbers", 0xEAC7)                                                                                      \
    X(prioridad, "priority_high", 0xE645)                                                                              \
    X(enviar, "send", 0xE163)                                                                                          \
    X(chat, "chat", 0xE0B7)                                                                                              \
    X(aprobado, "check_circle", 0xE86C)                                                                                \
    X(calendario, "calendar_today", 0xE935)                                                                            \
    X(escaner, "qr_code_scanner", 0xF206)                                                                              \
    X(codigoInterno, "qr_code", 0xEF6B)                                                                                \
    X(agregarCaja, "add_box", 0xE146)                                                                                  \
    X(imagen, "image", 0xE3F4)                                                                                         \
    X(buscarImagen, "image_search", 0xE43F)                                                                            \
    X(agregarImagen, "add_photo_alternate", 0xE43E)                                                                    \
    X(titulo, "title", 0xE264)                                                                                         \
    X(cortar, "content_cut", 0xE14E)                                                                                   \
    X(documento, "description", 0xE873)                                                                                \
    X(seguridad, "security", 0xE32A)                                                                                   \
    X(pendientes, "pending_actions", 0xF1BB)                                                                           \
    X(articulo, "article", 0xEF42)                                                                                     \
    X(listaRevision, "checklist", 0xE6B1)                                                                              \
    X(copiar, "content_copy", 0xE14D)                                                                                  \
    X(ajustes, "tune", 0xE429)                                                                                         \
    X(entradaLista, "playlist_add", 0xE03B)                                                                            \
    X(porcentaje, "percent", 0xEB58)                                                                                   \
    X(temporizador, "timer", 0xE425)                                                                                   \
    X(historial, "history", 0xE889)                                                                                    \
    X(dinero, "attach_money", 0xE227)                                                                                  \
    X(reloj, "schedule", 0xE8B5)                                                                                       \
    X(escudo, "shield", 0xE9E0)                                                                                        \
    X(descuento, "local_offer", 0xE54E)                                                                                \
    X(rotulo, "label", 0xE892)                                                                                         \
    X(personas, "people", 0xE7FB)                                                                                      \
    X(respaldo, "backup", 0xE864)                                                                                      \
    X(verificado, "verified", 0xEF76)                                                                                  \
    X(novedad, "new_releases", 0xE031)                                                                                 \
    X(descargar, "download", 0xF090)                                                                                   \
    X(errorContorno, "error_outline", 0xE001)                                                                          \
    X(escudoAdmin, "admin_panel_settings", 0xEF3D)                                                                     \
    X(interruptorOn, "toggle_on", 0xE9F6)                                                                              \
    X(interruptorOff, "toggle_off", 0xE9F5)                                                                            \
    X(candadoAbierto, "lock_open", 0xE898)                                                                             \
    X(personaPin, "person_pin", 0xE55A)                                                                                \
    X(agregarPersona, "person_add", 0xE7FE)                                                                            \
    X(cartera, "account_balance_wallet", 0xE850)                                                                       \
    X(reciboLargo, "receipt_long", 0xEF6E)                                                                             \
    X(bandejaEntrada, "move_to_inbox", 0xE168)                                                                         \
    X(cuenta, "account_circle", 0xE853)                                                                                \
    X(categoria, "category", 0xE574)                                                                                   \
    X(sol, "wb_sunny", 0xE430)                                                                                         \
    X(noche, "nights_stay", 0xEA46)                                                                                    \
    X(ciudad, "location_city", 0xE7F1)

// Turns one table row into one constant: the row of `reloj` becomes `inline constexpr Icono
// reloj{"schedule", 0xE8B5};`. The braces fill the members in declaration order, so the order of
// `nombre` and `codigo` in the struct has to match the last two columns. `inline` makes every
// source file that includes this header share a single object per icon instead of having its own
// copy. The semicolon belongs to the macro because the rows of the table have no separator between
// them.
#define BOTICEL_ICONO_CONSTANTE(constante, ligadura, codigo) inline constexpr Icono constante{ligadura, codigo};
BOTICEL_ICONOS(BOTICEL_ICONO_CONSTANTE)
#undef BOTICEL_ICONO_CONSTANTE

// Every icon above, in that order.
const QList<Icono> &todos();

// The resource path of the shipped font.
inline constexpr const char *rutaFuente = ":/assets/fonts/MaterialIcons-Regular.ttf";

// Loads the shipped font into the application once (later calls only answer)
// and gives the family its icons are drawn in. Needs the application object.
QString familia();
// The icon font at `pixeles`, never standing in another font for a glyph.
QFont fuente(int pixeles);

// A label showing `icono` at `pixeles` in `color` (its WindowText).
QLabel *etiqueta(Icono icono, const QColor &color, int pixeles, QWidget *parent = nullptr);
// `icono` for what takes a QIcon (buttons, text-field actions).
QIcon qicon(Icono icono, const QColor &color, int pixeles = 18);
// The eye of a password field: open, or crossed out while the text is hidden.
QIcon ojo(const QColor &color, bool tachado, int pixeles = 18);
// Draws `icono` centred in `caja`.
void pintar(QPainter &pintor, const QRectF &caja, Icono icono, const QColor &color, int pixeles);
// Shows `icono` on `boton` at `pixeles`.
void ponerEn(QAbstractButton *boton, Icono icono, const QColor &color, int pixeles);

} // namespace iconos
