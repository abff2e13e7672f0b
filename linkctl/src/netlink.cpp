// Network ports over plain sockets. The socket is non-blocking: reads take
// what the kernel holds, writes wait with poll() up to their limit. Bytes
// count as sent once the kernel has them; waiting for the far end's
// acknowledgement would turn a slow network into write time-outs.
#include "linkctl/netlink.h"

#include "linkctl/portnames.h"

#include "host/profile.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace linkctl::net {

namespace {

using Clock = std::chrono::steady_clock;
using rfc2217::OptionState;

// Never negative, because poll() takes a negative time as waiting forever. The last fraction of a
// millisecond rounds down to 0.
int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

Clock::time_point after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Sorts the errors of a failed connect by what the user could do about them. Whatever is not
// listed becomes Other, for which DescribeOutcome shows the system's own text.
Stage stageOfErrno(int e) {
    switch (e) {
    case ECONNREFUSED: return Stage::Refused;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EADDRNOTAVAIL:
    case ENETDOWN: return Stage::NoRoute;
    case ETIMEDOUT: return Stage::TimedOut;
    default: return Stage::Other;
    }
}

// Where a telnet stream we sent stands: between units (Data) or inside
// one that must be finished before anything else may follow.
enum class Unit : std::uint8_t { Data, Iac, Verb, Sb, SbIac };

// Takes one sent byte and gives the state after it. IAC, WILL and an option byte lead through Iac
// and Verb back to Data. After IAC SB the state stays inside until an IAC is followed by something
// other than a second IAC, normally SE.
Unit advance(Unit u, std::uint8_t b) {
    using namespace rfc2217::telnet;
    switch (u) {
    case Unit::Data: return b == IAC ? Unit::Iac : Unit::Data;
    case Unit::Iac: return b == SB ? Unit::Sb : b >= WILL ? Unit::Verb : Unit::Data;
    case Unit::Verb: return Unit::Data;
    case Unit::Sb: return b == IAC ? Unit::SbIac : Unit::Sb;
    case Unit::SbIac: return b == IAC ? Unit::Sb : Unit::Data;
    }
    return Unit::Data;
}

} // namespace

// Pending counts as not accepted, so a setting the server never answered makes this false.
bool LineReport::allAccepted() const {
    for (const OptionState s : {baud, dataSize, parity, stopSize, control})
        if (s != OptionState::Accepted) return false;
    return true;
}

namespace {

// GnuTLS is loaded with the first "+tls" connection, not with the program:
// its load-time start (the system's PKCS #11 modules among it) would cost
// every start of every host megabytes and milliseconds for a port few use.
#define VANTOR_GNUTLS_FUNCTIONS(X)                                                                                     \
    X(gnutls_bye)                                                                                                      \
    X(gnutls_certificate_allocate_credentials)                                                                         \
    X(gnutls_certificate_free_credentials)                                                                             \
    X(gnutls_certificate_set_x509_system_trust)                                                                        \
    X(gnutls_certificate_set_x509_trust_file)                                                                          \
    X(gnutls_certificate_verification_status_print)                                                                    \
    X(gnutls_credentials_set)                                                                                          \
    X(gnutls_deinit)                                                                                                   \
    X(gnutls_error_is_fatal)                                                                                           \
    X(gnutls_handshake)                                                                                                \
    X(gnutls_handshake_set_timeout)                                                                                    \
    X(gnutls_init)                                                                                                     \
    X(gnutls_record_get_direction)                                                                                     \
    X(gnutls_record_get_max_size)                                                                                      \
    X(gnutls_record_recv)                                                                                              \
    X(gnutls_record_send)                                                                                              \
    X(gnutls_server_name_set)                                                                                          \
    X(gnutls_session_get_verify_cert_status)                                                                           \
    X(gnutls_session_set_verify_cert)                                                                                  \
    X(gnutls_set_default_priority)                                                                                     \
    X(gnutls_strerror)                                                                                                 \
    X(gnutls_transport_set_int2)

// Holds one pointer for each listed function, typed from the GnuTLS header and bearing the same
// name. A further function has to be added to the list before it can be called through Gnu().
struct GnuTls {
#define VANTOR_GNUTLS_DECLARE(name) decltype(&::name) name = nullptr;
    VANTOR_GNUTLS_FUNCTIONS(VANTOR_GNUTLS_DECLARE)
#undef VANTOR_GNUTLS_DECLARE
    gnutls_free_function gnutls_free = nullptr;
    std::string error; // why it could not be loaded; empty when it was
};

// Loads the library once per process. A failure is kept as well, so later TLS connections report
// the same reason without another attempt. The library handle is never closed, since the pointers
// must stay valid.
const GnuTls& Gnu() {
    static const GnuTls loaded = [] {
        GnuTls t;
        // The library's own name (its ABI), as the program would have linked it.
        void* lib = dlopen("libgnutls.so.30", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            // dlerror() may return null, and a std::string must not be built from that.
            const char* why = dlerror();
            t.error = std::string("the TLS library could not be loaded: ") + (why ? why : "libgnutls.so.30");
            return t;
        }
// A missing symbol leaves its pointer null and fills error. handshake reads error before it calls
// anything, so such a table is not used; with several missing, the last one is named.
#define VANTOR_GNUTLS_LOAD(name)                                                                                       \
    if (!(t.name = reinterpret_cast<decltype(t.name)>(dlsym(lib, #name)))) t.error = "the TLS library lacks " #name;
        VANTOR_GNUTLS_FUNCTIONS(VANTOR_GNUTLS_LOAD)
#undef VANTOR_GNUTLS_LOAD
        // gnutls_free is a variable holding the library's deallocator.
        if (const auto* f = static_cast<const gnutls_free_function*>(dlsym(lib, "gnutls_free"))) t.gnutls_free = *f;
        else t.error = "the TLS library lacks gnutls_free";
        return t;
    }();
    return loaded;
}

} // namespace

// Owns the two GnuTLS handles. The session goes first because it refers to the credentials. Either
// can still be null when the handshake stopped early.
struct Link::Tls {
    gnutls_session_t session = nullptr;
    gnutls_certificate_credentials_t credentials = nullptr;
    ~Tls() {
        if (session) Gnu().gnutls_deinit(session);
        if (credentials) Gnu().gnutls_certificate_free_credentials(credentials);
    }
};

// A missing entry gives an empty string, which handshake reads as a wish for the system's own
// trusted authorities.
std::string ConfiguredCaFile() {
    return host::ReadProfileValue(ModuleProfilePath(), "Serial Ports", "CAFile").value_or(std::string());
}

Link::Link() = default;
Link::~Link() { close(); }

// Brings each field of the connection back to its starting value, which connect relies on when it
// reuses the object. The TLS session has to end before the descriptor is closed, because it says
// goodbye through it. Bytes not yet sent are dropped.
void Link::close() {
    if (tls_ && fd_ >= 0) Gnu().gnutls_bye(tls_->session, GNUTLS_SHUT_WR); // best effort, the socket is non-blocking
    tls_.reset();
    tlsPending_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    gone_ = false;
    goneError_ = 0;
    in_.clear();
    inNext_ = 0;
    out_.clear();
    replies_.clear();
    session_ = {};
    // Zero is Unit::Data: a new connection starts between units.
    sentUnit_ = 0;
}

Outcome Link::connect(const Address& address, int timeoutMs, const std::string& caFile) {
    close();
    address_ = address;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(address.port);
    if (const int r = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &list); r != 0)
        return {Stage::Resolve, r, ::gai_strerror(r)};
    // Set after the name lookup, so the time covers the TCP attempts and the TLS handshake
    // together but not the lookup. With 5000 ms allowed and 1200 ms spent on TCP, the handshake
    // gets about 3800 ms.
    const auto deadline = after(timeoutMs);
    int lastErrno = ETIMEDOUT;
    // Tries the addresses in the resolver's order until one connects. They share one deadline, and
    // if all fail only the last error is reported.
    for (addrinfo* ai = list; ai && fd_ < 0; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastErrno = errno;
            continue;
        }
        int e = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 ? 0 : errno;
        // The attempt goes on in the background. The socket turns writable when it ends, whether
        // well or badly, and SO_ERROR then tells which.
        if (e == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int r;
            do r = ::poll(&p, 1, msLeft(deadline));
            while (r < 0 && errno == EINTR);
            socklen_t len = sizeof e;
            if (r == 0) e = ETIMEDOUT;
            else if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &len) != 0) e = errno;
        }
        if (e != 0) {
            ::close(fd);
            lastErrno = e;
            // With the time used up, the remaining addresses could not be waited for.
            if (msLeft(deadline) == 0) break;
            continue;
        }
        fd_ = fd;
    }
    ::freeaddrinfo(list);
    if (fd_ < 0) return {stageOfErrno(lastErrno), lastErrno, std::strerror(lastErrno)};
    // Lines are short and answered: no waiting to fill a segment.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    if (!address.tls) return {};
    const Outcome o = handshake(msLeft(deadline), caFile);
    if (!o.ok()) close();
    return o;
}

Outcome Link::handshake(int timeoutMs, const std::string& caFile) {
    // Must come first: if loading failed, the function pointers used below may be null.
    if (!Gnu().error.empty()) return {Stage::TlsFailed, 0, Gnu().error};
    auto failed = [](int e) { return Outcome{Stage::TlsFailed, e, Gnu().gnutls_strerror(e)}; };
    tls_ = std::make_unique<Tls>();
    if (const int e = Gnu().gnutls_certificate_allocate_credentials(&tls_->credentials); e < 0) return failed(e);
    const int loaded = caFile.empty() ? Gnu().gnutls_certificate_set_x509_system_trust(tls_->credentials)
                                      : Gnu().gnutls_certificate_set_x509_trust_file(tls_->credentials, caFile.c_str(),
                                                                                     GNUTLS_X509_FMT_PEM);
    // Both calls return the number of certificates loaded. Zero is therefore a failure like a
    // negative code: with no authority to check against, no server could be verified.
    if (loaded <= 0)
        return {Stage::TlsFailed, loaded,
                caFile.empty() ? "no trusted authorities in the system's store"
                               : "no certificate could be read from " + caFile};
    if (const int e = Gnu().gnutls_init(&tls_->session, GNUTLS_CLIENT | GNUTLS_NONBLOCK); e < 0) return failed(e);
    gnutls_session_t s = tls_->session;
    Gnu().gnutls_set_default_priority(s);
    Gnu().gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, tls_->credentials);
    // The name is checked against the certificate; a host name also goes
    // out as the server name, an address literal does not.
    const bool literal = address_.host.find_first_not_of("0123456789.") == std::string::npos ||
                         address_.host.find(':') != std::string::npos;
    if (!literal) Gnu().gnutls_server_name_set(s, GNUTLS_NAME_DNS, address_.host.data(), address_.host.size());
    Gnu().gnutls_session_set_verify_cert(s, address_.host.c_str(), 0);
    Gnu().gnutls_transport_set_int2(s, fd_, fd_); // the same socket both ways
    // Zero turns off the timer inside GnuTLS; the deadline of the loop below decides instead.
    Gnu().gnutls_handshake_set_timeout(s, 0);
    const auto deadline = after(timeoutMs);
    for (;;) {
        const int e = Gnu().gnutls_handshake(s);
        if (e == GNUTLS_E_SUCCESS) return {};
        if (e == GNUTLS_E_AGAIN || e == GNUTLS_E_INTERRUPTED) {
            const int left = msLeft(deadline);
            if (left == 0) return {Stage::TimedOut, ETIMEDOUT, "no TLS handshake within the connect time"};
            // GnuTLS tells which direction it was blocked in: nonzero for writing, zero for
            // reading. Waiting for the wrong one could use up the whole time although the socket
            // was ready.
            pollfd p{fd_, static_cast<short>(Gnu().gnutls_record_get_direction(s) ? POLLOUT : POLLIN), 0};
            ::poll(&p, 1, left);
            continue;
        }
        if (e == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
            const unsigned status = Gnu().gnutls_session_get_verify_cert_status(s);
            gnutls_datum_t text{};
            std::string detail;
            if (Gnu().gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) == 0) {
                detail.assign(reinterpret_cast<const char*>(text.data), text.size);
                // The text was allocated by the library and has to be released with the library's
                // own deallocator.
                Gnu().gnutls_free(text.data);
                while (!detail.empty() && (detail.back() == ' ' || detail.back() == '\0')) detail.pop_back();
            }
            // The issuer is tested first, so a certificate with an unknown issuer and a wrong name
            // is reported as having an unknown issuer.
            if (status & GNUTLS_CERT_SIGNER_NOT_FOUND) return {Stage::TlsUnknownIssuer, e, detail};
            if (status & GNUTLS_CERT_UNEXPECTED_OWNER) return {Stage::TlsNameMismatch, e, detail};
            return {Stage::TlsFailed, e, detail};
        }
        // Results that are not fatal, such as a warning alert, lead to another handshake call.
        if (Gnu().gnutls_error_is_fatal(e)) return failed(e);
    }
}

// Gives TLS the manners of recv(): a positive count, 0 when the far end has gone, or -1 with errno
// set. pump can then treat both kinds of link alike.
long Link::receiveSome(std::uint8_t* buffer, std::size_t size) {
    if (!tls_) return ::recv(fd_, buffer, size, MSG_DONTWAIT);
    const ssize_t n = Gnu().gnutls_record_recv(tls_->session, buffer, size);
    if (n >= 0) return n;
    if (n == GNUTLS_E_AGAIN) errno = EAGAIN;
    else if (n == GNUTLS_E_INTERRUPTED) errno = EINTR;
    else if (n == GNUTLS_E_PREMATURE_TERMINATION) return 0; // the server went without closing TLS
    else errno = ECONNRESET;
    return -1;
}

// Follows send() in the same way, with errno set for TLS too. The caller must keep the unsent
// bytes at the front of out_ unchanged until they are counted as sent.
long Link::sendSome(const std::uint8_t* data, std::size_t size) {
    if (!tls_) return ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A record begun and cut short must be finished before anything else:
    // GnuTLS resends it for a call without data and counts its bytes then.
    const ssize_t n = tlsPending_ ? Gnu().gnutls_record_send(tls_->session, nullptr, 0)
                                  : Gnu().gnutls_record_send(tls_->session, data, size);
    if (n >= 0) {
        tlsPending_ = 0;
        return n;
    }
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) {
        // Remembers how much the begun record covers. If 20000 bytes were offered and a record
        // holds 16384, then 16384 are pending. Later failed retries must not change the number,
        // since out_ may have grown meanwhile.
        if (!tlsPending_)
            tlsPending_ = std::min(size, static_cast<std::size_t>(Gnu().gnutls_record_get_max_size(tls_->session)));
        errno = n == GNUTLS_E_AGAIN ? EAGAIN : EINTR;
    } else errno = EPIPE;
    return -1;
}

// Takes in what has arrived and answers telnet requests found in it. False means that there is no
// connection or that it has ended; bytes received before the end stay in in_ and can still be
// read.
bool Link::pump(int waitMs) {
    if (fd_ < 0) return false;
    if (gone_) return false;
    // The wait is only for the first bytes. The loop below then takes what is there without
    // waiting.
    if (waitMs > 0) {
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, waitMs) < 0 && errno == EINTR) {}
    }
    // A reader that does not keep up holds the server back through TCP
    // rather than growing this buffer without bound.
    constexpr std::size_t kMaxUnread = 1 << 20;
    std::uint8_t chunk[4096];
    // Lives across the whole loop: data is emptied for each chunk, while the answers and replies
    // gather and are dealt with once at the end.
    rfc2217::Session::Output o;
    while (in_.size() - inNext_ < kMaxUnread) {
        const long n = receiveSome(chunk, sizeof chunk);
        if (n > 0) {
            const std::span bytes(chunk, static_cast<std::size_t>(n));
            if (!telnet()) {
                in_.insert(in_.end(), bytes.begin(), bytes.end());
                continue;
            }
            o.data.clear();
            session_.feed(bytes, o);
            in_.insert(in_.end(), o.data.begin(), o.data.end());
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        gone_ = true;
        // Zero stands for an orderly close by the far end, anything else for the error that ended
        // the link.
        goneError_ = n == 0 ? 0 : errno;
        break;
    }
    replies_.insert(replies_.end(), o.comPort.begin(), o.comPort.end());
    // Sending can itself find the connection dead and set gone_, so the result is formed after it.
    if (!o.reply.empty()) sendControl(o.reply);
    return !gone_;
}

// Control bytes queue behind whatever is still unsent, so they cannot land in the middle of it.
// Nothing is waited for: what the kernel refuses now stays in out_ for a later flush.
int Link::sendControl(const std::vector<std::uint8_t>& bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return flush(0);
}

// Sends from the front of out_ until it is empty, the time is up or the link fails. A time of 0
// means sending what the kernel takes at once. On SemTimeout the rest stays queued.
int Link::flush(int timeoutMs) {
    const auto deadline = after(timeoutMs);
    std::size_t done = 0;
    int result = syserr::Success;
    while (done < out_.size()) {
        const long n = sendSome(out_.data() + done, out_.size() - done);
        if (n > 0) {
            // Follows the stream byte by byte, so that discardOutput knows whether the last byte
            // sent left a unit unfinished.
            for (long i = 0; i < n; ++i)
                sentUnit_ = static_cast<std::uint8_t>(advance(static_cast<Unit>(sentUnit_), out_[done + i]));
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            gone_ = true;
            goneError_ = errno;
            result = syserr::IoDevice;
            break;
        }
        const int left = msLeft(deadline);
        if (left == 0) {
            result = syserr::SemTimeout;
            break;
        }
        pollfd p{fd_, POLLOUT, 0};
        const int r = ::poll(&p, 1, left);
        // An interrupted wait is no failure; the loop tries to send again with the time that is
        // left.
        if (r < 0 && errno != EINTR) {
            result = ErrorFromErrno(errno);
            break;
        }
        if (r == 0) {
            result = syserr::SemTimeout;
            break;
        }
    }
    // Done on every way out, failures included. out_ then begins with the first byte not yet sent,
    // which matches sentUnit_ and tlsPending_.
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(done));
    return result;
}

// Finds out whether a fresh connection lasts. A telnet link first negotiates until the com port
// option is answered or kSettleMs has passed. Then both kinds wait a while for a server that
// accepts and hangs up at once, as one does whose port is taken.
Outcome Link::settle() {
    if (telnet()) {
        const auto opening = session_.start(true);
        sendControl(opening);
        const auto deadline = after(kSettleMs);
        while (session_.comPort() == OptionState::Pending && pump(msLeft(deadline)) && msLeft(deadline) > 0) {}
    }
    // A server that has answered the option gets a grace time of its own, chosen apart from that
    // of a silent or raw one.
    const bool opened = telnet() && session_.comPort() != OptionState::Pending;
    const auto grace = after(opened ? kRefusalGraceAfterOpeningMs : kRefusalGraceMs);
    // Arriving data does not shorten this wait; only a hang-up ends it early.
    while (pump(msLeft(grace)) && msLeft(grace) > 0) {}
    if (!gone_) return {};
    // What the server sent before hanging up is taken as its explanation. "Port already in use"
    // followed by CR and LF gives InUse with the line ending removed; without "in use" in the text
    // the stage is Closed.
    std::string said(in_.begin() + static_cast<std::ptrdiff_t>(inNext_), in_.end());
    while (!said.empty() && (said.back() == '\r' || said.back() == '\n')) said.pop_back();
    const bool inUse = said.find("in use") != std::string::npos;
    return {inUse ? Stage::InUse : Stage::Closed, goneError_, said};
}

// A raw TCP link has no options to negotiate and counts as refused. That makes setLine,
// discardInput and discardOutput leave out their com port commands.
OptionState Link::comPort() const { return telnet() ? session_.comPort() : OptionState::Refused; }

// Sends all five settings together and waits for the answers up to one common limit. A state still
// Pending in the result means that the server did not answer that command in time.
LineReport Link::setLine(std::uint32_t baud, std::uint8_t dataBits) {
    LineReport r;
    if (comPort() != OptionState::Accepted) {
        r.baud = r.dataSize = r.parity = r.stopSize = r.control = OptionState::Refused;
        return r;
    }
    namespace cpc = rfc2217::cpc;
    const auto baudValue = rfc2217::BaudRateValue(baud);
    struct Want {
        std::uint8_t command;
        std::vector<std::uint8_t> value;
        // Points into r, so filling in the answers below completes the report that is returned.
        OptionState* state;
    };
    Want wants[] = {{cpc::SetBaudRate, {baudValue.begin(), baudValue.end()}, &r.baud},
                    {cpc::SetDataSize, {dataBits}, &r.dataSize},
                    {cpc::SetParity, {cpc::ParityNone}, &r.parity},
                    {cpc::SetStopSize, {cpc::StopBits1}, &r.stopSize},
                    {cpc::SetControl, {cpc::ControlNoFlow}, &r.control}};
    std::vector<std::uint8_t> commands;
    for (const Want& w : wants) {
        const auto c = rfc2217::ComPortCommand(w.command, w.value);
        commands.insert(commands.end(), c.begin(), c.end());
    }
    // Replies left from before must go, or they would count as answers to these commands.
    replies_.clear();
    sendControl(commands);
    const auto deadline = after(kAnswerMs);
    for (;;) {
        // The first reply to a command decides; a repeated one finds the state no longer Pending.
        // A reply that does not confirm the requested value counts as a refusal.
        for (const auto& reply : replies_)
            for (Want& w : wants)
                if (reply.command == w.command && *w.state == OptionState::Pending)
                    *w.state =
                        rfc2217::Confirms(reply, w.command, w.value) ? OptionState::Accepted : OptionState::Refused;
        replies_.clear();
        const bool all = std::ranges::all_of(wants, [](const Want& w) { return *w.state != OptionState::Pending; });
        // Tested after the matching, so replies that arrived during a wait that used up the time
        // are still counted.
        if (all || msLeft(deadline) == 0 || !pump(msLeft(deadline))) break;
    }
    return r;
}

int Link::write(std::span<const std::uint8_t> bytes, int timeoutMs) {
    if (fd_ < 0) return syserr::InvalidHandle;
    // A server that hung up is seen here, before anything is sent into a
    // connection that no longer leads anywhere.
    if (!pump(0)) return syserr::IoDevice;
    // What an earlier write could not send in time is dropped, except for the bytes needed to
    // finish what was begun. Otherwise old lines would go out ahead of this one.
    if (!out_.empty()) discardOutput();
    if (telnet()) rfc2217::AppendEscaped(bytes, out_);
    else out_.insert(out_.end(), bytes.begin(), bytes.end());
    return flush(timeoutMs);
}

int Link::read(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return syserr::InvalidHandle;
    // The network is asked only when nothing is left over, so a small buffer is served from
    // earlier bytes first.
    if (inNext_ == in_.size()) pump(0);
    got = std::min(buffer.size(), in_.size() - inNext_);
    std::copy_n(in_.begin() + static_cast<std::ptrdiff_t>(inNext_), got, buffer.begin());
    inNext_ += got;
    if (inNext_ == in_.size()) {
        in_.clear();
        inNext_ = 0;
    }
    // The hang-up is reported only once nothing is left to deliver, so the last bytes before it
    // are not lost to the caller.
    return got == 0 && gone_ ? syserr::IoDevice : syserr::Success;
}

int Link::discardInput() {
    if (fd_ < 0) return syserr::InvalidHandle;
    // Takes in what the kernel already holds, so that it is thrown away too and does not turn up
    // in the next read.
    pump(0);
    in_.clear();
    inNext_ = 0;
    if (comPort() != OptionState::Accepted) return syserr::Success;
    namespace cpc = rfc2217::cpc;
    // An old purge reply would otherwise end the wait below before this purge has been done.
    replies_.clear();
    if (const int e = sendControl(rfc2217::ComPortCommand(cpc::PurgeData, cpc::PurgeReceive)); e != syserr::Success)
        return e;
    // What the server had sent before it purged is still on its way: it is
    // as stale as what it dropped.
    const auto deadline = after(kAnswerMs);
    auto confirmed = [&] {
        return std::ranges::any_of(replies_, [](const auto& r) { return r.command == cpc::PurgeData; });
    };
    // Waits up to kAnswerMs for the confirmation. If none comes, the input is cleared all the same
    // and the call succeeds; only a lost connection is an error.
    while (!confirmed() && pump(msLeft(deadline)) && msLeft(deadline) > 0) {}
    in_.clear();
    inNext_ = 0;
    return gone_ ? syserr::IoDevice : syserr::Success;
}

int Link::discardOutput() {
    if (fd_ < 0) return syserr::InvalidHandle;
    // A command or an escaped 0xFF cut in two would garble the stream:
    // what finishes the unit already begun is kept.
    // A TLS record begun goes out whole as well.
    std::size_t keep = std::min(tlsPending_, out_.size());
    Unit u = static_cast<Unit>(sentUnit_);
    for (std::size_t i = 0; i < keep; ++i) u = advance(u, out_[i]);
    // Goes on from the state of the last byte sent until the stream is between units again. If IAC
    // and WILL have gone out and out_ holds the option byte and two more, one byte is kept and two
    // are dropped.
    for (; keep < out_.size() && u != Unit::Data; ++keep) u = advance(u, out_[keep]);
    out_.resize(keep);
    if (comPort() != OptionState::Accepted) return flush(0);
    namespace cpc = rfc2217::cpc;
    // The command is queued behind the kept bytes, so it starts between units. It asks the server
    // to drop what it has not yet passed on to the device.
    return sendControl(rfc2217::ComPortCommand(cpc::PurgeData, cpc::PurgeTransmit));
}

// Keeps AccessDenied for a port in use. Connect shows its "Already In Use" message for that code,
// so another cause must not produce it.
int ErrorOfOutcome(const Outcome& o) {
    switch (o.stage) {
    case Stage::Ok: return syserr::Success;
    case Stage::InUse: return syserr::AccessDenied;
    // The error here is a code of getaddrinfo, not an errno, so it must not go through
    // ErrorFromErrno.
    case Stage::Resolve: return syserr::FileNotFound;
    default: {
        const int e = o.error ? ErrorFromErrno(o.error) : syserr::GenFailure;
        // A permission error from the system would read as a port in use, and a translation to
        // Success would hide the failure. Both become the general failure.
        return e == syserr::AccessDenied || e == syserr::Success ? syserr::GenFailure : e;
    }
    }
}

// Words an outcome for people. The detail is added where it tells more than the stage does, and an
// empty one leaves no stray colon or quotes behind the in-use and certificate messages.
std::string DescribeOutcome(const Outcome& o) {
    switch (o.stage) {
    case Stage::Ok: return "connected";
    case Stage::Resolve: return "the name did not resolve (" + o.detail + ")";
    case Stage::Refused: return "connection refused: nothing listens on that port";
    case Stage::NoRoute: return "no route to the host (" + o.detail + ")";
    case Stage::TimedOut: return "no answer within the connect time";
    case Stage::InUse: return "the server says its port is in use" + (o.detail.empty() ? "" : ": \"" + o.detail + "\"");
    case Stage::Closed: return "the server closed the connection at once";
    case Stage::TlsNameMismatch:
        return "the server's certificate is not for this host name (name mismatch)" +
               (o.detail.empty() ? "" : ": " + o.detail);
    case Stage::TlsUnknownIssuer:
        return "the server's certificate is signed by an unknown authority (unknown issuer)" +
               (o.detail.empty() ? "" : ": " + o.detail);
    case Stage::TlsFailed: return "TLS failed: " + o.detail;
    case Stage::Other: return o.detail;
    }
    // Reached only for a value outside the enum, since each stage returns above.
    return o.detail;
}

} // namespace linkctl::net
