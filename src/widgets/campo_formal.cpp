/*
 * Creates form controls that share one look and puts them under a label. linea() and area() return
 * controls without a parent, each with the common frame and a blue border while focused.
 * conEtiqueta() then wraps such a control in a column widget, which becomes its parent and is
 * itself left for the caller to place.
 */
#include "widgets/campo_formal.h"

#include "widgets/paleta.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace campoformal {

namespace {

// Bare declarations without a selector: linea() and area() each wrap them in their own type
// selector so that a :focus rule can follow.
const QString kEstiloCampo =
    QStringLiteral("background:#FFFFFF; border:1px solid #E2E8F0; border-radius:10px; padding:6px;"
                   "selection-background-color:#BFDBFE;");

} // namespace

QWidget *conEtiqueta(const QString &etiqueta, QWidget *control) {
    auto *caja = new QWidget;
    auto *columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    auto *titulo = new QLabel(etiqueta, caja);
    // Characters such as < in a label are shown as written instead of being read as markup.
    titulo->setTextFormat(Qt::PlainText);
    titulo->setStyleSheet(QStringLiteral("font-weight:600; color:#0F172A;"));
    titulo->setBuddy(control);
    columna->addWidget(titulo);
    // Adding the control to the layout makes `caja` its parent, so deleting the column deletes the
    // control.
    columna->addWidget(control);
    return caja;
}

QLineEdit *linea(const QString &pista, iconos::Icono icono, const QString &nombre, Qt::InputMethodHints teclado) {
    auto *campo = new QLineEdit;
    campo->setObjectName(nombre);
    campo->setPlaceholderText(pista);
    campo->setInputMethodHints(teclado);
    campo->addAction(iconos::qicon(icono, QColor(paleta::azul), 18), QLineEdit::LeadingPosition);
    campo->setStyleSheet(QStringLiteral("QLineEdit{") + kEstiloCampo +
                         QStringLiteral("} QLineEdit:focus{border:1px solid #2563EB;}"));
    return campo;
}

QPlainTextEdit *area(const QString &pista, int lineas, const QString &nombre) {
    auto *campo = new QPlainTextEdit;
    campo->setObjectName(nombre);
    campo->setPlaceholderText(pista);
    // Tab moves on to the next field of the form instead of inserting a tab character.
    campo->setTabChangesFocus(true);
    const int alto = QFontMetrics(campo->font()).lineSpacing() * lineas;
    // The 14 matches the padding of 6 and the border of 1 in the style, above and below. Three
    // lines at a spacing of 18 with a document margin of 4 give 54 + 8 + 14 = 76.
    campo->setFixedHeight(alto + 2 * static_cast<int>(campo->document()->documentMargin()) + 14);
    campo->setStyleSheet(QStringLiteral("QPlainTextEdit{") + kEstiloCampo +
                         QStringLiteral("} QPlainTextEdit:focus{border:1px solid #2563EB;}"));
    return campo;
}

} // namespace campoformal
