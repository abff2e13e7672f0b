#pragma once
#include "host/dispatch.h"
#include "host/registry.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace host::container {

// The container's line language. One command per line; every line of output
// is flushed at once so a script can read it as it comes:
//   members | events                      the type description, then "="
//   call <member> [args…]                 a method
//   get <member> [index…]                 a property
//   put <member> [index…] <value>         a property
//   quit                                  the end
// <member> is a dispatch number or a name. Arguments: decimal integers (or
// 0x… hexadecimal), reals with a point, "texts" with \" \\ \r \n \t \xHH
// escapes (\xHH is the character U+00HH: "\xe9" is é), true, false. Texts
// are UTF-8. Events print as they fire: event <dispid> <Name>(<v1>, <v2>);
// message boxes as: message "<caption>" "<text>". The result line comes last:
// "= <value>", "=" for none, or "! <reason>" when the call is impossible.
// Every command but quit, a wrong one included, ends with exactly one result
// line.
// A line that is empty, holds only blanks, or whose first non-blank
// character is # is no command: nothing at all is printed for it.
// No line of output holds a control character: texts show them escaped, and
// so does a reason that repeats the offending input (! unknown command a\x01).

// A text argument or value quoted and escaped the way the language reads it.
std::string Quote(std::u16string_view text);
// A value as the language prints it (texts quoted, reals in shortest form).
std::string FormatValue(const Variant& v);
// A line of output with its control characters escaped as in texts.
std::string PrintableLine(std::string_view line);
// A blank or comment line: no command, and no output for it.
bool IsNoCommand(std::string_view line);

// Splits a command line into words, keeping quoted texts and call-like
// words such as picture("x y.bmp") whole. nullopt with a reason on a bad line.
std::optional<std::vector<std::string>> SplitWords(std::string_view line, std::string* error);
// Reads one argument word. Plugins of the session may parse further forms
// (see Session::addArgumentParser).
std::optional<Variant> ParseScalar(std::string_view word);

class Session;

// Extra commands for a kind of control (mouse, size, draw…): return true if
// the command was handled, having written its result line.
using CommandHandler = std::function<bool(Session&, const std::vector<std::string>& words, std::ostream& out)>;
using ArgumentParser = std::function<std::optional<Variant>(std::string_view word, std::string* error)>;

class Session : public Site, public EventSink {
public:
    Session(std::unique_ptr<ControlHandle> handle, std::ostream& out);
    ~Session() override;

    // Runs one line; returns false when the session should end (quit).
    bool execute(std::string_view line);

    Control& control() { return *handle_->control; }
    std::ostream& out() { return out_; }

    void addCommand(std::string name, CommandHandler handler) { commands_[std::move(name)] = std::move(handler); }
    void addArgumentParser(ArgumentParser parser) { parsers_.push_back(std::move(parser)); }
    std::optional<Variant> parseArgument(std::string_view word, std::string* error) const;

    // Site
    void ShowMessage(const std::u16string& text, const std::u16string& caption) override;
    void ShowAbout(const std::u16string& caption, const std::u16string& text) override;
    std::optional<Rect> RectInContainer() override { return rect_; }
    bool SetRectInContainer(const Rect& r) override {
        rect_ = r;
        return true;
    }
    bool SetControlSize(int w, int h) override {
        rect_.right = rect_.left + w;
        rect_.bottom = rect_.top + h;
        return true;
    }
    Rect rect() const { return rect_; }

    // EventSink
    void OnEvent(DispId id, std::span<const Variant> params) override;

private:
    void line(const std::string& text);
    std::unique_ptr<ControlHandle> handle_;
    std::ostream& out_;
    std::map<std::string, CommandHandler> commands_;
    std::vector<ArgumentParser> parsers_;
    Rect rect_{0, 0, 100, 50};
};

} // namespace host::container
