#pragma once
// The outputs' live values (code 100) over time, without a window: a ring of
// the latest points per output, the reduction of a time span to one minimum
// and maximum per pixel column, the conversion to display units, the stale
// rule, and the CSV rows a recording writes. Times are milliseconds of a
// monotonic clock the caller owns, so every piece runs from tables in tests.
#include "configcore/configstate.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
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

struct Column;

// The latest `capacity` points of one output, oldest first. Times never go
// back: a point stamped before the newest one takes the newest one's time.
// Times and values live in two arrays so a point costs 12 bytes; each block of
// kBlock stored places also keeps a summary (1.5 bytes a point), so reducing
// a long run costs a look per block instead of a look per point.
class Ring {
public:
    explicit Ring(std::size_t capacity = kDefaultCapacity);

    void push(std::int64_t ms, std::int32_t value);
    void clear();

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return places_; }
    bool empty() const { return size_ == 0; }
    Point at(std::size_t i) const; // 0 is the oldest
    Point newest() const { return at(size_ - 1); }
    // The index of the first point at or after `ms` (size() when none).
    std::size_t lowerBound(std::int64_t ms) const;
    // Bytes the ring holds whatever its fill.
    std::size_t bytes() const {
        return places_ * (sizeof(std::int64_t) + sizeof(std::int32_t)) + BlockCount() * sizeof(Block);
    }

    static constexpr std::size_t kBlock = 16;

private:
    // The reduction reads the block summaries and the places they cover.
    friend std::vector<Column> Decimate(const Ring&, std::int64_t, std::int64_t, int);

    // i < capacity(), so one subtraction does the wrap (a division per look
    // would be the cost of a long run).
    std::size_t physical(std::size_t i) const {
        const std::size_t p = head_ + i;
        return p >= places_ ? p - places_ : p;
    }
    void store(std::size_t p, std::int64_t ms, std::int32_t value);

    std::size_t BlockCount() const { return (places_ + kBlock - 1) / kBlock; }

    // Made with the first point and left uninitialised: a place is read only
    // after it was written, so the memory of a ring is taken from the system
    // as points arrive, and an output that never has a value takes none.
    std::size_t places_;
    std::unique_ptr<std::int64_t[]> times_;
    std::unique_ptr<std::int32_t[]> values_;
    // What was stored in a block's places since its first place was last
    // written: complete for every block but the one being written.
    struct Block {
        std::int64_t lastMs;
        std::int32_t min, max, first, last;
    };
    std::unique_ptr<Block[]> blocks_;
    std::size_t head_ = 0; // the oldest point
    std::size_t size_ = 0;
};

// One pixel column of a plot: the smallest and largest value whose time falls
// into it, and its first and last (where the line enters and leaves it);
// `any` is false for a column without points.
struct Column {
    bool any = false;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    friend bool operator==(const Column&, const Column&) = default;
};

// The span [from, to) cut into `width` equal columns, each with the extremes
// of its points. Empty for width < 1 or an empty span. Where the span holds
// on average kCoarseBlocks blocks of points or more per column, whole blocks
// go to the column where their middle falls (the point before the block and
// its last point halfway), so a column's edge may move by up to half a block,
// an eighth of a column or less; narrower columns have exact edges. The cost
// is a look per block of points, plus the points of one block per column
// when the edges are exact.
inline constexpr std::size_t kCoarseBlocks = 4;
std::vector<Column> Decimate(const Ring& ring, std::int64_t from, std::int64_t to, int width);

// The extremes of a set of columns; nullopt when none has a point.
struct Range {
    std::int32_t min;
    std::int32_t max;
};
std::optional<Range> RangeOf(const std::vector<Column>& columns);

// Where a value axis over [lo, hi] has its grid lines: every multiple of a
// step of 1, 2 or 5 × 10^n inside the range, the step the smallest that
// gives at most `most` intervals. Empty unless lo < hi and most >= 1.
std::vector<double> AxisTicks(double lo, double hi, int most);
// The time between grid lines of a time axis `spanMs` long: the shortest of
// 1, 2, 5, 10, 15 and 30 seconds, 1, 2, 5, 10, 15 and 30 minutes and whole
// hours that gives at most `most` intervals.
std::int64_t TimeStepMs(std::int64_t spanMs, int most);

// The pixel rows a series covers in one pixel column, top and bottom
// included; empty when top > bottom.
struct RowSpan {
    int top = 0;
    int bottom = -1;
    bool empty() const { return top > bottom; }
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// A series as an aliased line draws it, one span per pixel column: the rows
// of the column's own extremes, plus the straight line from each column's
// last value to the next column with points' first value, across empty
// columns too. A value's row is value × rowPerValue + rowAtZero, rounded and
// held within [top, bottom].
std::vector<RowSpan> TraceRows(const std::vector<Column>& columns, double rowPerValue, double rowAtZero, int top,
                               int bottom);

// The same line before rounding: per pixel column the rows it passes as
// fractions (a value's row is value × rowPerValue + rowAtZero held within
// [top, bottom]), for drawing it with soft edges. TraceRows rounds both ends.
struct RowExtent {
    bool any = false;
    double top = 0;
    double bottom = 0;
};
std::vector<RowExtent> TraceExtents(const std::vector<Column>& columns, double rowPerValue, double rowAtZero,
                                    double top, double bottom);

// The rows of each pixel column painted so far, for drawing overlapping
// series from the topmost down so that no pixel is painted twice: dense
// series that hide one another cost the plot's area, not their count.
class Coverage {
public:
    explicit Coverage(int columns) : painted_(static_cast<std::size_t>(std::max(columns, 0))) {}

    // Marks `rows` of `column` painted; part(top, bottom) gets each piece
    // that was not painted before, top first.
    template <class F>
    void paint(int column, RowSpan rows, F&& part) {
        if (rows.empty() || column < 0 || std::size_t(column) >= painted_.size()) return;
        std::vector<RowSpan>& list = painted_[static_cast<std::size_t>(column)];
        // The list is sorted and its spans neither touch nor overlap.
        int y = rows.top;
        for (const RowSpan& s : list) {
            if (s.bottom < y) continue;
            if (s.top > rows.bottom) break;
            if (s.top > y) part(y, s.top - 1);
            y = s.bottom + 1;
        }
        if (y <= rows.bottom) part(y, rows.bottom);
        auto first = std::find_if(list.begin(), list.end(), [&](const RowSpan& s) { return s.bottom + 1 >= rows.top; });
        auto last = std::find_if(first, list.end(), [&](const RowSpan& s) { return s.top - 1 > rows.bottom; });
        for (auto it = first; it != last; ++it) {
            rows.top = std::min(rows.top, it->top);
            rows.bottom = std::max(rows.bottom, it->bottom);
        }
        list.insert(list.erase(first, last), rows);
    }
    const std::vector<RowSpan>& painted(int column) const { return painted_[static_cast<std::size_t>(column)]; }

private:
    std::vector<std::vector<RowSpan>> painted_;
};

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
    bool writePending(); // false with file_'s error when the system refused a part

    QFile file_;
    QByteArray pending_; // rows not yet handed to the system
    std::int64_t lastFlushMs_ = 0;
    qint64 size_ = 0;
    qint64 rows_ = 0;
    QString error_;
};

} // namespace vcfg::live
