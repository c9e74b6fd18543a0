#include "connect_proxy.h"

#include <QTcpSocket>

#include <memory>

namespace quelmor::test {

ConnectProxy::ConnectProxy() {
  connect(&server_, &QTcpServer::newConnection, this, &ConnectProxy::accept);
  server_.listen(QHostAddress::LocalHost, 0);
}

void ConnectProxy::accept() {
  while (QTcpSocket* client = server_.nextPendingConnection()) {
    client->setParent(this);
    auto head = std::make_shared<QByteArray>();
    auto* upstream = new QTcpSocket(client);
    connect(client, &QTcpSocket::readyRead, client, [this, client, upstream, head] {
      if (upstream->state() == QAbstractSocket::ConnectedState && head->isEmpty()) {
        upstream->write(client->readAll());
        return;
      }
      head->append(client->readAll());
      const qsizetype end = head->indexOf("\r\n\r\n");
      if (end < 0 || upstream->state() != QAbstractSocket::UnconnectedState) return;
      const QList<QByteArray> request = head->left(head->indexOf("\r\n")).split(' ');
      if (request.size() != 3 || request[0] != "CONNECT") {
        client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
        client->disconnectFromHost();
        return;
      }
      const QByteArray target = request[1];
      targets_.append(QString::fromLatin1(target));
      const qsizetype colon = target.lastIndexOf(':');
      *head = head->mid(end + 4);  // bytes after the request go through the tunnel
      connect(upstream, &QTcpSocket::connected, client, [client, upstream, head] {
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!head->isEmpty()) upstream->write(*head);
        head->clear();
      });
      upstream->connectToHost(QString::fromLatin1(target.left(colon)),
                              target.mid(colon + 1).toUShort());
    });
    connect(upstream, &QTcpSocket::readyRead, client,
            [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client,
            [client] { client->disconnectFromHost(); });
    connect(upstream, &QTcpSocket::errorOccurred, client,
            [client](QAbstractSocket::SocketError) { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
  }
}

}  // namespace quelmor::test
