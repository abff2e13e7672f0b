#pragma once
// What the main window shows of the outputs' live values: the feed that keeps
// them (the core's rings on the window's clock) and records them, the trend
// beside each tile's number, and the Live Values chart window. All numbers
// come from the core (vcfg::live); these classes only draw and forward clicks.
#include "configcore/livevalues.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QCheckBox;
class QPainter;
class QComboBox;
class QLabel;
class QPushButton;

namespace vcfg {

class Device;

// The live values of the main window's session, stamped with the window's
// monotonic clock, and the recording of them to CSV.
class LiveFeed : public QObject {
    Q_OBJECT
public:
    // The device's outputs name and scale what the feed carries.
    explicit LiveFeed(const Device& device, QObject* parent = nullptr);
    const Device& device() const { return device_; }

    std::int64_t nowMs() const { return clock_.elapsed(); }
    const live::LiveValues& values() const { return values_; }
    // A live value of output index (0..15), now; recorded while recording.
    void add(int index, std::int32_t value) { addAt(index, nowMs(), value); }
    // The same at a given time of the feed's clock.
    void addAt(int index, std::int64_t ms, std::int32_t value);

    bool startRecording(const QString& path, QString* why);
    void stopRecording();
    bool recording() const { return recorder_.recording(); }
    const live::Recorder& recorder() const { return recorder_; }
    // The main timer's tick: flushes the recording when a second is due.
    void tick();

signals:
    void recordingChanged();
    // A write failed; the recording has stopped.
    void recordingFailed(const QString& why);

private:
    const Device& device_;
    QElapsedTimer clock_;
    live::LiveValues values_;
    live::Recorder recorder_;
    std::int64_t recordStartMs_ = 0;
};

// The last minute of one output beside its number, scaled to the values it
// shows; grey once the output is stale. The minute ends at the newest
// complete pixel column, so the picture changes only when a column is
// gained or the output turns stale or live again: only then is it drawn
// anew, and a paint in between shows the kept picture.
class TrendView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int64_t kSpanMs = 60'000;
    TrendView(const LiveFeed& feed, int index, QWidget* parent = nullptr);
    bool stale() const { return stale_; }
    // Repaints when the feed's present gained a column or staleness
    // changed; stale as the core's rule says.
    void refresh(bool stale);
    QSize sizeHint() const override { return {96, 26}; }
    // How many times the trend was drawn anew (not merely shown again).
    int draws() const { return draws_; }
    // A short text over the trend ("not connected"), empty for none.
    void setNote(const QString& note);
    const QString& note() const { return note_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // What the kept picture was drawn from; a different one draws it anew.
    struct Drawn {
        std::int64_t column = -1; // complete columns since the feed's start
        bool stale = true;
        QSize size;
        qreal ratio = 0;
        QRgb colour = 0;
        bool any = false;   // it held a line
        bool thick = false; // high contrast: wider, dashed while stale
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    QRectF area() const;
    int columns() const;
    std::int64_t completeColumns(std::int64_t nowMs) const;
    QRgb lineColour() const;
    void draw(const Drawn& key);

    const LiveFeed& feed_;
    int index_;
    bool stale_ = true;
    Drawn drawn_;
    QImage picture_; // the line, at device pixels, kept between paints
    int draws_ = 0;
    QString note_;
};

// The sixteen outputs over a time window in display units, on one shared
// axis or each on its own scale (its lowest to its highest value shown over
// the plot's height, the axis in per cent of that range), with a cursor
// that reads time and values where the pointer is.
class LiveChart : public QWidget {
    Q_OBJECT
public:
    enum class Scale { Shared, PerOutput };
    // The contrast that makes a line stand out from what is behind it.
    static constexpr double kMinContrast = 3.0;

    explicit LiveChart(const LiveFeed& feed, QWidget* parent = nullptr);
    void setScale(Scale scale);
    Scale scale() const { return scale_; }
    void setShown(int index, bool shown);
    bool shown(int index) const { return shown_[static_cast<std::size_t>(index)]; }
    void setSpanMs(std::int64_t span);
    std::int64_t spanMs() const { return spanMs_; }
    // Paused, the chart keeps the moment it was paused at.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    // Output index's hue: sixteen apart, neighbours differing in tone too.
    static QColor SeriesHue(int index);
    // The hue as drawn on palette: darker or lighter (and paler when it must)
    // until it stands out from the plot's background and the window's by
    // kMinContrast.
    static QColor SeriesColour(int index, const QPalette& palette);
    // On this chart's palette.
    QColor seriesColour(int index) const;
    // In high contrast each line also has a pattern, so no line is told
    // from its neighbours by colour alone: solid, dashed, dotted or dash
    // and dot, by output. Whether the line of output index is drawn at
    // column x (logical pixels from the plot's left edge).
    static bool PatternShows(int index, int x);
    // A short stretch of output index's line as the legend and the cursor
    // show it: its colour, and in high contrast its pattern.
    static void PaintSwatch(QPainter& p, const QRect& r, int index, const QColor& colour);
    // Contrast ratio of two colours from their relative luminance, 1 to 21.
    static double Contrast(const QColor& a, const QColor& b);

    // The cursor at a point of the widget (nullopt: none); the pointer puts
    // it where it moves over the plot.
    void setCursorAt(std::optional<QPoint> at);
    // What the cursor reads: the time before the chart's end, then a line
    // per shown output with a value at or before it. Empty without a cursor.
    QStringList cursorLines() const;
    // Where the plot lies in the widget, inside its frame's line.
    QRect plotRect() const { return plotArea(); }
    const LiveFeed& feed() const { return feed_; }
    QSize sizeHint() const override { return {760, 420}; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override; // tool tips: raw microvolts and display value
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct Reading {
        int index;
        QString text; // "Output 2 Oil: 1.5 (1500 µV)"
    };
    // The newest point at or before time `at` of every shown output.
    std::vector<Reading> readingsAt(std::int64_t at) const;
    std::int64_t timeAt(int x) const;
    void paintCursor(QPainter& p, const QRect& area);
    QRect plotArea() const;
    std::int64_t endMs() const { return paused_ ? pausedAt_ : feed_.nowMs(); }

    const LiveFeed& feed_;
    std::array<bool, kOutputCount> shown_{};
    std::int64_t spanMs_ = 60'000;
    bool paused_ = false;
    std::int64_t pausedAt_ = 0;
    QImage traces_; // the series' pixels, kept between paints to save the allocation
    Scale scale_ = Scale::Shared;
    std::optional<QPoint> cursor_;
    // The colours for the palette they were made for.
    mutable std::array<QRgb, kOutputCount> colours_{};
    mutable QRgb coloursFor_[2] = {0, 0};
    mutable bool coloursMade_ = false;
};

// Where a window of `size` opens for the main window at `main` (frames
// included) on the `screen`'s free area: beside it on the right, else on
// the left, where it fits whole; else centred on it, held on the screen.
QRect PlaceBeside(const QRect& main, const QSize& size, const QRect& screen);

// View, Live Values: the chart with a check box per output, the time window,
// pause and "Save Picture...".
class LiveValuesWindow : public QWidget {
    Q_OBJECT
public:
    explicit LiveValuesWindow(const LiveFeed& feed, QWidget* parent = nullptr);
    LiveChart* chart() const { return chart_; }
    // Writes the chart as PNG; false with why.
    bool SavePicture(const QString& path, QString* why) const;
    // The outputs' names on the check boxes, as the table holds them.
    void refreshNames();

protected:
    void showEvent(QShowEvent* e) override; // the first opening: beside the main window

private:
    bool placed_ = false;
    LiveChart* chart_;
    void colourBoxes();
    void changeEvent(QEvent* e) override;

    std::array<QCheckBox*, kOutputCount> boxes_{};
    QComboBox* span_;
    QComboBox* scale_;
    QPushButton* pause_;
};

} // namespace vcfg
