// The wheel over a drop-down, a spin box, a date field or a slider that has
// not the focus scrolls the page around it and leaves the value alone; with
// the focus (a click, Tab) the control takes it. A scroll bar keeps its wheel.

#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/rueda_con_foco.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDial>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A page taller than its window with `control` in its upper part.
struct Pagina {
    std::unique_ptr<QScrollArea> area = std::make_unique<QScrollArea>();
    QLineEdit *otro = nullptr;

    explicit Pagina(QWidget *control) {
        area->setWidgetResizable(true);
        auto *contenido = new QWidget;
        auto *columna = new QVBoxLayout(contenido);
        otro = new QLineEdit;
        columna->addWidget(otro);
        columna->addSpacing(200);
        columna->addWidget(control);
        columna->addSpacing(1200);
        area->setWidget(contenido);
        area->resize(360, 420);
        area->show();
    }
    QScrollBar *barra() const { return area->verticalScrollBar(); }
};

enum class Control { desplegable, desplegableEditable, entero, decimal, fecha, deslizador, perilla };

QWidget *crear(Control tipo) {
    switch (tipo) {
    case Control::desplegable:
    case Control::desplegableEditable: {
        auto *c = new QComboBox;
        c->setEditable(tipo == Control::desplegableEditable);
        c->addItems({"80mm", "58mm", "A4"});
        return c;
    }
    case Control::entero: {
        auto *s = new QSpinBox;
        s->setRange(0, 100);
        s->setValue(50);
        return s;
    }
    case Control::decimal: {
        auto *s = new QDoubleSpinBox;
        s->setRange(0, 100);
        s->setValue(50);
        return s;
    }
    case Control::fecha:
        return new QDateEdit(QDate(2026, 5, 10));
    case Control::deslizador: {
        auto *s = new QSlider(Qt::Horizontal);
        s->setRange(0, 100);
        s->setValue(50);
        return s;
    }
    case Control::perilla: {
        auto *d = new QDial;
        d->setRange(0, 100);
        d->setValue(50);
        return d;
    }
    }
    return nullptr;
}

// What the control shows as its value.
QString valor(const QWidget *w) {
    if (const auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    if (const auto *s = qobject_cast<const QAbstractSpinBox *>(w))
        return s->text();
    if (const auto *s = qobject_cast<const QAbstractSlider *>(w))
        return QString::number(s->value());
    return QString();
}

} // namespace

class TestRuedaConFoco final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { rueda::instalarRuedaConFoco(*qApp); }

    void controles_data() {
        QTest::addColumn<Control>("tipo");
        QTest::newRow("drop-down") << Control::desplegable;
        QTest::newRow("editable drop-down") << Control::desplegableEditable;
        QTest::newRow("spin box") << Control::entero;
        QTest::newRow("decimal spin box") << Control::decimal;
        QTest::newRow("date field") << Control::fecha;
        QTest::newRow("slider") << Control::deslizador;
        QTest::newRow("dial") << Control::perilla;
    }
    void controles() {
        QFETCH(Control, tipo);
        QWidget *control = crear(tipo);
        Pagina pagina(control);
        QVERIFY(QTest::qWaitForWindowExposed(pagina.area.get()));
        pagina.otro->setFocus();
        QVERIFY(pagina.barra()->maximum() > 0);
        const QString antes = valor(control);

        // Down, with the pointer passing over it: the page scrolls, the value stays.
        pruebagui::girarRueda(control, -1);
        QCOMPARE(valor(control), antes);
        QVERIFY(pagina.barra()->value() > 0);
        // Nor did the wheel hand it the focus for the next notch.
        QVERIFY(!control->hasFocus());
        const int desplazada = pagina.barra()->value();
        pruebagui::girarRueda(control, -1);
        QCOMPARE(valor(control), antes);
        QVERIFY(pagina.barra()->value() > desplazada);

        // Given the focus by the keyboard, it takes the wheel and the page holds.
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(control->hasFocus());
        const int quieta = pagina.barra()->value();
        pruebagui::girarRueda(control, -1);
        QVERIFY2(valor(control) != antes, qPrintable(valor(control)));
        QCOMPARE(pagina.barra()->value(), quieta);

        // A click gives it the focus as well.
        pagina.otro->setFocus();
        QVERIFY(!control->hasFocus());
        const QString tras = valor(control);
        pruebagui::girarRueda(control, 1);
        QCOMPARE(valor(control), tras);
        if (!qobject_cast<QComboBox *>(control)) { // a click opens the list of a drop-down
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
            QVERIFY(control->hasFocus());
            const QString trasClic = valor(control);
            pruebagui::girarRueda(control, 1);
            QVERIFY(valor(control) != trasClic);
        }
    }

    // A scroll bar is the page's own wheel; a plain field passes it on as before.
    void barraYCampo() {
        auto *campo = new QLineEdit;
        Pagina pagina(campo);
        QVERIFY(QTest::qWaitForWindowExposed(pagina.area.get()));
        pruebagui::girarRueda(campo, -1);
        QVERIFY(pagina.barra()->value() > 0);
        const int desplazada = pagina.barra()->value();
        pruebagui::girarRueda(pagina.barra(), -1);
        QVERIFY(pagina.barra()->value() > desplazada);
    }

};

BOTICEL_PRUEBA_MAIN(TestRuedaConFoco)
#include "test_rueda_con_foco.moc"
