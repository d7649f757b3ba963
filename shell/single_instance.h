#pragma once
// KSingleInstance: the main frame's class and the hand-over of a command line
// to a running instance.
//
// A frame class is a local socket named after the class and the user id in
// a folder only the user can enter: $XDG_RUNTIME_DIR when it is such a
// folder, else "tarvon-<uid>" in the temporary folder, made with mode 0700
// when missing. A folder found there is used only when it is a folder (not a
// link), owned by the user and closed to group and others; otherwise there
// is no channel and every start runs as an instance of its own. Registering
// the class is listening on the socket, and a running instance of the class
// is one that answers there. A socket file nobody answers on was left by an
// instance that did not end cleanly: it is removed before listening.
//
// Both ends ask the system who is at the other end (the peer's user id): a
// listener that is not the expected user gets no line, and a connection
// from another user is dropped unread. The expected user is the process's
// own unless a caller gives another (tests prove a mismatch that way).
//
// A line handed over is the command line in UTF-16 with its terminating NUL,
// preceded by its size in bytes as a 32-bit little-endian number; the
// receiver hands every complete line to its handler on the window thread
// (the line up to its NUL), and closes the connection.

#include <QObject>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "platform/core/c_string.h"

class QLocalServer;
class QLocalSocket;

// The largest line a receiver takes; a larger announced size drops the
// connection.
inline constexpr quint32 kHandOverMaxBytes = 1u << 20;
// How long a start waits for a running instance to answer.
inline constexpr int kHandOverTimeoutMs = 2000;

class KSingleInstance : public QObject {
public:
    using SLineHandler = std::function<void(const CString& line)>;

    // `peer_uid`: the user a connection must come from to be read.
    explicit KSingleInstance(SLineHandler handler, uid_t peer_uid = ::getuid());
    ~KSingleInstance() override;
    KSingleInstance(const KSingleInstance&) = delete;
    KSingleInstance& operator=(const KSingleInstance&) = delete;

    // The socket of the frame class for this user; empty when there is no
    // folder only the user can enter (`reason`, when given, says why).
    static QString ChannelPath(const char16_t* frame_class, QString* reason = nullptr);
    // The folder of the channels, as above; made when missing. Empty, with
    // the reason, when the folder found is not private to the user.
    static QString ChannelFolder(QString* reason = nullptr);
    // Makes `path` a folder with mode 0700 when nothing is there, then checks
    // what is there: a folder, not a link, owned by `owner`, with no access
    // for group or others. False with the reason otherwise; a folder found is
    // never changed.
    static bool PreparePrivateFolder(const QString& path, uid_t owner, QString& reason);
    // The user id at the other end of a connected local socket; false when
    // the system does not say.
    static bool GetPeerUid(qintptr socket_descriptor, uid_t& uid);

    // Listens on the class's channel. False when a running instance answers
    // on it (this start then does not listen), or when the channel cannot
    // be made at all or is held by another user (logged at level 2).
    bool RegisterFrameWindowClass(const char16_t* frame_class);
    bool IsListening() const;

    // A running instance of user `peer_uid` answers on the class's channel.
    static bool FindFrameWindow(const char16_t* frame_class, uid_t peer_uid = ::getuid());
    // Hands the line to the instance that answers on the class's channel;
    // false when none answered, the one that answered is not user
    // `peer_uid`, or the line could not be written whole.
    static bool SendCommandLine(const char16_t* frame_class, const CString& line, uid_t peer_uid = ::getuid());

    // The bytes of a line as they go over the channel.
    static QByteArray EncodeLine(const CString& line);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    SLineHandler m_handler;
    uid_t m_peer_uid;
    std::unique_ptr<QLocalServer> m_server;
};
