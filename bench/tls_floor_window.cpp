// The memory floor of scripts/bench.sh: the least a Qt Widgets program does to show a 500 x 700
// window, paint it once and then make one HTTPS request through QtNetwork, trusting only the CA
// it is given (as quelmor's pinned client does). What any Qt program pays once it speaks TLS.
// With TEXT, the window also draws that text (painted_window.h).
//   tls_floor_window URL CA_PEM [TEXT]
// Reports its first frame like the minimal window (QUELMOR_FIRST_FRAME), then, once the answer
// has been read, writes "tls-floor-answered STATUS" (the HTTP status, 0 when none came) to
// standard output and stays open until it is stopped.

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <cstdio>

#include "painted_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: tls_floor_window URL CA_PEM [TEXT]\n");
    return 2;
  }
  quelmor::bench::PaintedOnce window(QStringLiteral("TLS floor window"),
                                     argc == 4 ? QString::fromUtf8(argv[3]) : QString());
  window.show();

  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(QString::fromLocal8Bit(argv[1])));
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setCaCertificates(QSslCertificate::fromPath(QString::fromLocal8Bit(argv[2])));
  request.setSslConfiguration(tls);
  // Sent once the window is up, as quelmor sends its first request from a shown screen.
  QTimer::singleShot(0, &application, [&] {
    QNetworkReply* reply = network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
      reply->readAll();
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (reply->error() != QNetworkReply::NoError && status == 0) {
        std::fprintf(stderr, "tls_floor_window: %s\n", qPrintable(reply->errorString()));
      }
      std::printf("tls-floor-answered %d\n", status);
      std::fflush(stdout);
      reply->deleteLater();
    });
  });
  return application.exec();
}
