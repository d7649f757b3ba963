/*
 * Gives each frame class one listening process per user and carries the command line of a later
 * start to it. The static calls that look for an instance or send to it go through
 * ConnectToInstance, which derives the socket path, connects and checks the peer's user id before
 * any byte is written. On the listening side OnNewConnection makes the same check, and OnReadyRead
 * gathers a whole line before calling the handler. Sending blocks and needs no event loop, while
 * receiving is driven by signals and works only while the listener's loop runs.
 */
#include "shell/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"
#include "platform/gui/qt_text.h"

namespace {

// Must equal the size of the quint32 that EncodeLine writes into a buffer of this length and
// OnReadyRead reads back.
constexpr qsizetype kSizeBytes = 4;
constexpr mode_t kPrivateFolderMode = 0700;

// kNobody also covers a missing channel folder and a connection that failed.
enum class EAnswer { kNobody, kInstance, kOtherUser };

// Who answers on the class's channel; `socket` holds the connection when it
// is an instance of the expected user.
EAnswer ConnectToInstance(const char16_t* frame_class, uid_t peer_uid, std::unique_ptr<QLocalSocket>* socket) {
    const QString path = KSingleInstance::ChannelPath(frame_class);
    if (path.isEmpty()) {
        return EAnswer::kNobody;
    }
    auto connection = std::make_unique<QLocalSocket>();
    connection->connectToServer(path);
    // The system completes a local connection from the listener's queue, so success shows that a
    // process listens there, not that it has accepted or read anything yet.
    if (!connection->waitForConnected(kHandOverTimeoutMs)) {
        return EAnswer::kNobody;
    }
    uid_t uid = 0;
    if (!KSingleInstance::GetPeerUid(connection->socketDescriptor(), uid) || uid != peer_uid) {
        KLog(kLogWarning) << u"The single-instance channel " << FromQString(path)
                          << u" is held by another user; it is not used.";
        connection->abort();
        return EAnswer::kOtherUser;
    }
    // A caller that only asks passes null. The connection then closes on return, and the instance
    // sees one that ends without a byte, for which its handler is not called.
    if (socket != nullptr) {
        *socket = std::move(connection);
    }
    return EAnswer::kInstance;
}

// Reads errno, so it has to be called straight after the failing system call, before another call
// can change it.
QString SystemError(const char* what) {
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// Does not listen yet; RegisterFrameWindowClass does. The handler must hold a callable, since
// OnReadyRead calls it without a test.
KSingleInstance::KSingleInstance(SLineHandler handler, uid_t peer_uid)
    : m_handler(std::move(handler)), m_peer_uid(peer_uid) {
}

KSingleInstance::~KSingleInstance() {
    if (m_server) {
        // Closing removes the socket file: the next start finds no instance.
        m_server->close();
    }
}

bool KSingleInstance::PreparePrivateFolder(const QString& path, uid_t owner, QString& reason) {
    const QByteArray native = QFile::encodeName(path);
    // Made by this call or found: either way it is checked, since another
    // user may have made it first (mkdir fails then, and lstat tells).
    if (::mkdir(native.constData(), kPrivateFolderMode) != 0 && errno != EEXIST) {
        reason = SystemError("cannot be made");
        return false;
    }
    struct stat status {};
    // lstat looks at the entry itself. stat would follow a link and report its target, and the
    // link test below could never match.
    if (::lstat(native.constData(), &status) != 0) {
        reason = SystemError("cannot be examined");
        return false;
    }
    if (S_ISLNK(status.st_mode)) {
        reason = QStringLiteral("is a symbolic link");
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        reason = QStringLiteral("is not a folder");
        return false;
    }
    // Needed beside the mode test: a folder of mode 0700 owned by someone else is open to that
    // owner, who can also change its mode.
    if (status.st_uid != owner) {
        reason = QStringLiteral("belongs to user %1").arg(static_cast<qulonglong>(status.st_uid));
        return false;
    }
    // One group or other bit is enough to refuse: 0750 & 0077 leaves 0050, while 0700 leaves 0.
    // The mask 07777 in the message strips the file type bits, so the reader sees "0750".
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        reason = QStringLiteral("is open to other users (mode %1)").arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return false;
    }
    return true;
}

QString KSingleInstance::ChannelFolder(QString* reason) {
    const uid_t uid = ::getuid();
    QString why;
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    // The tests run left to right, so an empty or relative value never reaches mkdir. A refusal
    // here is not reported: the second attempt below writes its own reason into `why`.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && PreparePrivateFolder(runtime, uid, why)) {
        return runtime;
    }
    // The temporary folder is shared between users, so the user id in the name gives each a folder
    // of their own.
    const QString folder =
        QDir::tempPath() + QStringLiteral("/tarvon-") + QString::number(static_cast<qulonglong>(uid));
    if (PreparePrivateFolder(folder, uid, why)) {
        return folder;
    }
    if (reason != nullptr) {
        *reason = folder + QLatin1Char(' ') + why;
    }
    return QString();
}

// Listener and sender each derive the path by themselves and meet only when they get the same
// folder. Class "TarvonMDIFrame" for user 1000 in /run/user/1000 gives
// "/run/user/1000/TarvonMDIFrame-1000".
QString KSingleInstance::ChannelPath(const char16_t* frame_class, QString* reason) {
    const QString folder = ChannelFolder(reason);
    if (folder.isEmpty()) {
        return folder;
    }
    return folder + QLatin1Char('/') + QString::fromUtf16(frame_class) + QLatin1Char('-') +
           QString::number(static_cast<qulonglong>(::getuid()));
}

// `uid` is written only on success, so callers must test the result before they use it.
bool KSingleInstance::GetPeerUid(qintptr socket_descriptor, uid_t& uid) {
    if (socket_descriptor < 0) {
        return false;
    }
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    // The length is compared as well because a short answer would leave the zeroed fields in
    // place, and user id 0 is root.
    if (::getsockopt(static_cast<int>(socket_descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials) {
        return false;
    }
    uid = credentials.uid;
    return true;
}

bool KSingleInstance::RegisterFrameWindowClass(const char16_t* frame_class) {
    QString reason;
    const QString path = ChannelPath(frame_class, &reason);
    if (path.isEmpty()) {
        KLog(kLogWarning) << u"There is no single-instance channel: the folder " << FromQString(reason)
                          << u"; this instance runs by itself.";
        return false;
    }
    // Asked first: listening with access options binds elsewhere and renames
    // the socket into place, which would take the channel from a running
    // instance instead of failing. A channel another user answers on is left
    // alone.
    if (ConnectToInstance(frame_class, m_peer_uid, nullptr) != EAnswer::kNobody) {
        return false;
    }
    // A socket file nobody answers on was left by an instance that did not
    // end cleanly.
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    // The option is applied by listen, so it has to be set before that call.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        KLog(kLogWarning) << u"The single-instance channel " << FromQString(path) << u" cannot be made: "
                          << FromQString(server->errorString());
        return false;
    }
    // Connecting after listen loses nothing: newConnection is emitted from the event loop, which
    // cannot run between the two calls.
    connect(server.get(), &QLocalServer::newConnection, this, &KSingleInstance::OnNewConnection);
    m_server = std::move(server);
    return true;
}

bool KSingleInstance::IsListening() const {
    return m_server && m_server->isListening();
}

// The answer holds only for the moment of the call. SendCommandLine therefore connects again
// rather than rely on it.
bool KSingleInstance::FindFrameWindow(const char16_t* frame_class, uid_t peer_uid) {
    return ConnectToInstance(frame_class, peer_uid, nullptr) == EAnswer::kInstance;
}

// The size counts the terminating NUL but not the prefix itself. "ab" gives (2 + 1) * 2 = 6, so
// the bytes are 06 00 00 00 61 00 62 00 00 00, and an empty line still carries its two NUL bytes.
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

// True means that every byte was written to the socket, not that the instance has handled the
// line.
bool KSingleInstance::SendCommandLine(const char16_t* frame_class, const CString& line, uid_t peer_uid) {
    std::unique_ptr<QLocalSocket> socket;
    if (ConnectToInstance(frame_class, peer_uid, &socket) != EAnswer::kInstance) {
        return false;
    }
    const QByteArray bytes = EncodeLine(line);
    if (socket->write(bytes) != bytes.size()) {
        return false;
    }
    // write may only fill the socket's buffer, and these waits push it out without an event loop.
    // The timeout applies to each wait, not to the whole transfer.
    while (socket->bytesToWrite() > 0) {
        if (!socket->waitForBytesWritten(kHandOverTimeoutMs)) {
            return false;
        }
    }
    socket->disconnectFromServer();
    return true;
}

void KSingleInstance::OnNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        uid_t uid = 0;
        if (!GetPeerUid(socket->socketDescriptor(), uid) || uid != m_peer_uid) {
            KLog(kLogWarning) << u"A connection to the single-instance channel from another user was refused.";
            socket->abort();
            // The link from disconnected to deleteLater is made only for accepted connections,
            // further down, so a refused socket is deleted here.
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes may have come with the connection.
        if (socket->bytesAvailable() > 0) {
            OnReadyRead(socket);
        }
    }
}

// Runs again whenever bytes arrive and keeps no state between calls: an incomplete line simply
// stays in the socket's buffer.
void KSingleInstance::OnReadyRead(QLocalSocket* socket) {
    if (socket->bytesAvailable() < kSizeBytes) {
        return;
    }
    // peek leaves the prefix in place, so the next call can read it again if the line is not
    // complete yet.
    QByteArray size_bytes = socket->peek(kSizeBytes);
    const quint32 size = qFromLittleEndian<quint32>(size_bytes.constData());
    // Tested before waiting for the data, so a refused size is never gathered. Exactly 1048576
    // bytes still passes, and an odd size such as 7 cannot be whole UTF-16 units.
    if (size > kHandOverMaxBytes || size % sizeof(char16_t) != 0) {
        KLog(kLogWarning) << u"A command line handed over was refused: it announced " << static_cast<int>(size)
                          << u" bytes.";
        socket->abort();
        return;
    }
    // For an announced size of 6 this waits until 10 bytes are there.
    if (socket->bytesAvailable() < kSizeBytes + static_cast<qint64>(size)) {
        return;
    }
    socket->read(kSizeBytes);
    const QByteArray data = socket->read(size);
    CString line;
    // The bytes pass through unsigned char because a signed char would extend its sign: E9 00 must
    // give 0x00E9, not 0xFFE9.
    for (qsizetype pos = 0; pos + 1 < data.size(); pos += 2) {
        const auto ch = static_cast<char16_t>(static_cast<unsigned char>(data[pos]) |
                                              (static_cast<unsigned char>(data[pos + 1]) << 8));
        if (ch == u'\0') {
            break;
        }
        line += ch;
    }
    // The connection carries one line. It is closed first and not used afterwards, so nothing here
    // depends on how long the handler takes.
    socket->disconnectFromServer();
    m_handler(line);
}
