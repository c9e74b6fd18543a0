// The clipboard test: puts a one-time password on the clipboard with the program's own copy
// service (CopyService::copySecretToClipboard), lets another process (clipboard_probe.exe, the
// first argument) list the clipboard with EnumClipboardFormats and GetClipboardFormatNameW, and
// checks what that process saw: the text, and the three formats that keep it out of clipboard
// history, the cloud clipboard and clipboard monitors under exactly the names Windows looks for,
// the two "Can..." formats holding a DWORD 0. Exits 0 when all hold. Never shipped.

#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QTimer>

#include <cstdio>

#include "shell/services/copy_service.h"

namespace {

struct Seen {
  QString size;
  QString hex;
};

// NUMBER \t NAME \t SIZE \t HEX per line; formats without a name are keyed by their number.
QHash<QString, Seen> parse(const QString& listing) {
  QHash<QString, Seen> formats;
  for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.trimmed().split(QLatin1Char('\t'));
    if (fields.size() < 2) continue;
    const QString key = fields[1].isEmpty() ? QStringLiteral("#") + fields[0] : fields[1];
    formats.insert(key, {fields.value(2), fields.value(3)});
  }
  return formats;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: clipboard_check PROBE.exe\n");
    return 2;
  }
  quelmor::CopyService().copySecretToClipboard(QStringLiteral("12345678"));

  // The probe's reads are answered by this process (the data is rendered when asked for), so the
  // event loop must run while it works.
  QProcess probe;
  QObject::connect(&probe, &QProcess::finished, &app, &QCoreApplication::quit);
  QObject::connect(&probe, &QProcess::errorOccurred, &app, &QCoreApplication::quit);
  QTimer::singleShot(60000, &app, &QCoreApplication::quit);
  probe.start(QString::fromLocal8Bit(argv[1]), {});
  app.exec();
  if (probe.state() != QProcess::NotRunning || probe.exitStatus() != QProcess::NormalExit ||
      probe.exitCode() != 0) {
    std::fprintf(stderr, "the probe did not finish: %s\n%s\n", qPrintable(probe.errorString()),
                 probe.readAllStandardError().constData());
    return 1;
  }
  const QString listing = QString::fromUtf8(probe.readAllStandardOutput());
  std::printf("What another process finds on the clipboard:\n%s\n", qPrintable(listing));

  const QHash<QString, Seen> formats = parse(listing);
  int failures = 0;
  const auto expect = [&failures](bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
  };
  // CF_UNICODETEXT (13): "12345678" in UTF-16LE with its terminating zero.
  expect(formats.value(QStringLiteral("#13"))
             .hex.startsWith(QStringLiteral("31003200330034003500360037003800"
                                            "0000")),
         "the text is the one-time password");
  expect(formats.contains(QStringLiteral("ExcludeClipboardContentFromMonitorProcessing")),
         "ExcludeClipboardContentFromMonitorProcessing is offered under its Windows name");
  for (const char* name : {"CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"}) {
    const Seen seen = formats.value(QString::fromLatin1(name), {QStringLiteral("missing"), {}});
    const QByteArray what = QByteArray(name) + " holds a DWORD 0 (size " + seen.size.toLatin1() +
                            ", bytes " + seen.hex.toLatin1() + ")";
    expect(seen.size == QLatin1String("4") && seen.hex == QLatin1String("00000000"),
           what.constData());
  }
  expect(!listing.contains(QLatin1String("x-qt-windows-mime")),
         "no format carries Qt's own spelling of a Windows format name");
  return failures == 0 ? 0 : 1;
}
