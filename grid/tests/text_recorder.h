#pragma once
// A paint device that records every text drawn on it and draws nothing, so a
// test can read back what a grid or a printed page wrote.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPaintEngineState>
#include <QSize>
#include <QStringList>
#include <QTextItem>

#include <climits>

// Records the texts drawn; draws nothing.
class KTextRecordingEngine : public QPaintEngine {
public:
    KTextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {
    }
    bool begin(QPaintDevice*) override {
        return true;
    }
    bool end() override {
        return true;
    }
    void updateState(const QPaintEngineState&) override {
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {
    }
    void drawTextItem(const QPointF&, const QTextItem& item) override {
        texts << item.text();
    }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {
    }
    void drawRects(const QRectF*, int) override {
    }
    void drawLines(const QLineF*, int) override {
    }
    Type type() const override {
        return QPaintEngine::User;
    }

    QStringList texts;
};

// A device the size of the printer's page at the printer's resolution.
class KTextRecorder : public QPaintDevice {
public:
    KTextRecorder(QSize size, int dpi) : m_size(size), m_dpi(dpi) {
    }
    QPaintEngine* paintEngine() const override {
        return &m_engine;
    }
    QStringList& Texts() {
        return m_engine.texts;
    }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / (10 * m_dpi);
        case PdmHeightMM:
            return m_size.height() * 254 / (10 * m_dpi);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_dpi;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    int m_dpi;
    mutable KTextRecordingEngine m_engine;
};
