// Enrolment end to end through the real start-up and router, against the development bank: the
// landing screen, Get Started, activation with the serial number taken from the clipboard and
// registered on the bank's portal, PIN setup, and the login route on top; then the record store,
// read with quelmor-tool, holds the serial number, the activation code and the active state.

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include "application/main.h"
#include "client/activation/activate/activate_screen.h"
#include "client/activation/set_pin/set_pin_screen.h"
#include "client/entry_point/entry_point_screen.h"
#include "client/landing/landing_screen.h"
#include "enrolment_test_support.h"
#include "platform/folders.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "shell/routes/app_router.h"
#include "storage/protected_key_file.h"

using namespace quelmor;
using activate::ActivateScreen;
using setpin::SetPinScreen;

class EnrolmentEndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void enrolsThisPc() {
    test::EnrolmentBank bank;
    test::resetProcessState();
    test::TempHome home;
    StartupOptions options;
    options.assetRoot = bank.assetRoot();
    std::unique_ptr<AppWindow> window = quelmor::main(options);
    QTRY_VERIFY(window->isVisible());
    AppRouter& router = locator().get<AppRouter>();

    // The entry screen shows the landing screen in place.
    LandingScreen* landing = nullptr;
    QTRY_VERIFY((landing = window->findChild<LandingScreen*>()) && landing->isVisible());
    QTest::mouseClick(landing->getStartedButton(), Qt::LeftButton);
    QCOMPARE(router.stackNames(), (QStringList{"EntryPointRoute", "ActivateRoute"}));

    // Activation: the serial number from the clipboard, registered at the portal.
    auto* activate = qobject_cast<ActivateScreen*>(router.currentScreen());
    QVERIFY(activate);
    QTRY_COMPARE(QGuiApplication::clipboard()->text().size(), 10);
    const std::string serial = QGuiApplication::clipboard()->text().toStdString();
    QCOMPARE(activate->shownSerial().toStdString(), serial);
    const std::string code = bank.client().registerSerial(serial);
    QTest::keyClicks(activate->codeField(), QString::fromStdString(code));
    QTest::mouseClick(activate->nextButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(router.stackNames(), (QStringList{"EntryPointRoute", "SetPinRoute"}),
                              30000);

    // PIN setup.
    auto* setPin = qobject_cast<SetPinScreen*>(router.currentScreen());
    QVERIFY(setPin);
    QTest::keyClicks(setPin->newPinField(), "470815");
    QTest::keyClicks(setPin->confirmPinField(), "470815");
    QTest::mouseClick(setPin->confirmButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(router.stackNames(),
                              (QStringList{"EntryPointRoute", "SetPinRoute", "LoginRoute"}), 30000);
    QVERIFY(setPin->newPinField()->text().isEmpty());

    // The record store, as the engineers' tool reads it.
    const auto key = storage::platformSecureKeyStore()->read("key");
    QVERIFY(key);
    const auto dataFile =
        platform::platformDocumentsFolderProvider()->documentsFolder() / "user.box";
    QProcess tool;
    tool.start(QUELMOR_TOOL, {"box", "dump", "--key", QString::fromStdString(*key),
                              QString::fromStdString(dataFile.string())});
    QVERIFY(tool.waitForFinished(30000));
    const QString dump = QString::fromUtf8(tool.readAllStandardOutput());
    QVERIFY2(tool.exitCode() == 0, qPrintable(tool.readAllStandardError()));
    const auto records = nlohmann::json::parse(dump.toStdString()).at("records");
    QCOMPARE(records.size(), std::size_t(1));
    const auto& stored = records.at(0).at("value");
    QCOMPARE(stored.at("serialNumber").get<std::string>(), serial);
    QCOMPARE(stored.at("activationCode").get<std::string>(), code);
    QCOMPARE(stored.at("appState").get<std::string>(), std::string("active"));
    QVERIFY(!stored.at("model").get<std::string>().empty());
    window.reset();
    test::resetProcessState();
  }
};

QTEST_MAIN(EnrolmentEndToEndTest)
#include "enrolment_e2e_test.moc"
