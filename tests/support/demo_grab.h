#pragma once
// The --grab <file.png> option of the demo programs: with it a demo shows
// its windows, saves a picture of them and exits, so that their look can be
// checked without a person at the screen (xvfb-run, offscreen).

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <optional>

namespace demo_grab {

// Reads the demo's command line (--help, --grab <file.png>; `description`
// says what the picture shows): the file to save the picture to, nothing
// without --grab.
inline std::optional<QString> GrabFile(const QApplication& app, const QString& description) {
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption option(QStringLiteral("grab"), description, QStringLiteral("file.png"));
    parser.addOption(option);
    parser.process(app);
    if (!parser.isSet(option)) {
        return std::nullopt;
    }
    return parser.value(option);
}

// Saves the picture as PNG; says so on stderr when the file cannot be
// written.
inline bool Save(const QImage& picture, const QString& file) {
    const bool saved = picture.save(file, "PNG");
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    }
    return saved;
}

// Runs the event loop until, `delay_ms` after it starts (time for the
// windows to lay themselves out), the picture is saved; 0 when it was, else 1.
inline int SaveWhenShown(const QString& file, int delay_ms, const std::function<QImage()>& picture) {
    QTimer::singleShot(delay_ms, [&file, &picture] { QApplication::exit(Save(picture(), file) ? 0 : 1); });
    return QApplication::exec();
}

// A picture of `frame` with `window` (a top-level window of its own over it,
// such as a modeless dialog) painted where it stands.
inline QImage FrameWithWindow(QWidget& frame, QWidget& window) {
    QImage picture = frame.grab().toImage();
    QPainter painter(&picture);
    painter.drawImage(window.pos() - frame.pos(), window.grab().toImage());
    return picture;
}

// Saves the picture of `frame` with `window` over it (see FrameWithWindow),
// or runs the application's event loop when there is no file to save to.
inline int SaveFrameWithWindow(const std::optional<QString>& file, QWidget& frame, QWidget& window,
                               const std::function<int()>& run) {
    if (!file) {
        return run();
    }
    return SaveWhenShown(*file, 500, [&frame, &window] { return FrameWithWindow(frame, window); });
}

} // namespace demo_grab
