#include "shell/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <unistd.h>

#include <cstdlib>

#include "foundation/log.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr qsizetype kSizeBytes = 4;

// The socket of the class, connected; null when nobody answers.
std::unique_ptr<QLocalSocket> ConnectToInstance(const char16_t* frame_class) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(KSingleInstance::ChannelPath(frame_class));
    if (!socket->waitForConnected(kHandOverTimeoutMs)) {
        return nullptr;
    }
    return socket;
}

} // namespace

KSingleInstance::KSingleInstance(SLineHandler handler) : m_handler(std::move(handler)) {
}

KSingleInstance::~KSingleInstance() {
    if (m_server) {
        // Closing removes the socket file: the next start finds no instance.
        m_server->close();
    }
}

QString KSingleInstance::ChannelPath(const char16_t* frame_class) {
    QString folder = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder + QLatin1Char('/') + QString::fromUtf16(frame_class) + QLatin1Char('-') +
           QString::number(static_cast<qulonglong>(::getuid()));
}

bool KSingleInstance::RegisterFrameWindowClass(const char16_t* frame_class) {
    // Asked first: listening with access options binds elsewhere and renames
    // the socket into place, which would take the channel from a running
    // instance instead of failing.
    if (FindFrameWindow(frame_class)) {
        return false;
    }
    const QString path = ChannelPath(frame_class);
    // A socket file nobody answers on was left by an instance that did not
    // end cleanly.
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        KLog(kLogWarning) << u"The single-instance channel " << FromQString(path) << u" cannot be made: "
                          << FromQString(server->errorString());
        return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &KSingleInstance::OnNewConnection);
    m_server = std::move(server);
    return true;
}

bool KSingleInstance::IsListening() const {
    return m_server && m_server->isListening();
}

bool KSingleInstance::FindFrameWindow(const char16_t* frame_class) {
    return ConnectToInstance(frame_class) != nullptr;
}

QByteArray KSingleInstance::EncodeLine(const CString& line) {
    const quint32 size = static_cast<quint32>((line.GetLength() + 1) * sizeof(char16_t));
    QByteArray bytes(kSizeBytes, '\0');
    qToLittleEndian(size, bytes.data());
    for (int index = 0; index <= line.GetLength(); ++index) {
        const char16_t ch = index < line.GetLength() ? line[index] : u'\0';
        bytes.append(static_cast<char>(ch & 0xFF));
        bytes.append(static_cast<char>(ch >> 8));
    }
    return bytes;
}

bool KSingleInstance::SendCommandLine(const char16_t* frame_class, const CString& line) {
    std::unique_ptr<QLocalSocket> socket = ConnectToInstance(frame_class);
    if (!socket) {
        return false;
    }
    const QByteArray bytes = EncodeLine(line);
    if (socket->write(bytes) != bytes.size()) {
        return false;
    }
    while (socket->bytesToWrite() > 0) {
        if (!socket->waitForBytesWritten(kHandOverTimeoutMs)) {
            return false;
        }
    }
    socket->disconnectFromServer();
    return true;
}

void KSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes may have come with the connection.
        if (socket->bytesAvailable() > 0) {
            OnReadyRead(socket);
        }
    }
}

void KSingleInstance::OnReadyRead(QLocalSocket* socket) {
    if (socket->bytesAvailable() < kSizeBytes) {
        return;
    }
    QByteArray size_bytes = socket->peek(kSizeBytes);
    const quint32 size = qFromLittleEndian<quint32>(size_bytes.constData());
    if (size > kHandOverMaxBytes || size % sizeof(char16_t) != 0) {
        KLog(kLogWarning) << u"A command line handed over was refused: it announced " << static_cast<int>(size)
                          << u" bytes.";
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kSizeBytes + static_cast<qint64>(size)) {
        return;
    }
    socket->read(kSizeBytes);
    const QByteArray data = socket->read(size);
    CString line;
    for (qsizetype pos = 0; pos + 1 < data.size(); pos += 2) {
        const auto ch = static_cast<char16_t>(static_cast<unsigned char>(data[pos]) |
                                              (static_cast<unsigned char>(data[pos + 1]) << 8));
        if (ch == u'\0') {
            break;
        }
        line += ch;
    }
    socket->disconnectFromServer();
    m_handler(line);
}
