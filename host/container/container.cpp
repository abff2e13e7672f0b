/*
 * Reads one command line at a time, turns it into calls on a single control and writes the outcome
 * as text. Session::execute cuts the line with SplitWords, tries the built-in words, then the
 * commands that were added, then call, get and put, whose arguments pass the added parsers before
 * ParseScalar. The Session starts out as both the control's site and its event sink, so an event
 * fired during Invoke is written before the result line. Whatever goes through Session::line has
 * its control characters escaped and is flushed at once.
 */
#include "container.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace host::container {

std::string Quote(std::u16string_view text) { return QuoteText(text); }

std::string PrintableLine(std::string_view line) { return EscapeControls(FromUtf8(line)); }

// An empty line gives npos just as a blank one does, and testing for it first keeps line[first]
// within bounds.
bool IsNoCommand(std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r\n\v\f");
    return first == std::string_view::npos || line[first] == '#';
}

namespace {

// A real in its shortest form, which reads back as the same number: a whole
// real beyond the 32-bit range would print as digits alone, which read as a
// whole number that does not fit, so it is written with an exponent instead.
template <typename Real>
std::string realWord(Real x) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x); // shortest round-trip form
    const std::string_view shown(buf, static_cast<std::size_t>(r.ptr - buf));
    // An R4 of 4294967296 first comes out as those ten digits, which ParseScalar would refuse as
    // too large for an I4. The second pass gives 4.2949673e+09, whose point and exponent send it
    // to the real branch. Infinity and NaN contain letters, so they are left as they are.
    if (shown.find_first_not_of("-0123456789") == std::string_view::npos &&
        (double(x) > std::numeric_limits<std::int32_t>::max() || double(x) < std::numeric_limits<std::int32_t>::min()))
        r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    return std::string(buf, r.ptr);
}

} // namespace

std::string FormatValue(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty: return "empty";
    case VarType::Bool: return v.toBool() ? "true" : "false";
    case VarType::I2: return std::to_string(v.toI2());
    case VarType::I4: return std::to_string(v.toI4());
    case VarType::R4: return realWord(v.toR4());
    case VarType::Text: return Quote(v.toText());
    case VarType::Color: {
        // Ten characters and the terminator, so 16 bytes hold any 32-bit value.
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", v.toColor().value);
        return buf;
    }
    case VarType::Picture: {
        const auto& p = v.toPicture();
        // A null pointer and a picture object of type None print alike.
        if (!p || p->type == PictureType::None) return "picture(none)";
        const char* kind = p->type == PictureType::Bitmap ? "bitmap"
                           : p->type == PictureType::Icon ? "icon"
                                                          : "metafile";
        return std::string("picture(") + kind + ' ' + std::to_string(p->widthPixels) + 'x' +
               std::to_string(p->heightPixels) + ')';
    }
    // The fields stand in the order ParseFont reads them, as in font("Arial", 8.25, 400, 0,
    // italic). The form font(none) is for output only, since ParseFont insists on a quoted name.
    case VarType::Font: {
        const auto& f = v.toFont();
        if (!f) return "font(none)";
        return "font(" + Quote(f->name) + ", " + realWord(f->pointSize) + ", " + std::to_string(f->weight) + ", " +
               std::to_string(f->charset) + (f->italic ? ", italic" : "") + (f->underline ? ", underline" : "") +
               (f->strikethrough ? ", strikethrough" : "") + ")";
    }
    }
    return "?";
}

// A blank ends a word only outside quotes and parentheses: put 3 font("A B", 8) gives put, 3 and
// font("A B", 8). Quotes and backslashes stay in the word for the argument parsers to undo. An
// open quote is an error, while an open parenthesis runs the word to the end of the line.
std::optional<std::vector<std::string>> SplitWords(std::string_view line, std::string* error) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string w;
        int depth = 0;
        bool inQuote = false;
        while (i < line.size()) {
            const char c = line[i];
            if (inQuote) {
                w += c;
                // The escaped character is copied along with its backslash, so the quote in \"
                // does not end the text.
                if (c == '\\' && i + 1 < line.size()) w += line[++i];
                else if (c == '"') inQuote = false;
            } else if (c == '"') {
                inQuote = true;
                w += c;
            } else if (c == '(') {
                ++depth;
                w += c;
            } else if (c == ')') {
                // A stray ) takes the depth below zero, which is why the test for a blank asks for
                // <= 0 and not for zero.
                --depth;
                w += c;
            } else if ((c == ' ' || c == '\t') && depth <= 0) {
                break;
            } else {
                w += c;
            }
            ++i;
        }
        if (inQuote) {
            if (error) *error = "unterminated text";
            return std::nullopt;
        }
        words.push_back(std::move(w));
    }
    return words;
}

std::optional<Variant> ParseScalar(std::string_view w) {
    if (w.empty()) return std::nullopt;
    if (w == "true") return Variant(true);
    if (w == "false") return Variant(false);
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"') {
        auto s = UnquoteText(w);
        if (!s) return std::nullopt;
        return Variant(std::move(*s));
    }
    // One sign at most, for every form of number.
    const std::string_view body = w.substr(w.front() == '-' || w.front() == '+' ? 1 : 0);
    if (body.empty() || body.front() == '-' || body.front() == '+') return std::nullopt;
    // 0x1E contains an E and is still a whole number, so the hexadecimal prefix is ruled out
    // before a point or an exponent makes the word a real.
    if (w.find_first_of(".eE") != std::string_view::npos && !body.starts_with("0x") && !body.starts_with("0X")) {
        float f = 0;
        // from_chars accepts a minus but no plus, so a leading plus is stepped over. Without the
        // sign check above, +-1.5 would then read as -1.5.
        auto r = std::from_chars(w.data() + (w.front() == '+'), w.data() + w.size(), f);
        // Trailing characters (1.5x) and a value beyond a float's range (1e99) are both refused.
        if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return std::nullopt;
        return Variant(f);
    }
    const auto whole = ReadWholeText(w);
    if (!whole) return std::nullopt;
    if (whole->hex) {
        // A hex text is a 32-bit pattern (0xFFFFFFFF is -1); its sign negates
        // the pattern modulo 2^32.
        if (whole->magnitude > 0xFFFFFFFFull) return std::nullopt;
        auto bits = static_cast<std::uint32_t>(whole->magnitude);
        // Unsigned arithmetic wraps by definition: -0x1 becomes 0xFFFFFFFF, which is -1 as an I4.
        if (whole->negative) bits = 0u - bits;
        return Variant(static_cast<std::int32_t>(bits));
    }
    const auto v = whole->value();
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return Variant(static_cast<std::int32_t>(*v));
}

// The handle must hold a control, as it is used unchecked. The control is given this object's
// address as site and as sink, so the session has to stay where it is while the control lives, and
// the stream must outlive the session.
Session::Session(std::unique_ptr<ControlHandle> handle, std::ostream& out) : handle_(std::move(handle)), out_(out) {
    handle_->control->SetSite(this);
    handle_->control->Advise(this);
}

// Members are destroyed in reverse order, so commands_ would go before handle_, and with it a site
// that only the command handlers keep alive. Resetting the handle here destroys the control while
// that site still exists; events are cut off before that.
Session::~Session() {
    if (handle_ && handle_->control) {
        handle_->control->Advise(nullptr);
        handle_.reset(); // destroy while this site still exists
    }
}

void Session::line(const std::string& text) {
    out_ << PrintableLine(text) << '\n';
    out_.flush();
}

// A parser has three outcomes: a value ends the search, a reason in e ends it with that error, and
// neither passes the word on. ParseScalar comes last, so an added parser can claim a word before
// it.
std::optional<Variant> Session::parseArgument(std::string_view word, std::string* error) const {
    for (const auto& p : parsers_) {
        std::string e;
        if (auto v = p(word, &e)) return v;
        if (!e.empty()) {
            if (error) *error = e;
            return std::nullopt;
        }
    }
    if (auto v = ParseScalar(word)) return v;
    if (error) *error = "cannot read argument " + std::string(word);
    return std::nullopt;
}

void Session::ShowMessage(const std::u16string& text, const std::u16string& caption) {
    line("message " + Quote(caption) + ' ' + Quote(text));
}

void Session::ShowAbout(const std::u16string& caption, const std::u16string& text) { ShowMessage(text, caption); }

void Session::OnEvent(DispId id, std::span<const Variant> params) {
    const EventInfo* e = handle_->control->typeInfo().event(id);
    std::string s = "event " + std::to_string(id) + ' ' + (e ? e->name : std::string("?")) + '(';
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i) s += ", ";
        s += FormatValue(params[i]);
    }
    line(s + ')');
}

bool Session::execute(std::string_view text) {
    if (IsNoCommand(text)) return true;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    std::string error;
    auto words = SplitWords(text, &error);
    if (!words) {
        line("! " + error);
        return true;
    }
    if (words->empty()) return true;
    const std::string& cmd = (*words)[0];
    if (cmd == "quit" || cmd == "exit") return false;

    Control& c = control();
    if (cmd == "members" || cmd == "events") {
        const TypeInfo& ti = c.typeInfo();
        if (cmd == "members") {
            for (const auto& m : ti.members)
                if (m.described) line(DescribeMember(m));
        } else {
            for (const auto& e : ti.events) line(DescribeEvent(e));
        }
        line("=");
        return true;
    }
    // Looked up before call, get and put, so an added command could replace those, but not quit,
    // exit, members or events. A handler writes straight to out_, hence the flush after it.
    if (auto it = commands_.find(cmd); it != commands_.end()) {
        if (!it->second(*this, *words, out_)) line("! cannot " + cmd);
        out_.flush();
        return true;
    }
    InvokeKind kind;
    if (cmd == "call") kind = InvokeKind::Method;
    else if (cmd == "get") kind = InvokeKind::Get;
    else if (cmd == "put") kind = InvokeKind::Put;
    else {
        line("! unknown command " + cmd);
        return true;
    }
    if (words->size() < 2) {
        line("! " + cmd + " needs a member");
        return true;
    }

    const std::string& memberWord = (*words)[1];
    DispId id = 0;
    std::int32_t number = 0;
    auto r = std::from_chars(memberWord.data(), memberWord.data() + memberWord.size(), number);
    // The number must fill the whole word, so 3x is looked up as a name. A number is passed to
    // Invoke without a look at the type description.
    if (r.ec == std::errc() && r.ptr == memberWord.data() + memberWord.size()) {
        id = number;
    } else if (auto named = c.IdOfName(memberWord)) {
        id = *named;
    } else {
        line("! unknown member " + memberWord);
        return true;
    }
    // Every argument is read before the control is called, so one bad word means no call at all.
    // For put, the new value is the last element.
    std::vector<Variant> args;
    for (std::size_t i = 2; i < words->size(); ++i) {
        auto v = parseArgument((*words)[i], &error);
        if (!v) {
            line("! " + error);
            return true;
        }
        args.push_back(std::move(*v));
    }
    InvokeResult res = c.Invoke(id, kind, args);
    if (!res.ok()) line("! " + res.error);
    else if (res.value.isEmpty()) line("=");
    else line("= " + FormatValue(res.value));
    return true;
}

} // namespace host::container
