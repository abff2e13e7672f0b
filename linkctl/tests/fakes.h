#pragma once
// A host that writes every event and message into one log, in order, and
// the tests' serial backend.
#include "host/dispatch.h"
#include "host/site.h"
#include "linkctl/control.h"
#include "linkctl/link_state.h"
#include "testing/fakeserial.h"

#include <sstream>
#include <string>
#include <vector>

namespace linkctl::testing {

// "Length(16, 3)", "Disconnect()", "message: <text>", "about: <caption> | <text>".
class Recorder : public host::EventSink, public host::Site {
public:
    std::vector<std::string> log;
    int modified = 0;
    std::function<void(host::DispId)> onEvent; // runs inside the event, for call-back tests

    void OnEvent(host::DispId id, std::span<const host::Variant> params) override {
        const host::EventInfo* e = CQZ5ParserCtrl::TypeInfoOf().event(id);
        std::ostringstream s;
        s << (e ? e->name : "?") << '(';
        for (std::size_t i = 0; i < params.size(); ++i) s << (i ? ", " : "") << text(params[i]);
        s << ')';
        log.push_back(s.str());
        // Runs after the entry is logged, so events raised from inside the callback appear after
        // the one that caused them.
        if (onEvent) onEvent(id);
    }
    void ShowMessage(const std::u16string& t, const std::u16string&) override {
        log.push_back("message: " + host::ToUtf8(t));
    }
    void ShowAbout(const std::u16string& caption, const std::u16string& t) override {
        log.push_back("about: " + host::ToUtf8(caption) + " | " + host::ToUtf8(t));
    }
    void SetModified() override { ++modified; }

    static std::string text(const host::Variant& v) {
        switch (v.type()) {
        case host::VarType::I4: return std::to_string(v.toI4());
        case host::VarType::R4: {
            std::ostringstream s;
            // Stream formatting keeps floats short: 0.5 logs as 0.5, where std::to_string would
            // give 0.500000.
            s << v.toR4();
            return s.str();
        }
        case host::VarType::Text: return '"' + host::ToUtf8(v.toText()) + '"';
        case host::VarType::Bool: return v.toBool() ? "true" : "false";
        default: return "?";
        }
    }
};

} // namespace linkctl::testing
