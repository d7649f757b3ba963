#pragma once
// KSingleInstance: the main frame's class and the hand-over of a command line
// to a running instance.
//
// A frame class is a local socket named after the class and the user id in
// the user's runtime folder ($XDG_RUNTIME_DIR, else the temporary folder):
// registering the class is listening on it, and a running instance of the
// class is one that answers there. A socket file nobody answers on was left
// by an instance that did not end cleanly: it is removed before listening.
//
// A line handed over is the command line in UTF-16 with its terminating NUL,
// preceded by its size in bytes as a 32-bit little-endian number; the
// receiver hands every complete line to its handler on the window thread
// (the line up to its NUL), and closes the connection.

#include <QObject>
#include <QString>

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

    explicit KSingleInstance(SLineHandler handler);
    ~KSingleInstance() override;
    KSingleInstance(const KSingleInstance&) = delete;
    KSingleInstance& operator=(const KSingleInstance&) = delete;

    // The socket of the frame class for this user.
    static QString ChannelPath(const char16_t* frame_class);

    // Listens on the class's channel. False when a running instance answers
    // on it (this start then does not listen), or when the channel cannot
    // be made at all (logged at level 2).
    bool RegisterFrameWindowClass(const char16_t* frame_class);
    bool IsListening() const;

    // A running instance answers on the class's channel.
    static bool FindFrameWindow(const char16_t* frame_class);
    // Hands the line to the instance that answers on the class's channel;
    // false when none answered or the line could not be written whole.
    static bool SendCommandLine(const char16_t* frame_class, const CString& line);

    // The bytes of a line as they go over the channel.
    static QByteArray EncodeLine(const CString& line);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    SLineHandler m_handler;
    std::unique_ptr<QLocalServer> m_server;
};
