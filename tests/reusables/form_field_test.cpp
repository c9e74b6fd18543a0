// The shared text field: typed and pasted text filtered, enabled, masked, complete, its label while
// empty; and dismissing the keyboard takes the focus from fields.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "control_window.h"
#include "reusables/brand.h"
#include "reusables/constants.h"
#include "reusables/error_dialog.h"
#include "reusables/error_sign.h"
#include "reusables/media_size.h"
#include "reusables/progress_overlay.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "shell/services/copy_service.h"
#include "shell_test_support.h"

using namespace quelmor;
using quelmor::test::ControlWindow;
using quelmor::test::paste;
using quelmor::test::pixelAt;

// Qt Test runs the private slots one after another and takes the rows for a test from the slot of
// the same name ending in _data. Fields are created with plain new because their parent widget in
// the test's window deletes them.
class FormFieldTest : public QObject {
  Q_OBJECT

 private slots:
  // The typed text goes in first and the pasted text follows at the cursor, so the expected text
  // is both joined after filtering: "9" and then "87\n65\r\n" give "98765".
  void fieldFiltersTypedAndPastedText_data() {
    QTest::addColumn<bool>("digitsOnly");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("digits: letters typed") << true << "1a2b3"
                                           << ""
                                           << "123";
    // A paste with unwanted characters is not refused as a whole: the letters, the hyphen and the
    // space drop out and the digits stay.
    QTest::newRow("digits: letters pasted") << true << ""
                                            << "12ab-34 5"
                                            << "12345";
    QTest::newRow("digits: line breaks pasted") << true << "9"
                                                << "87\n65\r\n"
                                                << "98765";
    // Line breaks are removed, not turned into spaces, even in a field that takes free text.
    QTest::newRow("text: line breaks pasted") << false << ""
                                              << "Hello\nWorld\r\n!"
                                              << "HelloWorld!";
    QTest::newRow("text: anything else kept") << false << "Ab 1-"
                                              << "é?"
                                              << "Ab 1-é?";
  }

  void fieldFiltersTypedAndPastedText() {
    QFETCH(bool, digitsOnly);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    ControlWindow window;
    QStringList changes;
    // The config values are, in order: label, enabled, keyboard type, digits only, masked, the
    // callback for changes and the callback for completion.
    auto* field = new ReusableTextFormField(
        TextFieldConfig{"Label",
                        std::nullopt,
                        std::nullopt,
                        digitsOnly,
                        false,
                        [&changes](const QString& text) { changes << text; },
                        {}},
        &window.widget);
    window.column->addWidget(field);
    window.show();
    field->setFocus();
    QTest::keyClicks(field, typed);
    // Rows without pasted text skip this step, so they test typing alone.
    if (!pasted.isEmpty()) paste(field, pasted);
    QCOMPARE(field->text(), expected);
    // The cursor has to follow the filtered text: after pasting "12ab-34 5" it stands at 5, not at
    // 9, the length of what was pasted.
    QCOMPARE(field->cursorPosition(), expected.size());
    // On change ran with every new text, and never for an edit that was refused entirely.
    QVERIFY(!changes.isEmpty());
    QCOMPARE(changes.last(), expected);
    // Two equal neighbours would mean that the callback ran although the text stayed the same.
    // Typing "1a2b3" should report 1, 12 and 123, with nothing for a and b.
    for (int i = 1; i < changes.size(); ++i) QVERIFY(changes[i] != changes[i - 1]);
  }

  void fieldEnabledMaskingAndComplete() {
    ControlWindow window;
    int completes = 0;
    auto* pin = new ReusableTextFormField(TextFieldConfig{"Enter your PIN",
                                                          std::nullopt,
                                                          KeyboardType::phone,
                                                          true,
                                                          true,
                                                          {},
                                                          [&completes] { ++completes; }},
                                          &window.widget);
    // The second value, false, disables this field, while the PIN field above leaves it absent.
    auto* serial = new ReusableTextFormField(
        TextFieldConfig{"Enter your Serial Number", false, std::nullopt, false, false, {}, {}},
        &window.widget);
    // Being disabled stops the user's input, not text set from code.
    serial->setText("1234567890");
    window.column->addWidget(pin);
    window.column->addWidget(serial);
    window.show();

    QVERIFY(pin->isEnabled());  // enabled absent: accepts input
    QCOMPARE(pin->echoMode(), QLineEdit::Password);
    QCOMPARE(pin->keyboardType(), KeyboardType::phone);
    // No keyboard type was given for this field, so name is what a free-text field falls back to.
    QCOMPARE(serial->keyboardType(), KeyboardType::name);
    pin->setFocus();
    QTest::keyClicks(pin, "4321");
    QCOMPARE(pin->text(), QStringLiteral("4321"));
    // displayText() is what the field paints, so it must hide the digits that text() still
    // returns.
    QVERIFY(pin->displayText() != pin->text());
    QTest::keyClick(pin, Qt::Key_Return);
    QCOMPARE(completes, 1);

    // Disabled: shows its text, takes neither focus nor input.
    QVERIFY(!serial->isEnabled());
    QCOMPARE(serial->focusPolicy(), Qt::NoFocus);
    // The NoFocus policy by itself keeps out Tab and clicks but not a direct call; setFocus() has
    // no effect here because the widget is disabled.
    serial->setFocus();
    QVERIFY(!serial->hasFocus());
    QTest::keyClicks(serial, "99");
    QCOMPARE(serial->text(), QStringLiteral("1234567890"));
    QCOMPARE(serial->displayText(), QStringLiteral("1234567890"));
  }

  // Compares pictures of the field, because text() stays empty whether or not the label is
  // painted.
  void fieldShowsItsLabelOnlyWhileEmpty() {
    ControlWindow window;
    auto* field = new ReusableTextFormField(
        TextFieldConfig{"Activation Code", {}, {}, true, false, {}, {}}, &window.widget);
    window.column->addWidget(field);
    window.show();
    const QImage empty = field->grab().toImage();
    field->setText("1");
    const QImage filled = field->grab().toImage();
    field->clear();
    const QImage emptyAgain = field->grab().toImage();
    QCOMPARE(field->label(), QStringLiteral("Activation Code"));
    QVERIFY(empty != filled);
    // Equal pictures show that the label comes back after clearing and that the edit leaves no
    // other trace.
    QCOMPARE(empty, emptyAgain);
  }

  void dismissKeyboardTakesFocusFromFields() {
    ControlWindow window;
    // The field sits inside a screen that can hold the focus itself, so the test can tell a
    // focused field from any other focused widget.
    auto* screen = new QWidget(&window.widget);
    screen->setFocusPolicy(Qt::StrongFocus);
    auto* field =
        new ReusableTextFormField(TextFieldConfig{"PIN", {}, {}, true, true, {}, {}}, screen);
    window.column->addWidget(screen);
    window.show();

    // No field has the focus: nothing changes.
    screen->setFocus();
    Constants::kDismissKeyboard(screen);
    QVERIFY(screen->hasFocus());

    field->setFocus();
    QVERIFY(field->hasFocus());
    // The call is given the screen, not the field, and still has to take the focus from the field
    // inside it.
    Constants::kDismissKeyboard(screen);
    QVERIFY(!field->hasFocus());
    // The focus is dropped altogether, not handed to the screen or to another widget.
    QCOMPARE(QApplication::focusWidget(), nullptr);
  }
};

// The .moc file has to be included below because the Q_OBJECT class is defined in this .cpp file
// and not in a header.
QTEST_MAIN(FormFieldTest)
#include "form_field_test.moc"
