#pragma once

// HTTP/1.1 request parsing over plain bytes, on Boost.Beast's parser. Free of Qt so that the fuzzer can build it
// on its own with clang.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tembrel {

// Largest request head (request line and header fields) accepted; a longer one is answered 431.
inline constexpr std::size_t kDefaultMaxHeaderBytes = 16 * 1024;

struct ParsedHeaderField
{
    std::string name;
    std::string value;
};

struct ParsedQueryItem
{
    std::string name;
    std::string value;
};

struct ParsedRequestHead
{
    std::string method;
    std::string target;                 // as sent
    std::string path;                   // the target up to "?", as sent
    std::vector<ParsedQueryItem> query; // form-decoded ("+" is a space, "%xx" a byte), in order
    int version = 11;                   // 10 or 11
    std::vector<ParsedHeaderField> fields;
    std::optional<std::uint64_t> contentLength;
    bool chunked = false;
    bool keepAlive = true;
    bool expectsContinue = false;
};

enum class ParseStatus { Incomplete, Complete, Error };

// Decodes an application/x-www-form-urlencoded query: items split on "&", empty items skipped, name and value split
// at the first "=" (a missing "=" gives an empty value), "+" read as a space, "%xx" as that byte; a malformed
// escape stays as it was.
std::vector<ParsedQueryItem> decodeQuery(std::string_view query);

// Parses one request incrementally. feed() returns how many bytes it used; the caller drops those and feeds the rest
// again together with more input. After the head, body bytes are decoded from the Content-Length or chunked framing
// and handed to the body sink as they arrive; the sink's views point into the input.
class HttpRequestParser
{
public:
    using BodySink = std::function<void(std::string_view piece)>;

    explicit HttpRequestParser(std::size_t maxHeaderBytes = kDefaultMaxHeaderBytes);
    ~HttpRequestParser();
    HttpRequestParser(const HttpRequestParser &) = delete;
    HttpRequestParser &operator=(const HttpRequestParser &) = delete;

    // Feeds input and returns how many bytes were used. Bytes after the end of this request are left unused.
    std::size_t feed(std::string_view input, const BodySink &sink);
    // As feed(), but stops at the end of the head, so the caller can set up for the body first.
    std::size_t feedHead(std::string_view input);

    bool headComplete() const;
    bool messageComplete() const;
    bool failed() const { return m_errorStatus != 0; }
    // When failed: the status to answer with (400, 431, 501 or 505) and what was wrong.
    int errorStatus() const { return m_errorStatus; }
    const std::string &errorText() const { return m_errorText; }
    // Valid once the head is complete.
    const ParsedRequestHead &head() const { return m_head; }
    // Body bytes still due by Content-Length; none for a chunked body.
    std::optional<std::uint64_t> bodyRemaining() const;

private:
    class Impl;
    void fail(int status, std::string text);
    std::size_t run(std::string_view input, const BodySink *sink, bool stopAtHead);

    ParsedRequestHead m_head;
    std::unique_ptr<Impl> m_impl;
    std::size_t m_maxHeaderBytes;
    std::size_t m_headBytes = 0;
    int m_errorStatus = 0;
    std::string m_errorText;
};

struct RequestParseResult
{
    ParseStatus status = ParseStatus::Incomplete;
    int errorStatus = 0; // when Error
    std::string errorText;
    std::size_t consumed = 0; // bytes of this request, when Complete
    ParsedRequestHead head;   // when Complete
    std::string body;         // when Complete
};

// Parses one whole request at the start of the bytes: complete (head, decoded body, bytes used), incomplete, or an
// error with the status to answer.
RequestParseResult parseRequest(std::string_view bytes, std::size_t maxHeaderBytes = kDefaultMaxHeaderBytes);

} // namespace tembrel
