#include "configcore/livevalues.h"

#include "configcore/linksession.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace vcfg::live {

// ---------------------------------------------------------------------------
// Ring

Ring::Ring(std::size_t capacity) : places_(std::max<std::size_t>(capacity, 1)) {}

void Ring::store(std::size_t p, std::int64_t ms, std::int32_t value) {
    if (!times_) {
        times_.reset(new std::int64_t[places_]);
        values_.reset(new std::int32_t[places_]);
        blocks_.reset(new Block[BlockCount()]);
    }
    times_[p] = ms;
    values_[p] = value;
    // Places are written in order, so a block's first place starts it afresh.
    Block& b = blocks_[p / kBlock];
    if (p % kBlock == 0) b = {ms, value, value, value, value};
    else b = {ms, std::min(b.min, value), std::max(b.max, value), b.first, value};
}

void Ring::push(std::int64_t ms, std::int32_t value) {
    if (size_ > 0) ms = std::max(ms, times_[physical(size_ - 1)]);
    if (size_ < places_) {
        store(physical(size_++), ms, value);
        return;
    }
    // Full: the newest takes the oldest's place.
    store(head_, ms, value);
    head_ = (head_ + 1) % places_;
}

// Writing starts again at place 0, a block's first place.
void Ring::clear() { head_ = size_ = 0; }

Point Ring::at(std::size_t i) const {
    const std::size_t p = physical(i);
    return {times_[p], values_[p]};
}

std::size_t Ring::lowerBound(std::int64_t ms) const {
    std::size_t lo = 0, hi = size_;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (times_[physical(mid)] < ms) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// ---------------------------------------------------------------------------
// Decimation

std::vector<Column> Decimate(const Ring& ring, std::int64_t from, std::int64_t to, int width) {
    if (width < 1 || to <= from) return {};
    std::vector<Column> columns(static_cast<std::size_t>(width));
    const std::int64_t span = to - from;
    // A point at offset o belongs to column floor(o × width / span), so
    // column c ends where that reaches c + 1.
    const bool exact = span <= std::numeric_limits<std::int64_t>::max() / width;
    auto boundaryOf = [&](std::size_t c) -> std::int64_t {
        const auto next = static_cast<std::int64_t>(c + 1);
        if (!exact) return from + static_cast<std::int64_t>(std::ceil(double(span) * double(next) / double(width)));
        return from + (next * span + width - 1) / width;
    };
    const std::size_t start = ring.lowerBound(from), end = ring.lowerBound(to);
    const std::size_t places = ring.places_;
    const bool coarse = end - start >= kCoarseBlocks * Ring::kBlock * std::size_t(width);
    std::size_t col = 0;
    std::int64_t boundary = boundaryOf(0);
    Column* c = nullptr;     // the column of the point before k
    std::int64_t before = 0; // that point's time
    // Starts a column at time t (the last column ends at `to`, so a time
    // before it finds its column) or widens the current one.
    const auto add = [&](std::int64_t t, std::int32_t min, std::int32_t max, std::int32_t first, std::int32_t last) {
        if (!c || t >= boundary) {
            while (t >= boundary) boundary = boundaryOf(++col);
            c = &columns[col];
            *c = {true, min, max, first, last};
            return;
        }
        c->min = std::min(c->min, min);
        c->max = std::max(c->max, max);
        c->last = last;
    };
    for (std::size_t k = start; k < end;) {
        const std::size_t p = ring.physical(k);
        // A whole block inside the run holds only points newer than its first
        // place (the run cannot pass from the newest point to the oldest), so
        // its summary is complete.
        const std::size_t length = std::min(Ring::kBlock, places - p);
        if (p % Ring::kBlock == 0 && end - k >= length) {
            const Ring::Block& b = ring.blocks_[p / Ring::kBlock];
            if (coarse || (c && b.lastMs < boundary)) {
                add(coarse && c ? before + (b.lastMs - before) / 2 : b.lastMs, b.min, b.max, b.first, b.last);
                before = b.lastMs;
                k += length;
                continue;
            }
            // A block across a column's edge: its points as runs, one per
            // column they fall into, each run's extremes in one tight loop.
            // The same columns as adding the points one by one.
            const std::int64_t* times = ring.times_.get();
            const std::int32_t* values = ring.values_.get();
            for (std::size_t q = p, stop = p + length; q < stop;) {
                const std::int32_t v = values[q];
                add(times[q], v, v, v, v); // opens the column of this point when it is a new one
                std::size_t r = q + 1;
                std::int32_t lo = c->min, hi = c->max;
                for (; r < stop && times[r] < boundary; ++r) {
                    lo = std::min(lo, values[r]);
                    hi = std::max(hi, values[r]);
                }
                c->min = lo;
                c->max = hi;
                c->last = values[r - 1];
                q = r;
            }
            before = times[p + length - 1];
            k += length;
            continue;
        }
        const std::int32_t v = ring.values_[p];
        before = ring.times_[p];
        add(before, v, v, v, v);
        ++k;
    }
    return columns;
}

std::optional<Range> RangeOf(const std::vector<Column>& columns) {
    std::optional<Range> r;
    for (const Column& c : columns) {
        if (!c.any) continue;
        if (!r) r = Range{c.min, c.max};
        else {
            r->min = std::min(r->min, c.min);
            r->max = std::max(r->max, c.max);
        }
    }
    return r;
}

std::vector<RowExtent> TraceExtents(const std::vector<Column>& columns, double rowPerValue, double rowAtZero,
                                    double top, double bottom) {
    std::vector<RowExtent> rows(columns.size());
    const auto rowOf = [&](std::int32_t v) { return std::clamp(double(v) * rowPerValue + rowAtZero, top, bottom); };
    const auto cover = [&](std::size_t c, double a, double b) {
        RowExtent& s = rows[c];
        const double lo = std::min(a, b), hi = std::max(a, b);
        if (!s.any) s = {true, lo, hi};
        else s = {true, std::min(s.top, lo), std::max(s.bottom, hi)};
    };
    std::optional<std::size_t> previous;
    double leave = 0; // the row where the line left the previous column
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const Column& col = columns[c];
        if (!col.any) continue;
        cover(c, rowOf(col.min), rowOf(col.max));
        if (previous) {
            // The joining line runs from the middle of the previous column to
            // the middle of this one; each column in between takes the rows
            // it passes within that column's width.
            const double enter = rowOf(col.first);
            if (c == *previous + 1) { // the common case of dense data: meet halfway
                const double middle = (leave + enter) / 2;
                cover(c - 1, leave, middle);
                cover(c, middle, enter);
            } else {
                const double x0 = double(*previous), dx = double(c) - x0;
                const auto at = [&](double x) { return leave + (enter - leave) * (x - x0) / dx; };
                for (std::size_t k = *previous; k <= c; ++k) {
                    const double a = std::max(double(k) - 0.5, x0), b = std::min(double(k) + 0.5, double(c));
                    cover(k, at(a), at(b));
                }
            }
        }
        previous = c;
        leave = rowOf(col.last);
    }
    return rows;
}

std::vector<RowSpan> TraceRows(const std::vector<Column>& columns, double rowPerValue, double rowAtZero, int top,
                               int bottom) {
    // Half up, as floor(x + 0.5); rows are held within int, and a call to
    // the library's rounding per end was a tenth of a redraw. Rounding is
    // monotonic, so rounding a column's extent gives the union of its
    // rounded pieces.
    const auto round = [](double x) {
        const double y = x + 0.5;
        const int t = int(y);
        return t - (y < double(t));
    };
    const std::vector<RowExtent> extents = TraceExtents(columns, rowPerValue, rowAtZero, top, bottom);
    std::vector<RowSpan> rows(extents.size());
    for (std::size_t c = 0; c < extents.size(); ++c)
        if (extents[c].any) rows[c] = {round(extents[c].top), round(extents[c].bottom)};
    return rows;
}

std::vector<double> AxisTicks(double lo, double hi, int most) {
    if (!(lo < hi) || most < 1 || !std::isfinite(hi - lo)) return {};
    // The step as m × 10^e with m one of 1, 2, 5 (10 becomes 1 × 10^(e+1)).
    const double raw = (hi - lo) / most;
    int e = int(std::floor(std::log10(raw)));
    double m = 10;
    for (const double candidate : {1.0, 2.0, 5.0})
        if (candidate * std::pow(10.0, e) >= raw) {
            m = candidate;
            break;
        }
    if (m == 10) m = 1, ++e;
    // k × m divided by 10^-e, not k × (m × 10^e): 10^-e is exact, so 0.3
    // reads 0.3 and not 0.30000000000000004.
    const double scale = std::pow(10.0, std::abs(e));
    const auto value = [&](double k) { return e < 0 ? k * m / scale : k * m * scale; };
    const double step = value(1);
    // At least the range over `most`, so there are most + 1 lines at most.
    const double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
    std::vector<double> ticks;
    for (double k = first; k <= last; ++k) ticks.push_back(k == 0 ? 0.0 : value(k));
    return ticks;
}

std::int64_t TimeStepMs(std::int64_t spanMs, int most) {
    static constexpr std::int64_t kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    for (const std::int64_t s : kSteps)
        if (s * 1000 * std::max(most, 1) >= spanMs) return s * 1000;
    const std::int64_t hours = (spanMs + 3'600'000LL * std::max(most, 1) - 1) / (3'600'000LL * std::max(most, 1));
    return hours * 3'600'000;
}

// ---------------------------------------------------------------------------
// Display units

std::optional<double> DisplayValue(std::int32_t value, const QString& displayScale, std::int32_t displayOffset) {
    const QByteArray text = displayScale.trimmed().toLatin1();
    double scale = 0;
    const char* end = text.constData() + text.size();
    const auto [ptr, ec] = std::from_chars(text.constData(), end, scale);
    if (text.isEmpty() || ec != std::errc() || ptr != end) return std::nullopt;
    return double(value) * scale + double(displayOffset);
}

QByteArray FormatNumber(double value) {
    // Plain digits where a spreadsheet reads them best, exponents beyond.
    char buffer[64];
    const auto format = std::abs(value) < 1e15 ? std::chars_format::fixed : std::chars_format::general;
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    if (ec != std::errc()) return QByteArray();
    return QByteArray(buffer, static_cast<int>(ptr - buffer));
}

// ---------------------------------------------------------------------------
// Staleness

std::int64_t StaleAfterMs(const ChannelSettings& s) {
    return std::int64_t(std::max(s.UpdateRate, 0)) + std::max(s.Timeout, 0) + LinkSession::kTickMs;
}

bool IsStale(std::optional<std::int64_t> lastMs, std::int64_t nowMs, std::int64_t staleAfterMs) {
    return !lastMs || nowMs - *lastMs > staleAfterMs;
}

LiveValues::LiveValues(std::size_t capacity) {
    if (capacity == kDefaultCapacity) return;
    for (Ring& r : rings_) r = Ring(capacity);
}

void LiveValues::add(int index, std::int64_t ms, std::int32_t value) {
    if (index < 0 || index >= kOutputCount) return;
    rings_[static_cast<std::size_t>(index)].push(ms, value);
}

void LiveValues::clear() {
    for (Ring& r : rings_) r.clear();
}

std::optional<std::int64_t> LiveValues::lastMs(int index) const {
    const Ring& r = ring(index);
    if (r.empty()) return std::nullopt;
    return r.newest().ms;
}

std::size_t LiveValues::bytes() const {
    std::size_t n = 0;
    for (const Ring& r : rings_) n += r.bytes();
    return n;
}

// ---------------------------------------------------------------------------
// CSV

QByteArray CsvHeader() { return QByteArrayLiteral("time_s,output,name,value_uV,display_value\r\n"); }

namespace {
QByteArray CsvText(const QString& text) {
    QByteArray out = text.toUtf8();
    // Quoted always: names hold commas, and a quoted field reads back the same.
    out.replace('"', QByteArrayLiteral("\"\""));
    return '"' + out + '"';
}
} // namespace

QByteArray CsvRow(const Row& row) {
    // Whole milliseconds as seconds with three decimals, from integers, so
    // no rounding and no locale comes in.
    const std::int64_t whole = row.ms / 1000;
    const std::int64_t millis = std::llabs(row.ms % 1000);
    QByteArray line;
    if (row.ms < 0 && whole == 0) line += '-';
    line += QByteArray::number(qlonglong(whole)) + '.' + QByteArray::number(qlonglong(millis)).rightJustified(3, '0');
    line += ',' + QByteArray::number(row.output) + ',' + CsvText(row.name) + ',' + QByteArray::number(row.value) + ',';
    if (row.displayValue) line += FormatNumber(*row.displayValue);
    line += "\r\n";
    return line;
}

Row RowOf(std::int64_t ms, int index, std::int32_t value, const ChannelSettings& s) {
    return Row{ms, index + 1, s.Name, value, DisplayValue(value, s)};
}

// ---------------------------------------------------------------------------
// Recorder

Recorder::~Recorder() { stop(); }

bool Recorder::start(const QString& path, std::int64_t nowMs) {
    stop();
    error_.clear();
    rows_ = 0;
    pending_.clear();
    file_.setFileName(path);
    // Unbuffered: the buffer is ours, so a write the disk takes only in part
    // is carried on until the system names its reason (QFile's own buffer
    // reports such a write as "Unknown error").
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        error_ = file_.errorString();
        return false;
    }
    size_ = file_.size();
    lastFlushMs_ = nowMs;
    if (size_ == 0) {
        pending_ = CsvHeader();
        size_ = pending_.size();
        if (!writePending()) return fail();
    }
    return true;
}

void Recorder::stop() {
    if (!file_.isOpen()) return;
    if (!writePending()) error_ = file_.errorString();
    file_.close();
}

bool Recorder::fail() {
    error_ = file_.errorString();
    pending_.clear();
    file_.close();
    return false;
}

bool Recorder::writePending() {
    qsizetype done = 0;
    while (done < pending_.size()) {
        const qint64 n = file_.write(pending_.constData() + done, pending_.size() - done);
        if (n <= 0) {
            pending_.remove(0, done);
            return false;
        }
        done += n;
    }
    pending_.clear();
    return true;
}

bool Recorder::write(const Row& row, std::int64_t nowMs) {
    if (!file_.isOpen()) return false;
    const QByteArray line = CsvRow(row);
    pending_ += line;
    size_ += line.size();
    ++rows_;
    return flushIfDue(nowMs);
}

bool Recorder::flushIfDue(std::int64_t nowMs) {
    if (!file_.isOpen()) return false;
    if (nowMs - lastFlushMs_ < kFlushEveryMs) return true;
    lastFlushMs_ = nowMs;
    return writePending() || fail();
}

} // namespace vcfg::live
