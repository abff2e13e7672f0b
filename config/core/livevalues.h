#pragma once
// The outputs' live values (code 100) over time, without a window: a ring of
// the latest points per output, the reduction of a time span to one minimum
// and maximum per pixel column, the conversion to display units, the stale
// rule, and the CSV rows a recording writes. Times are milliseconds of a
// monotonic clock the caller owns, so every piece runs from tables in tests.
#include "configstate.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vcfg::live {

// The longest span a window shows, and the report rate a ring is sized for:
// at up to 50 reports a second an output keeps a whole hour.
inline constexpr std::int64_t kLongestSpanMs = 3600 * 1000;
inline constexpr int kSizedForReportsPerSecond = 50;
inline constexpr std::size_t kDefaultCapacity = 3600 * kSizedForReportsPerSecond;

struct Point {
    std::int64_t ms;
    std::int32_t value;
    friend bool operator==(const Point&, const Point&) = default;
};

// The latest `capacity` points of one output, oldest first. Times never go
// back: a point stamped before the newest one takes the newest one's time.
// Times and values live in two arrays so a point costs 12 bytes.
class Ring {
public:
    explicit Ring(std::size_t capacity = kDefaultCapacity);

    void push(std::int64_t ms, std::int32_t value);
    void clear();

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return times_.size(); }
    bool empty() const { return size_ == 0; }
    Point at(std::size_t i) const; // 0 is the oldest
    Point newest() const { return at(size_ - 1); }
    // The index of the first point at or after `ms` (size() when none).
    std::size_t lowerBound(std::int64_t ms) const;
    // Bytes the ring holds whatever its fill.
    std::size_t bytes() const { return times_.size() * (sizeof(std::int64_t) + sizeof(std::int32_t)); }

    // The points from index `first` on, as at most two runs of contiguous
    // memory, oldest first: f(times, values, count).
    template <class F>
    void forEachRun(std::size_t first, F&& f) const {
        while (first < size_) {
            const std::size_t p = physical(first);
            const std::size_t n = std::min(size_ - first, times_.size() - p);
            f(times_.data() + p, values_.data() + p, n);
            first += n;
        }
    }

private:
    std::size_t physical(std::size_t i) const { return (head_ + i) % times_.size(); }

    std::vector<std::int64_t> times_;
    std::vector<std::int32_t> values_;
    std::size_t head_ = 0; // the oldest point
    std::size_t size_ = 0;
};

// One pixel column of a plot: the smallest and largest value whose time falls
// into it; `any` is false for a column without points.
struct Column {
    bool any = false;
    std::int32_t min = 0;
    std::int32_t max = 0;
    friend bool operator==(const Column&, const Column&) = default;
};

// The span [from, to) cut into `width` equal columns, each with the extremes
// of its points. Empty for width < 1 or an empty span. The cost is the
// points inside the span plus a binary search.
std::vector<Column> Decimate(const Ring& ring, std::int64_t from, std::int64_t to, int width);

// The extremes of a set of columns; nullopt when none has a point.
struct Range {
    std::int32_t min;
    std::int32_t max;
};
std::optional<Range> RangeOf(const std::vector<Column>& columns);

// The value in the output's display units: value × DisplayScale +
// DisplayOffset. The scale is the device's text with "." as decimal point;
// nullopt when it is not a number.
std::optional<double> DisplayValue(std::int32_t value, const QString& displayScale, std::int32_t displayOffset);
inline std::optional<double> DisplayValue(std::int32_t value, const ChannelSettings& s) {
    return DisplayValue(value, s.DisplayScale, s.DisplayOffset);
}

// A number as text with "." whatever the locale, in the shortest form that
// reads back to the same double, without exponent below 1e15 ("0.25", "-40",
// "1000000", "0.0000001", "1e+20").
QByteArray FormatNumber(double value);

// How long an output may stay without a live value before its trend turns
// grey: one update period (UpdateRate, ms; none when not positive), plus its
// bus timeout (Timeout, ms), plus one tick of the main timer, which is how
// late the configurator may see a report.
std::int64_t StaleAfterMs(const ChannelSettings& s);
// Stale when no value ever came, or the last came more than `staleAfterMs`
// before `now`.
bool IsStale(std::optional<std::int64_t> lastMs, std::int64_t nowMs, std::int64_t staleAfterMs);

// The sixteen outputs' rings and when each last reported.
class LiveValues {
public:
    explicit LiveValues(std::size_t capacity = kDefaultCapacity);

    // Output index 0..15; others are ignored.
    void add(int index, std::int64_t ms, std::int32_t value);
    void clear();

    const Ring& ring(int index) const { return rings_[static_cast<std::size_t>(index)]; }
    std::optional<std::int64_t> lastMs(int index) const;
    bool isStale(int index, std::int64_t nowMs, const ChannelSettings& s) const {
        return IsStale(lastMs(index), nowMs, StaleAfterMs(s));
    }
    std::size_t bytes() const;

private:
    std::array<Ring, kOutputCount> rings_;
};

// One row of a recording.
struct Row {
    std::int64_t ms; // since the recording started
    int output;      // 1..16
    QString name;
    std::int32_t value;                 // microvolts
    std::optional<double> displayValue; // empty when the scale is no number
};

// "time_s,output,name,value_uV,display_value\r\n"
QByteArray CsvHeader();
// One CSV line: the time in seconds with three decimals, the name quoted as
// CSV quotes ("" for "), the display value empty when there is none; UTF-8,
// "." as decimal point, CR LF at the end.
QByteArray CsvRow(const Row& row);
// The row of a live value of output `index` (0..15) as ChannelTable names and
// scales it.
Row RowOf(std::int64_t ms, int index, std::int32_t value, const ChannelSettings& s);

// Appends rows to a CSV file: the header first when the file is new or empty,
// then one row per report. Written through a buffer, flushed whenever a
// second has passed since the last flush (on a row or on flushIfDue, which the
// owner calls on its timer), so a crash loses at most about a second. A write
// that fails stops the recording; error() says why.
class Recorder {
public:
    static constexpr std::int64_t kFlushEveryMs = 1000;

    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Opens `path` for appending; false, with error(), when it cannot.
    bool start(const QString& path, std::int64_t nowMs);
    void stop();
    bool recording() const { return file_.isOpen(); }

    // Appends one row; false (and stopped) when the file refused it.
    bool write(const Row& row, std::int64_t nowMs);
    bool flushIfDue(std::int64_t nowMs);

    // The file's size including what waits in the buffer.
    qint64 size() const { return size_; }
    qint64 rows() const { return rows_; }
    QString path() const { return file_.fileName(); }
    QString error() const { return error_; }

private:
    bool fail();

    QFile file_;
    std::int64_t lastFlushMs_ = 0;
    qint64 size_ = 0;
    qint64 rows_ = 0;
    QString error_;
};

} // namespace vcfg::live
