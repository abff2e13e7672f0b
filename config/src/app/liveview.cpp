#include "liveview.h"

#include "a11y/a11y.h"

#include "configcore/device.h"

#include "configcore/configstate.h"
#include "prompt/prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace vcfg {

// ---------------------------------------------------------------------------
// LiveFeed

LiveFeed::LiveFeed(const Device& device, QObject* parent) : QObject(parent), device_(device) { clock_.start(); }

void LiveFeed::addAt(int index, std::int64_t now, std::int32_t value) {
    values_.add(index, now, value);
    if (!recorder_.recording() || index < 0 || index >= kOutputCount) return;
    if (!recorder_.write(live::RowOf(now - recordStartMs_, index, value, device_.ChannelTable[index]), now))
        emit recordingFailed(recorder_.error());
}

bool LiveFeed::startRecording(const QString& path, QString* why) {
    recordStartMs_ = nowMs();
    const bool ok = recorder_.start(path, recordStartMs_);
    if (!ok && why) *why = recorder_.error();
    emit recordingChanged();
    return ok;
}

void LiveFeed::stopRecording() {
    recorder_.stop();
    emit recordingChanged();
}

void LiveFeed::tick() {
    if (recorder_.recording() && !recorder_.flushIfDue(nowMs())) emit recordingFailed(recorder_.error());
}

// ---------------------------------------------------------------------------
// Drawing

namespace {
// Value to pixel row for a range drawn into area, the range widened when flat.
std::function<double(double)> RowsFor(double lo, double hi, const QRectF& area) {
    if (hi - lo < 1e-12) {
        lo -= 1;
        hi += 1;
    }
    return [=](double v) { return area.bottom() - (v - lo) / (hi - lo) * area.height(); };
}
} // namespace

// ---------------------------------------------------------------------------
// TrendView

TrendView::TrendView(const LiveFeed& feed, int index, QWidget* parent) : QWidget(parent), feed_(feed), index_(index) {
    setObjectName(QStringLiteral("Trend"));
    setProperty("Index", index);
    setMinimumSize(60, 20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QRectF TrendView::area() const { return QRectF(rect()).adjusted(1.5, 2.5, -1.5, -2.5); }

// A column per device pixel, so the line is as fine as the screen.
int TrendView::columns() const { return std::max(1, int(area().width() * devicePixelRatioF())); }

std::int64_t TrendView::completeColumns(std::int64_t nowMs) const {
    return std::max<std::int64_t>(nowMs, 0) * columns() / kSpanMs;
}

QRgb TrendView::lineColour() const {
    // Greyed when no value came lately or the tile is greyed (not connected).
    return (stale_ || !isEnabled() ? palette().color(QPalette::Disabled, QPalette::Text)
                                   : palette().color(QPalette::Highlight))
        .rgb();
}

void TrendView::refresh(bool stale) {
    if (stale != stale_ || toolTip().isEmpty())
        setToolTip(stale ? QStringLiteral("Output %1: no live value lately").arg(index_ + 1)
                         : QStringLiteral("Output %1: the last minute").arg(index_ + 1));
    const bool turned = stale != stale_;
    stale_ = stale;
    // A gained column moves the line; without a line there is nothing to move
    // until a value comes.
    const std::int64_t column = completeColumns(feed_.nowMs());
    const bool moved = column != drawn_.column && (drawn_.any || !feed_.values().ring(index_).empty());
    if (turned || moved) update();
}

void TrendView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF a = area();
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawLine(a.bottomLeft(), a.bottomRight());
    const Drawn key{
        completeColumns(feed_.nowMs()), stale_, size(), devicePixelRatioF(), lineColour(), false, a11y::HighContrast()};
    Drawn was = drawn_;
    was.any = false;
    if (!(was == key)) draw(key);
    if (drawn_.any) p.drawImage(QPointF(0, 0), picture_);
    if (note_.isEmpty()) return;
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    p.setFont(f);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, QFontMetrics(f).elidedText(note_, Qt::ElideRight, width()));
}

void TrendView::setNote(const QString& note) {
    if (note == note_) return;
    note_ = note;
    update();
}

// The line through every column's minimum and maximum and from column to
// column, as wide as a 1.5 pixel pen (scaled with the screen): each column's
// rows are covered by how much of each pixel the line's extent takes, and a
// steep stretch also shades its neighbours by a quarter, as a pen's width
// does sideways. What an antialiased pen draws, for a few pixels a column.
void TrendView::draw(const Drawn& key) {
    ++draws_;
    drawn_ = key;
    const qreal ratio = key.ratio;
    const QSize pixels = (QSizeF(key.size) * ratio).toSize();
    const int width = columns();
    const std::int64_t to = (key.column * kSpanMs + width - 1) / width; // the end of the newest complete column
    const auto columns = live::Decimate(feed_.values().ring(index_), to - kSpanMs, to, width);
    const auto range = live::RangeOf(columns);
    if (!range || pixels.isEmpty()) {
        // Nothing to show: no picture is kept (sixteen tiles start so).
        picture_ = QImage();
        return;
    }
    drawn_.any = true;
    if (picture_.size() != pixels) picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    // Rows in device pixels as RowsFor maps them: lo on the area's bottom,
    // hi on its top, a flat line in the middle.
    const QRectF a = area();
    double lo = range->min, hi = range->max;
    if (hi - lo < 1e-12) lo -= 1, hi += 1;
    const double perValue = -a.height() * ratio / (hi - lo);
    const double atZero = a.bottom() * ratio - lo * perValue;
    const auto extents = live::TraceExtents(columns, perValue, atZero, a.top() * ratio, a.bottom() * ratio);
    // Wider in high contrast, as a 3.5 pixel pen.
    const double half = (key.thick ? 1.75 : 0.75) * ratio;
    const int left = int(a.left() * ratio), w = picture_.width(), h = picture_.height();
    // Coverage 0…255 per pixel, a margin column on each side.
    std::vector<std::uint8_t> cover(std::size_t(w + 2) * std::size_t(h), 0);
    const auto at = [&](int x, int y) -> std::uint8_t& {
        return cover[std::size_t(y) * std::size_t(w + 2) + std::size_t(x + 1)];
    };
    for (int c = 0; c < int(extents.size()) && left + c < w; ++c) {
        const live::RowExtent& e = extents[static_cast<std::size_t>(c)];
        if (!e.any) continue;
        const double top = e.top - half, bottom = e.bottom + half;
        const int first = std::max(0, int(std::floor(top))), last = std::min(h - 1, int(std::ceil(bottom)) - 1);
        for (int y = first; y <= last; ++y) {
            // The part of pixel row y, [y, y + 1), the line covers.
            const double part = std::min(double(y + 1), bottom) - std::max(double(y), top);
            at(left + c, y) = std::uint8_t(std::clamp(int(part * 255 + 0.5), 0, 255));
        }
    }
    const QRgb colour = key.colour;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Stale in high contrast: dashed, not only grey.
            if (key.thick && key.stale && (x / int(4 * ratio)) % 2) continue;
            const int alpha = std::max<int>(at(x, y), (at(x - 1, y) + at(x + 1, y)) / 4);
            if (alpha) line[x] = qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha));
        }
    }
}

// ---------------------------------------------------------------------------
// LiveChart

LiveChart::LiveChart(const LiveFeed& feed, QWidget* parent) : QWidget(parent), feed_(feed) {
    setObjectName(QStringLiteral("LiveChart"));
    setMinimumSize(320, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true); // the cursor follows the pointer
}

QColor LiveChart::SeriesHue(int index) {
    // Sixteen hues apart, alternately darker so neighbours differ in tone too.
    return QColor::fromHsv((index * 360 / kOutputCount * 5) % 360, 220, index % 2 ? 150 : 215);
}

double LiveChart::Contrast(const QColor& a, const QColor& b) {
    // Relative luminance of sRGB, as the accessibility guidelines define it.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor LiveChart::SeriesColour(int index, const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base), window = palette.color(QPalette::Window);
    const auto standsOut = [&](const QColor& c) {
        return Contrast(c, base) >= kMinContrast && Contrast(c, window) >= kMinContrast;
    };
    const QColor hue = SeriesHue(index).toRgb();
    if (standsOut(hue)) return hue;
    // The hue kept: on a light background darker, on a dark one lighter and,
    // at full brightness, paler, step by step until it stands out. Black and
    // white stand out from every background this is asked for.
    const bool light = Contrast(base, Qt::black) >= Contrast(base, Qt::white);
    int h = hue.hsvHue(), sat = hue.hsvSaturation(), v = hue.value();
    while (true) {
        if (light) {
            if (v == 0) break;
            v = std::max(0, v - 3);
        } else if (v < 255) {
            v = std::min(255, v + 3);
        } else if (sat > 0) {
            sat = std::max(0, sat - 3);
        } else {
            break;
        }
        const QColor c = QColor::fromHsv(h, sat, v).toRgb();
        if (standsOut(c)) return c;
    }
    return QColor::fromHsv(h, sat, v).toRgb();
}

bool LiveChart::PatternShows(int index, int x) {
    switch (index % 4) {
    case 1: return x % 12 < 8; // dashed
    case 2: return x % 5 < 2;  // dotted
    case 3: {                  // dash and dot
        const int at = x % 16;
        return at < 8 || (at >= 11 && at < 13);
    }
    default: return true;
    }
}

void LiveChart::PaintSwatch(QPainter& p, const QRect& r, int index, const QColor& colour) {
    const QRect line(r.left(), r.center().y() - 2, r.width(), 5);
    if (!a11y::HighContrast()) {
        p.fillRect(line, colour);
        return;
    }
    for (int x = 0; x < line.width(); ++x)
        if (PatternShows(index, x)) p.fillRect(QRect(line.left() + x, line.top(), 1, line.height()), colour);
}

QColor LiveChart::seriesColour(int index) const {
    const QRgb base = palette().color(QPalette::Base).rgb(), window = palette().color(QPalette::Window).rgb();
    if (!coloursMade_ || coloursFor_[0] != base || coloursFor_[1] != window) {
        for (int i = 0; i < kOutputCount; ++i) colours_[std::size_t(i)] = SeriesColour(i, palette()).rgb();
        coloursFor_[0] = base;
        coloursFor_[1] = window;
        coloursMade_ = true;
    }
    return QColor::fromRgb(colours_[std::size_t(index)]);
}

void LiveChart::setScale(Scale scale) {
    scale_ = scale;
    update();
}

void LiveChart::setCursorAt(std::optional<QPoint> at) {
    if (at && !plotArea().contains(*at)) at.reset();
    if (at == cursor_) return;
    cursor_ = at;
    update();
}

void LiveChart::mouseMoveEvent(QMouseEvent* e) {
    setCursorAt(e->position().toPoint());
    QWidget::mouseMoveEvent(e);
}

void LiveChart::leaveEvent(QEvent* e) {
    setCursorAt(std::nullopt);
    QWidget::leaveEvent(e);
}

void LiveChart::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(e);
}

void LiveChart::setShown(int index, bool shown) {
    shown_[static_cast<std::size_t>(index)] = shown;
    update();
}

void LiveChart::setSpanMs(std::int64_t span) {
    spanMs_ = span;
    update();
}

void LiveChart::setPaused(bool paused) {
    if (paused && !paused_) pausedAt_ = feed_.nowMs();
    paused_ = paused;
    update();
}

QRect LiveChart::plotArea() const {
    const int left = fontMetrics().horizontalAdvance(QStringLiteral("-0.0000e+00")) + 10;
    const int bottom = fontMetrics().height() + 8;
    return rect().adjusted(left, 8, -10, -bottom);
}

namespace {
// Raw value to display value as a line: the scale text read once per
// series, not per vertex; the raw value when the scale is no number.
struct Shown {
    explicit Shown(const ChannelSettings& s) {
        if (const auto one = live::DisplayValue(1, s)) {
            offset = double(s.DisplayOffset);
            scale = *one - offset;
        }
    }
    double operator()(std::int32_t v) const { return double(v) * scale + offset; }
    double scale = 1, offset = 0;
};

// A time before now as the axis says it: "-30 s", "-2 min", "-1 h".
QString Ago(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    if (ms % 3'600'000 == 0) return QStringLiteral("-%1 h").arg(s / 3600);
    if (ms % 60'000 == 0) return QStringLiteral("-%1 min").arg(s / 60);
    return QStringLiteral("-%1 s").arg(s);
}

// A grid value with the decimals its step needs ("0.25", "1500"), in the
// exponent form only when that would not fit beside the axis.
QString TickText(double v, double step) {
    const int decimals = std::clamp(int(-std::floor(std::log10(step) + 1e-9)), 0, 9);
    const QString fixed = QString::number(v, 'f', decimals);
    return fixed.size() <= 11 ? fixed : QString::number(v, 'g', 6);
}
} // namespace

void LiveChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const QRect area = plotArea();
    const std::int64_t end = endMs() + 1;
    const std::int64_t from = end - spanMs_;
    // A column per device pixel, so lines stay one pixel thin on a dense screen.
    const qreal ratio = devicePixelRatioF();
    const int width = std::max(1, qRound(area.width() * ratio)), height = qRound(area.height() * ratio);
    const Device& s = feed_.device();

    // Every shown output reduced to the pixel width first: the axis spans
    // what all of them show, in display units.
    std::array<std::vector<live::Column>, kOutputCount> columns;
    // Each output's range in display units; on its own scale it spans the
    // plot's height, on the shared axis the union of all of them does.
    std::array<std::pair<double, double>, kOutputCount> ranges{};
    double lo = 0, hi = 0;
    bool any = false;
    for (int i = 0; i < kOutputCount; ++i) {
        if (!shown_[static_cast<std::size_t>(i)]) continue;
        columns[static_cast<std::size_t>(i)] = live::Decimate(feed_.values().ring(i), from, end, width);
        if (const auto r = live::RangeOf(columns[static_cast<std::size_t>(i)])) {
            const Shown shown(s.ChannelTable[i]);
            const double a = shown(r->min), b = shown(r->max);
            double mn = std::min(a, b), mx = std::max(a, b);
            lo = any ? std::min(lo, mn) : mn;
            hi = any ? std::max(hi, mx) : mx;
            any = true;
            if (mx - mn < 1e-12) mn -= 1, mx += 1;
            ranges[static_cast<std::size_t>(i)] = {mn, mx};
        }
    }
    const bool own = scale_ == Scale::PerOutput;
    if (own) lo = 0, hi = 100; // the axis in per cent of each output's range
    if (!any) lo = 0, hi = 1;
    if (hi - lo < 1e-12) lo -= 1, hi += 1; // a flat line in the middle
    const auto row = RowsFor(lo, hi, area);

    // Grid and axis labels.
    const QColor text = palette().color(QPalette::Text);
    const QColor grid = palette().color(QPalette::Mid);
    p.setPen(QPen(grid, 1, Qt::DotLine));
    // A grid line every three text lines or more.
    const std::vector<double> ticks =
        live::AxisTicks(lo, hi, std::max(2, area.height() / (3 * fontMetrics().height())));
    const double tickStep = ticks.size() > 1 ? ticks[1] - ticks[0] : hi - lo;
    for (const double v : ticks) {
        const double yy = row(v);
        p.setPen(QPen(grid, 1, Qt::DotLine));
        p.drawLine(QPointF(area.left(), yy), QPointF(area.right(), yy));
        p.setPen(text);
        p.drawText(QRectF(0, yy - 10, area.left() - 6, 20), Qt::AlignRight | Qt::AlignVCenter,
                   own && any ? TickText(v, tickStep) + QStringLiteral(" %") : TickText(v, tickStep));
    }
    const std::int64_t timeStep = live::TimeStepMs(spanMs_, 6);
    for (std::int64_t ago = 0; ago <= spanMs_; ago += timeStep) {
        const double x = area.left() + double(area.width()) * double(spanMs_ - ago) / double(spanMs_);
        p.setPen(QPen(grid, 1, Qt::DotLine));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(text);
        // Centred under its line, but never beyond the window's right edge.
        const QString label = ago == 0 ? (paused_ ? QStringLiteral("paused") : QStringLiteral("now")) : Ago(ago);
        const double labelWidth = fontMetrics().horizontalAdvance(label) + 2;
        const double left = std::min(x - labelWidth / 2, rect().right() + 1 - labelWidth);
        p.drawText(QRectF(left, area.bottom() + 4, labelWidth, fontMetrics().height()), Qt::AlignCenter, label);
    }
    p.setPen(text);
    p.drawRect(area);

    // Each series as an aliased line, one span of rows per pixel column,
    // painted from the topmost series down so that a pixel is painted once
    // (an hour of dense, overlapping series costs the plot's area), straight
    // into an image of the plot: a painter's call per span cost more than
    // the span. The pieces are gathered first and written a band of rows at
    // a time, so the writes stay within the cache however large the image.
    const int inside = int(std::ceil(ratio)); // the frame's line
    if (area.width() < 1 || height <= 2 * inside) return paintCursor(p, area); // no room inside the frame
    if (traces_.size() != QSize(width, height)) traces_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    traces_.setDevicePixelRatio(ratio);
    live::Coverage coverage(width);
    // The rows as the grid's: lo on the frame's bottom line, hi on its top
    // line, the traces held just inside the frame.
    const double rowsPerUnit = height / (hi - lo);
    struct Piece {
        int x, top, bottom;
        QRgb colour;
    };
    std::vector<Piece> pieces;
    for (int i = kOutputCount - 1; i >= 0; --i) {
        const auto& c = columns[static_cast<std::size_t>(i)];
        if (c.empty()) continue;
        const Shown shown(s.ChannelTable[i]);
        // row = height - (v × scale + offset - low) × perUnit, in the image
        const auto [low, high] = own ? ranges[static_cast<std::size_t>(i)] : std::pair{lo, hi};
        const double perUnit = own ? height / (high - low) : rowsPerUnit;
        const auto rows =
            live::TraceRows(c, -shown.scale * perUnit, height - (shown.offset - low) * perUnit, inside, height - 1);
        const QRgb colour = seriesColour(i).rgba(); // opaque, so premultiplied as it is
        const bool patterned = a11y::HighContrast();
        // TraceRows held the rows within the image, and there is a column per pixel.
        for (int x = 0; x < int(rows.size()); ++x)
            coverage.paint(x, rows[static_cast<std::size_t>(x)], [&](int top, int bottom) {
                // A gap of the pattern stays a gap: what lies under it is not drawn there.
                if (!patterned || PatternShows(i, int(x / ratio))) pieces.push_back({x, top, bottom, colour});
            });
    }
    // Thicker in high contrast: each piece a frame's line longer at both
    // ends and repeated that many columns to the right.
    if (a11y::HighContrast()) {
        const std::size_t drawn = pieces.size();
        for (std::size_t k = 0; k < drawn; ++k) {
            Piece piece = pieces[k];
            piece.top = std::max(0, piece.top - inside);
            piece.bottom = std::min(height - 1, piece.bottom + inside);
            pieces[k] = piece;
            for (int dx = 1; dx <= inside && piece.x + dx < width; ++dx)
                pieces.push_back({piece.x + dx, piece.top, piece.bottom, piece.colour});
        }
    }
    // Pieces by the band of their top row (a counting sort): a band looks
    // only at those begun in it and those reaching into it from above.
    constexpr int kBand = 64;
    const int bands = (height + kBand - 1) / kBand;
    std::vector<std::size_t> first(std::size_t(bands) + 1, 0);
    for (const Piece& piece : pieces) ++first[std::size_t(piece.top / kBand) + 1];
    for (int b = 0; b < bands; ++b) first[std::size_t(b) + 1] += first[std::size_t(b)];
    std::vector<Piece> byBand(pieces.size());
    {
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        for (const Piece& piece : pieces) byBand[next[std::size_t(piece.top / kBand)]++] = piece;
    }
    uchar* const bits = traces_.bits();
    const qsizetype stride = traces_.bytesPerLine();
    std::vector<Piece> open; // begun in an earlier band and not yet ended
    for (int b = 0; b < bands; ++b) {
        const int band = b * kBand, end = std::min(band + kBand, height);
        std::memset(bits + band * stride, 0, std::size_t(end - band) * std::size_t(stride));
        const auto write = [&](const Piece& piece) {
            for (int y = std::max(piece.top, band), last = std::min(piece.bottom, end - 1); y <= last; ++y)
                reinterpret_cast<QRgb*>(bits + y * stride)[piece.x] = piece.colour;
        };
        for (const Piece& piece : open) write(piece);
        std::erase_if(open, [&](const Piece& piece) { return piece.bottom < end; });
        for (std::size_t k = first[std::size_t(b)]; k < first[std::size_t(b) + 1]; ++k) {
            write(byBand[k]);
            if (byBand[k].bottom >= end) open.push_back(byBand[k]);
        }
    }
    p.drawImage(area.topLeft(), traces_);
    paintCursor(p, area);
}

std::int64_t LiveChart::timeAt(int x) const {
    const QRect area = plotArea();
    const std::int64_t end = endMs() + 1;
    return end - spanMs_ + spanMs_ * (x - area.left()) / std::max(1, area.width());
}

std::vector<LiveChart::Reading> LiveChart::readingsAt(std::int64_t at) const {
    std::vector<Reading> readings;
    for (int i = 0; i < kOutputCount; ++i) {
        const live::Ring& r = feed_.values().ring(i);
        if (!shown_[static_cast<std::size_t>(i)] || r.empty()) continue;
        const std::size_t k = r.lowerBound(at + 1);
        if (k == 0) continue;
        const live::Point pt = r.at(k - 1);
        const ChannelSettings& s = feed_.device().ChannelTable[i];
        const auto shown = live::DisplayValue(pt.value, s);
        readings.push_back({i, QStringLiteral("Output %1 %2: %3 (%4 \u00b5V)")
                                   .arg(i + 1)
                                   .arg(s.Name, shown ? QString::number(*shown, 'g', 8) : QStringLiteral("-"))
                                   .arg(pt.value)});
    }
    return readings;
}

QStringList LiveChart::cursorLines() const {
    if (!cursor_) return {};
    const std::int64_t at = timeAt(cursor_->x());
    const std::int64_t ago = std::max<std::int64_t>(0, endMs() + 1 - at);
    QStringList lines{QStringLiteral("%1 s").arg(
        ago == 0 ? QStringLiteral("0.0") : QStringLiteral("-") + QString::number(ago / 1000.0, 'f', 1))};
    for (const Reading& r : readingsAt(at)) lines << r.text;
    return lines;
}

// A line across the plot where the pointer is and, beside it, the time and
// each shown output's value there in the output's colour, on the background
// so it stays readable over the traces.
void LiveChart::paintCursor(QPainter& p, const QRect& area) {
    if (!cursor_) return;
    const int x = cursor_->x();
    const QColor text = palette().color(QPalette::Text);
    p.setPen(QPen(text, 1));
    p.drawLine(QPoint(x, area.top()), QPoint(x, area.bottom()));
    const QStringList lines = cursorLines();
    const std::vector<Reading> readings = readingsAt(timeAt(x));
    const QFontMetrics fm = fontMetrics();
    int w = 0;
    for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
    const int pad = 4, h = int(lines.size()) * fm.height() + 2 * pad;
    // In high contrast the texts are in the text colour, each after a
    // swatch of its line.
    const bool plain = a11y::HighContrast();
    const int swatch = plain ? fm.height() : 0;
    QRect box(x + 8, area.top() + 8, w + swatch + 2 * pad, h);
    if (box.right() > area.right()) box.moveRight(x - 8);
    box.moveLeft(std::max(area.left() + 1, box.left()));
    p.fillRect(box, palette().color(QPalette::Base));
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    for (int k = 0; k < int(lines.size()); ++k) {
        const QRect row(box.left() + pad + swatch, box.top() + pad + k * fm.height(), w, fm.height());
        if (k > 0 && plain) {
            const int index = readings[std::size_t(k - 1)].index;
            PaintSwatch(p, QRect(row.left() - swatch, row.top(), swatch - 4, row.height()), index, seriesColour(index));
        }
        p.setPen(k == 0 || plain ? text : seriesColour(readings[std::size_t(k - 1)].index));
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, lines[k]);
    }
}

bool LiveChart::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip) return QWidget::event(e);
    auto* help = static_cast<QHelpEvent*>(e);
    const QRect area = plotArea();
    if (!area.contains(help->pos())) {
        QToolTip::hideText();
        return true;
    }
    // The newest point at or before the time under the pointer, per shown output.
    QStringList lines;
    for (const Reading& r : readingsAt(timeAt(help->pos().x()))) lines << r.text;
    if (lines.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), lines.join(QLatin1Char('\n')), this);
    return true;
}

// ---------------------------------------------------------------------------
// LiveValuesWindow

LiveValuesWindow::LiveValuesWindow(const LiveFeed& feed, QWidget* parent)
    : QWidget(parent, Qt::Window), chart_(new LiveChart(feed, this)), span_(new QComboBox(this)),
      scale_(new QComboBox(this)), pause_(new QPushButton(QStringLiteral("&Pause"), this)) {
    setObjectName(QStringLiteral("frmLiveValues"));
    setWindowTitle(QStringLiteral("Live Values"));
    auto* outputs = new QGridLayout;
    outputs->setSpacing(2);
    for (int i = 0; i < kOutputCount; ++i) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("chkOutput%1").arg(i + 1));
        connect(box, &QCheckBox::toggled, chart_, [this, i](bool on) { chart_->setShown(i, on); });
        outputs->addWidget(box, i, 0);
        boxes_[static_cast<std::size_t>(i)] = box;
    }
    outputs->setRowStretch(kOutputCount, 1);
    boxes_[0]->setChecked(true);
    colourBoxes();

    // One axis compares outputs in the same unit; each on its own scale
    // shows the shape of every output, however far apart their values lie.
    scale_->setObjectName(QStringLiteral("cboScale"));
    scale_->addItem(QStringLiteral("One axis for all"), int(LiveChart::Scale::Shared));
    scale_->addItem(QStringLiteral("Each output on its own scale"), int(LiveChart::Scale::PerOutput));
    connect(scale_, &QComboBox::currentIndexChanged, chart_,
            [this] { chart_->setScale(LiveChart::Scale(scale_->currentData().toInt())); });

    span_->setObjectName(QStringLiteral("cboTimeWindow"));
    for (const auto& [text, ms] :
         {std::pair{"10 s", 10'000}, {"1 min", 60'000}, {"10 min", 600'000}, {"1 h", 3'600'000}})
        span_->addItem(QString::fromLatin1(text), ms);
    span_->setCurrentIndex(1);
    connect(span_, &QComboBox::currentIndexChanged, chart_,
            [this] { chart_->setSpanMs(span_->currentData().toLongLong()); });
    pause_->setObjectName(QStringLiteral("cmdPause"));
    pause_->setCheckable(true);
    connect(pause_, &QPushButton::toggled, chart_, [this](bool on) {
        chart_->setPaused(on);
        pause_->setText(on ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
    });
    auto* save = new QPushButton(QStringLiteral("&Save Picture..."), this);
    save->setObjectName(QStringLiteral("cmdSavePicture"));
    connect(save, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("Save Picture"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("PNG pictures (*.png)"));
        dialog.setDefaultSuffix(QStringLiteral("png"));
        if (prompt::prompter().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        QString why;
        if (!SavePicture(dialog.selectedFiles().constFirst(), &why))
            prompt::prompter().message(this, why, windowTitle(), prompt::Icon::Warning);
    });

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Time window:"), this));
    bar->addWidget(span_);
    bar->addWidget(new QLabel(QStringLiteral("Scale:"), this));
    bar->addWidget(scale_);
    bar->addWidget(pause_);
    bar->addStretch(1);
    bar->addWidget(save);
    auto* body = new QHBoxLayout;
    body->addLayout(outputs);
    body->addWidget(chart_, 1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(bar);
    top->addLayout(body, 1);

    // Redrawn five times a second; the drawing reduces to the pixel width.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        refreshNames();
        if (!chart_->paused()) chart_->update();
    });
    timer->start(200);
    refreshNames();
}

QRect PlaceBeside(const QRect& main, const QSize& size, const QRect& screen) {
    constexpr int kGap = 8;
    const int top = std::clamp(main.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    const QRect right(QPoint(main.right() + 1 + kGap, top), size);
    if (screen.contains(right)) return right;
    const QRect left(QPoint(main.left() - kGap - size.width(), top), size);
    if (screen.contains(left)) return left;
    QRect centred(QPoint(), size);
    centred.moveCenter(main.center());
    // On the screen where it can be; its top left corner never off it.
    centred.moveLeft(std::max(screen.left(), std::min(centred.left(), screen.right() + 1 - size.width())));
    centred.moveTop(std::max(screen.top(), std::min(centred.top(), screen.bottom() + 1 - size.height())));
    return centred;
}

void LiveValuesWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (std::exchange(placed_, true) || !parentWidget()) return;
    const QWidget* main = parentWidget()->window();
    const QScreen* screen = main->screen();
    if (!screen) return;
    // The frame as the main window's is, before the window manager has said.
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    const QMargins mainFrame(main->geometry().left() - main->frameGeometry().left(),
                             main->geometry().top() - main->frameGeometry().top(),
                             main->frameGeometry().right() - main->geometry().right(),
                             main->frameGeometry().bottom() - main->geometry().bottom());
    const QMargins margins = frame.isNull() ? mainFrame : frame;
    const QSize outer = size().grownBy(margins);
    move(PlaceBeside(main->frameGeometry(), outer, screen->availableGeometry()).topLeft());
}

// The legend's texts in their lines' colours, as drawn on this palette.
void LiveValuesWindow::colourBoxes() {
    for (int i = 0; i < kOutputCount; ++i) {
        QCheckBox* box = boxes_[static_cast<std::size_t>(i)];
        QPalette pal = box->palette();
        // The window's palette: a change reaches the window before the chart.
        // In high contrast the names are read in the text colour; the lines
        // keep their hues.
        pal.setColor(QPalette::WindowText, a11y::HighContrast() ? palette().color(QPalette::WindowText)
                                                                : LiveChart::SeriesColour(i, palette()));
        box->setPalette(pal);
        // There, a swatch of the line (colour and pattern) beside the name.
        if (a11y::HighContrast()) {
            QPixmap line(box->iconSize());
            line.fill(Qt::transparent);
            QPainter painter(&line);
            LiveChart::PaintSwatch(painter, line.rect(), i, LiveChart::SeriesColour(i, palette()));
            box->setIcon(QIcon(line));
        } else {
            box->setIcon(QIcon());
        }
    }
}

void LiveValuesWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange) colourBoxes();
}

void LiveValuesWindow::refreshNames() {
    for (int i = 0; i < kOutputCount; ++i) {
        const QString name = chart_->feed().device().ChannelTable[i].Name;
        const QString text = name.isEmpty() ? QString::number(i + 1) : QStringLiteral("%1 %2").arg(i + 1).arg(name);
        if (boxes_[static_cast<std::size_t>(i)]->text() != text) boxes_[static_cast<std::size_t>(i)]->setText(text);
    }
}

bool LiveValuesWindow::SavePicture(const QString& path, QString* why) const {
    const QImage image = chart_->grab().toImage();
    if (image.save(path, "PNG")) return true;
    if (why) *why = QStringLiteral("The picture could not be written to %1.").arg(path);
    return false;
}

} // namespace vcfg
