#include "linkctl/rfc2217.h"

#include <algorithm>

namespace linkctl::rfc2217 {

using namespace telnet;

void AppendEscaped(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    out.reserve(out.size() + data.size());
    for (const std::uint8_t b : data) {
        out.push_back(b);
        if (b == IAC) out.push_back(IAC);
    }
}

std::vector<std::uint8_t> ComPortCommand(std::uint8_t command, std::span<const std::uint8_t> value) {
    std::vector<std::uint8_t> out{IAC, SB, ComPort, command};
    AppendEscaped(value, out);
    out.push_back(IAC);
    out.push_back(SE);
    return out;
}

std::vector<std::uint8_t> ComPortCommand(std::uint8_t command, std::uint8_t value) {
    return ComPortCommand(command, std::span(&value, 1));
}

std::array<std::uint8_t, 4> BaudRateValue(std::uint32_t baud) {
    return {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
            static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
}

std::vector<std::uint8_t> SetBaudRate(std::uint32_t baud) {
    return ComPortCommand(cpc::SetBaudRate, BaudRateValue(baud));
}

bool Confirms(const ComPortReply& reply, std::uint8_t command, std::span<const std::uint8_t> value) {
    return reply.command == command && std::ranges::equal(reply.value, value);
}

bool Session::supportedByUs(std::uint8_t option) {
    return option == Binary || option == SuppressGoAhead || option == ComPort;
}

bool Session::wantedFromHim(std::uint8_t option) { return option == Binary || option == SuppressGoAhead; }

std::vector<std::uint8_t> Session::start(bool comPort) {
    std::vector<std::uint8_t> out;
    auto ask = [&](Side* side, std::uint8_t verb, std::uint8_t option) {
        side[option] = WantYes;
        out.insert(out.end(), {IAC, verb, option});
    };
    if (comPort) {
        askedComPort_ = true;
        ask(us_, WILL, ComPort);
    }
    ask(us_, WILL, Binary);
    ask(him_, DO, Binary);
    ask(him_, DO, SuppressGoAhead);
    return out;
}

OptionState Session::comPort() const {
    if (us_[ComPort] == Yes) return OptionState::Accepted;
    if (us_[ComPort] == WantYes) return OptionState::Pending;
    return askedComPort_ ? OptionState::Refused : OptionState::Pending;
}

// Option negotiation without loops: a reply only when a state changes, and
// an answer to our own request is no new request.
void Session::onVerb(std::uint8_t verb, std::uint8_t option, Output& out) {
    auto reply = [&](std::uint8_t v) { out.reply.insert(out.reply.end(), {IAC, v, option}); };
    switch (verb) {
    case WILL:
        if (him_[option] == WantYes) him_[option] = Yes;
        else if (him_[option] == No) {
            if (wantedFromHim(option)) {
                him_[option] = Yes;
                reply(DO);
            } else reply(DONT);
        }
        break;
    case WONT:
        if (him_[option] == Yes) reply(DONT);
        him_[option] = No;
        break;
    case DO:
        if (us_[option] == WantYes) us_[option] = Yes;
        else if (us_[option] == No) {
            if (supportedByUs(option)) {
                us_[option] = Yes;
                reply(WILL);
            } else reply(WONT);
        }
        break;
    case DONT:
        if (us_[option] == Yes) reply(WONT);
        us_[option] = No;
        break;
    default: break;
    }
}

void Session::onSubnegotiation(Output& out) {
    if (sb_.size() < 2 || sb_[0] != ComPort || sb_[1] < cpc::kServerOffset) return;
    out.comPort.push_back({static_cast<std::uint8_t>(sb_[1] - cpc::kServerOffset), {sb_.begin() + 2, sb_.end()}});
}

void Session::feed(std::span<const std::uint8_t> in, Output& out) {
    for (const std::uint8_t b : in) {
        switch (state_) {
        case Parse::Data:
            if (b == IAC) {
                state_ = Parse::Iac;
                break;
            }
            // A telnet line ends CR NUL for a bare CR unless the server sends binary.
            if (b == 0 && lastWasCr_ && !binaryFromServer()) {
                lastWasCr_ = false;
                break;
            }
            lastWasCr_ = b == '\r';
            out.data.push_back(b);
            break;
        case Parse::Iac:
            state_ = Parse::Data;
            if (b == IAC) {
                lastWasCr_ = false;
                out.data.push_back(IAC);
            } else if (b >= WILL) {
                verb_ = b;
                state_ = Parse::Verb;
            } else if (b == SB) {
                sb_.clear();
                state_ = Parse::Sb;
            }
            // Any other command (NOP, GA, ...) carries nothing for us.
            break;
        case Parse::Verb:
            state_ = Parse::Data;
            onVerb(verb_, b, out);
            break;
        case Parse::Sb:
            if (b == IAC) state_ = Parse::SbIac;
            else if (sb_.size() < kMaxSubnegotiation) sb_.push_back(b);
            break;
        case Parse::SbIac:
            if (b == IAC) {
                if (sb_.size() < kMaxSubnegotiation) sb_.push_back(IAC);
                state_ = Parse::Sb;
            } else {
                // SE ends it; anything else is a broken sub-negotiation,
                // ended the same way rather than swallowing the data after it.
                onSubnegotiation(out);
                sb_.clear();
                state_ = Parse::Data;
            }
            break;
        }
    }
}

} // namespace linkctl::rfc2217
