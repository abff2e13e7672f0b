#include "configcore/channelfield.h"

namespace vcfg {

namespace {

// The columns are the key and positions 1 .. n - 1, each written by exactly
// one setting; the boxes are the key's 0 and one per setting.
constexpr bool ColumnsAndBoxesComplete() {
    for (int p = 1; p < ColumnCount(); ++p)
        if (!FieldOfColumn(p)) return false;
    for (const ChannelField& f : ChannelFields())
        if (f.columnPosition < 1 || f.columnPosition >= ColumnCount() || f.box < 1 ||
            f.box > static_cast<int>(kSettingCount) || FieldOfBox(f.box) != &f)
            return false;
    return true;
}
static_assert(ColumnsAndBoxesComplete());

} // namespace

const ChannelField* FieldOfEvent(host::DispId event) {
    for (const ChannelField& f : ChannelFields())
        if (f.event == event) return &f;
    return nullptr;
}

} // namespace vcfg
