/*
 * Maps a numeric field code to the member of a channel record that holds it, so a caller with only
 * a code in hand can read or write the field. Integer and text fields have separate lookups.
 */
#include "linkctl/store.h"

namespace linkctl {

// The pointer leads into r itself and lasts no longer than the record. Null means that the code
// names no integer field, so test it before use.
std::int32_t* IntegerField(ChannelRecord& r, int c) {
    namespace k = protocol::code;
    switch (c) {
    case k::SourceChannel: return &r.SourceChannel;
    case k::Index: return &r.Index;
    case k::Length: return &r.Length;
    case k::StorageType: return &r.StorageType;
    case k::OutputOffset: return &r.OutputOffset;
    case k::DisplayOffset: return &r.DisplayOffset;
    case k::Options: return &r.Options;
    case k::OutputType: return &r.OutputType;
    case k::OutputMode: return &r.OutputMode;
    case k::AuxValue: return &r.AuxValue;
    case k::DefaultValue: return &r.DefaultValue;
    case k::Timeout: return &r.Timeout;
    case k::LiveValue: return &r.Value;
    default: return nullptr;
    }
}

std::string* TextField(ChannelRecord& r, int c) {
    namespace k = protocol::code;
    switch (c) {
    case k::Message: return &r.Message;
    case k::Filter: return &r.Filter;
    case k::OutputScale: return &r.OutputScale;
    case k::DisplayScale: return &r.DisplayScale;
    case k::Name: return &r.Name;
    case k::Comments: return &r.Comments;
    default: return nullptr;
    }
}

} // namespace linkctl
