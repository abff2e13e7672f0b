// Fuzz target over the telnet / COM-PORT reader: arbitrary bytes from a
// server, cut where the input says. The cut never changes the result, data
// never grows beyond the input, every reply is a whole three-byte option
// command, and data escaped again reads back unchanged.
#include "linkctl/rfc2217.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace linkctl::rfc2217;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    Session whole;
    whole.start(size % 2 == 0);
    Session::Output a;
    whole.feed(in, a);

    Session cut;
    cut.start(size % 2 == 0);
    Session::Output b;
    const std::size_t step = size ? 1 + data[0] % 17 : 1;
    for (std::size_t i = 0; i < size; i += step) cut.feed(in.subspan(i, std::min(step, size - i)), b);

    check(a.data == b.data && a.reply == b.reply && a.comPort == b.comPort);
    check(whole.comPort() == cut.comPort());
    check(a.data.size() <= size);
    check(a.reply.size() % 3 == 0);
    for (std::size_t i = 0; i < a.reply.size(); i += 3)
        check(a.reply[i] == telnet::IAC && a.reply[i + 1] >= telnet::WILL && a.reply[i + 1] <= telnet::DONT);
    for (const ComPortReply& r : a.comPort) check(r.value.size() + 2 <= Session::kMaxSubnegotiation);

    // Escaped and read by a session that was told binary: the same bytes.
    Session reader;
    Session::Output c;
    const std::uint8_t willBinary[] = {telnet::IAC, telnet::WILL, telnet::Binary};
    reader.feed(willBinary, c);
    c = {};
    std::vector<std::uint8_t> escaped;
    AppendEscaped(in, escaped);
    reader.feed(escaped, c);
    check(c.data == std::vector<std::uint8_t>(in.begin(), in.end()));
    return 0;
}
