/*
 * Parses one HTTP request from successive pieces of input by driving Beast's push parser. feed()
 * and feedHead() both go through run(), which calls put() until the head or message ends,
 * something fails or more input is needed. During put() Beast calls back into Impl, which fills
 * m_head and passes body bytes to the sink. run() adds its own checks around put() for the size of
 * the whole head, bare line feeds and the tail of a chunked body. After feedHead() has stopped,
 * feed() carries on with the body from the same state.
 */
#include "platform/http/http_request_parser.h"

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cctype>
#include <limits>

namespace tembrel {

namespace {

namespace beast_http = boost::beast::http;
using boost::system::error_code;

constexpr std::size_t kLastChunkBytes = 5; // "0\r\n\r\n"

std::string_view view(boost::beast::string_view s)
{
    return {s.data(), s.size()};
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The casts are needed because std::tolower is undefined for negative values, which bytes from
    // 0x80 up have where char is signed.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Gives -1 for a character that is no hex digit, which decodeComponent() tests before it uses the
// value.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Works in one pass and never rescans its output, so "%2B" gives a literal "+" and "%2541" gives
// "%41". An escape needs two characters after the "%": "%4" at the end fails the bound check and
// is copied unchanged.
std::string decodeComponent(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Beast rejects a bare LF only once it has the whole head; looking ahead refuses a trickled one at once too.
bool headHasBareLineFeed(std::string_view pending)
{
    // Beast takes only whole lines, so the input starts at a line: an empty line there, or the first one after
    // another line, ends the head, and what follows may be the next request.
    std::size_t limit = pending.size();
    if (pending.starts_with("\r\n"))
        limit = 2;
    else if (const std::size_t end = pending.find("\r\n\r\n"); end != std::string_view::npos)
        limit = end + 4;
    for (std::size_t i = 0; i < limit; ++i) {
        // A line feed at index 0 counts as bare because no carriage return can be left over from
        // earlier input. In "Host: a\nB" the one at index 7 follows "a" and is refused.
        if (pending[i] == '\n' && (i == 0 || pending[i - 1] != '\r'))
            return true;
    }
    return false;
}

} // namespace

// Takes one item per turn from the front: "a=1&&b" gives a with "1", skips the empty item and
// gives b with an empty value.
std::vector<ParsedQueryItem> decodeQuery(std::string_view query)
{
    std::vector<ParsedQueryItem> items;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty())
            continue;
        // Splitting comes before decoding, so an escaped separator stays data: "a%3Db=c" gives the
        // name "a=b" and the value "c".
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            items.push_back({decodeComponent(item), {}});
        else
            items.push_back({decodeComponent(item.substr(0, eq)), decodeComponent(item.substr(eq + 1))});
    }
    return items;
}

// Beast calls back into this class while it parses; the callbacks fill the head and pass body bytes on.
class HttpRequestParser::Impl final : public beast_http::basic_parser<true>
{
public:
    explicit Impl(ParsedRequestHead &head) : m_head(head)
    {
        // Bodies are streamed; their handlers set their own limits.
        body_limit(std::numeric_limits<std::uint64_t>::max());
    }

    // Points at the caller's sink only while run() is working; null during feedHead().
    const BodySink *sink = nullptr;
    // Stays 0 unless reject() was called, which is how run() tells a refusal made here from an
    // error found by Beast.
    int rejectStatus = 0;
    std::string rejectText;

private:
    // The error code only makes Beast stop; the status and text to answer with travel in the two
    // fields that run() reads afterwards.
    void reject(error_code &ec, int status, std::string text)
    {
        rejectStatus = status;
        rejectText = std::move(text);
        ec = beast_http::error::bad_value;
    }

    // The views point into the input and are valid only during the call, so everything is copied.
    // The version has to be stored here, before the fields arrive, because on_field_impl() depends
    // on it. A target "/a?x=1" gives the path "/a" and one query item.
    void on_request_impl(beast_http::verb, boost::beast::string_view method, boost::beast::string_view target,
                         int version, error_code &) override
    {
        m_head.method = std::string(view(method));
        m_head.target = std::string(view(target));
        m_head.version = version;
        const std::string_view t = view(target);
        const std::size_t q = t.find('?');
        m_head.path = std::string(t.substr(0, q));
        if (q != std::string_view::npos)
            m_head.query = decodeQuery(t.substr(q + 1));
    }

    void on_response_impl(int, boost::beast::string_view, int, error_code &ec) override
    {
        ec = beast_http::error::bad_method;
    }

    void on_field_impl(beast_http::field field, boost::beast::string_view name, boost::beast::string_view value,
                       error_code &ec) override
    {
        const std::string_view v = view(value);
        if (field == beast_http::field::transfer_encoding) {
            // Only "chunked" alone is understood; anything else leaves the body length unknown, which must never
            // be guessed (the rest of the body would be read as another request).
            if (m_head.version < 11)
                return reject(ec, 400, "Transfer-Encoding in an HTTP/1.0 request");
            if (!equalsIgnoringCase(trimmed(v), "chunked")) {
                // The last coding decides the status: "gzip, chunked" has a findable end but needs
                // a decoder, so 501; "chunked, gzip" has no findable end, so 400.
                const std::size_t comma = v.rfind(',');
                const std::string_view last = trimmed(comma == std::string_view::npos ? v : v.substr(comma + 1));
                if (equalsIgnoringCase(last, "chunked"))
                    return reject(ec, 501, "unsupported transfer coding");
                return reject(ec, 400, "transfer coding without chunked");
            }
        }
        // The expectation counts only from HTTP/1.1 on, since a 1.0 client knows no interim
        // response; the field itself is stored either way.
        if (field == beast_http::field::expect && m_head.version >= 11 &&
            equalsIgnoringCase(trimmed(v), "100-continue"))
            m_head.expectsContinue = true;
        m_head.fields.push_back({std::string(view(name)), std::string(v)});
    }

    void on_header_impl(error_code &) override
    {
        // Runs once all fields are in. The framing is taken from Beast and not worked out again
        // from the fields, so the head agrees with how the body will be decoded.
        const auto length = content_length();
        if (length)
            m_head.contentLength = *length;
        m_head.chunked = chunked();
        m_head.keepAlive = keep_alive();
    }

    void on_body_init_impl(const boost::optional<std::uint64_t> &, error_code &) override {}

    // Returning the full size tells Beast that all of it was taken. With no sink, or an empty one,
    // the bytes are therefore consumed and dropped.
    std::size_t on_body_impl(boost::beast::string_view body, error_code &) override
    {
        if (sink && *sink && !body.empty())
            (*sink)(view(body));
        return body.size();
    }

    void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, error_code &) override {}

    std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body, error_code &ec) override
    {
        // Beast has already removed the chunk framing, so the sink sees the same plain bytes for
        // both kinds of body.
        return on_body_impl(body, ec);
    }

    void on_finish_impl(error_code &) override {}

    ParsedRequestHead &m_head;
};

// Impl keeps a reference to m_head, so m_head must stay declared before m_impl: members are
// destroyed in reverse order, and the reference then never outlives its target.
HttpRequestParser::HttpRequestParser(std::size_t maxHeaderBytes)
    : m_impl(std::make_unique<Impl>(m_head)), m_maxHeaderBytes(maxHeaderBytes)
{
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
HttpRequestParser::~HttpRequestParser() = default;

bool HttpRequestParser::headComplete() const
{
    return !failed() && m_impl->is_header_done();
}

bool HttpRequestParser::messageComplete() const
{
    return !failed() && m_impl->is_done();
}

// With a Content-Length of 10 and 4 body bytes fed, this gives 6; a request without a body gives
// 0. Before the end of the head and after a failure there is no value, as for a chunked body.
std::optional<std::uint64_t> HttpRequestParser::bodyRemaining() const
{
    if (!headComplete() || m_head.chunked)
        return std::nullopt;
    return m_impl->is_done() ? 0 : m_impl->content_length_remaining().value_or(0);
}

// A non-zero status is what failed() tests, and nothing resets it. Later calls therefore skip the
// loop in run() and use no bytes.
void HttpRequestParser::fail(int status, std::string text)
{
    m_errorStatus = status;
    m_errorText = std::move(text);
}

std::size_t HttpRequestParser::feed(std::string_view input, const BodySink &sink)
{
    return run(input, &sink, false);
}

std::size_t HttpRequestParser::feedHead(std::string_view input)
{
    return run(input, nullptr, true);
}

// Each turn hands Beast the input not yet used and counts what it took. The caller must offer the
// unused rest again, since Beast keeps no copy of an unfinished line.
std::size_t HttpRequestParser::run(std::string_view input, const BodySink *sink, bool stopAtHead)
{
    std::size_t used = 0;
    m_impl->sink = sink;
    while (!failed() && !m_impl->is_done() && !(stopAtHead && m_impl->is_header_done())) {
        if (!m_impl->is_header_done()) {
            // Beast limits only the part of the head still unparsed; the limit here is for the whole head.
            if (m_headBytes >= m_maxHeaderBytes) {
                fail(431, "request head too large");
                break;
            }
            if (headHasBareLineFeed(input.substr(used))) {
                fail(400, "bare LF in the request head");
                break;
            }
            // Only what is left of the allowance is passed on: with a limit of 16384 and 10000
            // bytes already parsed, 6384. The check above keeps this unsigned subtraction from
            // wrapping.
            m_impl->header_limit(static_cast<std::uint32_t>(m_maxHeaderBytes - m_headBytes));
        }
        // Beast's last-chunk parsing wants the whole "0\r\n\r\n" back once it has seen its start (it asserts on
        // less), and every chunked body before its end still has at least those five bytes to come.
        if (m_impl->is_header_done() && m_head.chunked && input.size() - used < kLastChunkBytes)
            break;
        error_code ec;
        // Noted before put(), which may finish the head; the bytes of that last piece still belong
        // to it. Beast's eager mode is off by default, so such a call stops at the empty line and
        // n includes no body bytes.
        const bool inHead = !m_impl->is_header_done();
        const std::size_t n = m_impl->put(boost::asio::const_buffer(input.data() + used, input.size() - used), ec);
        used += n;
        if (inHead)
            m_headBytes += n;
        // Beast applies its limit to each part of a head that arrived at once, so the whole is checked here.
        if (inHead && m_impl->is_header_done() && m_headBytes > m_maxHeaderBytes) {
            fail(431, "request head too large");
            break;
        }
        if (ec == beast_http::error::need_more) {
            // Unparsed bytes count too. With a limit of 100, 60 bytes parsed and 40 waiting, a
            // head that has not ended cannot fit any more and is refused now, without waiting for
            // more input.
            if (!m_impl->is_header_done() && m_headBytes + (input.size() - used) >= m_maxHeaderBytes)
                fail(431, "request head too large");
            break;
        }
        if (ec == beast_http::error::header_limit) {
            fail(431, "request head too large");
        } else if (ec) {
            // A refusal from reject() carries its own status, such as 501; other errors from Beast
            // become 400 with Beast's message.
            if (m_impl->rejectStatus != 0)
                fail(m_impl->rejectStatus, m_impl->rejectText);
            else
                fail(400, ec.message());
        } else if (n == 0) {
            // Neither an error nor progress: another turn would see the same input and loop
            // forever.
            break;
        }
    }
    // The sink belongs to the caller and may be gone after this call, so no pointer to it is kept.
    m_impl->sink = nullptr;
    return used;
}

// A single feed() is enough because no more input will come. If the request is neither failed nor
// whole, the result keeps its default Incomplete, and the partial head and body are discarded. For
// a whole one, `consumed` is the offset at which a following request would start.
RequestParseResult parseRequest(std::string_view bytes, std::size_t maxHeaderBytes)
{
    RequestParseResult result;
    HttpRequestParser parser(maxHeaderBytes);
    std::string body;
    const std::size_t used = parser.feed(bytes, [&body](std::string_view piece) { body.append(piece); });
    if (parser.failed()) {
        result.status = ParseStatus::Error;
        result.errorStatus = parser.errorStatus();
        result.errorText = parser.errorText();
    } else if (parser.messageComplete()) {
        result.status = ParseStatus::Complete;
        result.consumed = used;
        result.head = parser.head();
        result.body = std::move(body);
    }
    return result;
}

} // namespace tembrel
